// CrfSegmentator: the superpixel random field of the third pipeline. Each
// superpixel's feature row (region features, forest responses or both, by
// CrfParams::features_mode) is standardised by a FeatureWhitener and turned
// into class probabilities by a MultiClassLogistic; their negative logs are
// the unary costs U[i][k] = -ln(p + DBL_MIN). Slots 0, 4, 2, 5 of each
// superpixel's six sorted neighbours add Potts terms of weight
// contrast_weight * W[i][.], W falling with the distance between cost rows
// (slots 2 and 5 scaled by sqrt(1/2)). The labelling of least energy
//   E = sum_i U[i][l_i] + c sum_i sum_slots W[i][s] [l_i != l_n(i,s)]
// is approached by alpha-expansion, each move a minimum cut (GraphMaxFlow).
// A pair met in both superpixels' lists, or twice in one, counts once per
// occurrence; a superpixel listed as its own neighbour (one superpixel in
// the picture) costs nothing and takes no edge.
//
// K, the number of classes, is the forest's class count plus one: 0
// background, 1 skin, 2 hair. Every superpixel, 0 included, starts at its
// least-cost class and takes part in the moves.
//
// The model is one XML document (XmlWriteable, type "crf_segmentator"):
// classTrainingWeights (K doubles, base64, only when not empty),
// featureWhitener, unaryModel and the attribute contrastWeight (six digits).
// load checks everything before changing anything and refuses (false, one
// warning) a malformed vector or property, class weights of another length
// than K or not finite, a unary model of other than K classes, a whitener of
// another F than the model's (with whitening on), values that are not
// finite, or a contrast weight that is negative or not finite. A missing
// element or attribute warns "XML is missing the ..." and keeps the member.
//
// Inference only reads the object: one object may serve several threads.
// Training (learn_*) changes it and runs on one thread, nothing else using
// the object meanwhile.
#pragma once

#include "SkinHairFinder/Learning/FeatureWhitener.h"
#include "SkinHairFinder/Learning/GraphMaxFlow.h"
#include "SkinHairFinder/Learning/MultiClassLogistic.h"
#include "SkinHairFinder/Learning/XmlWriteable.h"
#include "SkinHairFinder/Segmentation/AllFeaturesExtractor.h"
#include "SkinHairFinder/Segmentation/CompressedTree.h"
#include "SkinHairFinder/Segmentation/SegmentationConfig.h"

#include <opencv2/core.hpp>

#include <vector>

namespace SkinHair {

class CrfSegmentator : public XmlWriteable
{
public:
    using Rows = std::vector<std::vector<double>>;
    using Neighbours = std::vector<std::vector<int>>;

    CrfSegmentator(const FeatureParams& feature_params, const CrfParams& crf_params, const SkinHair::forest& trees,
                   const SkinHair::forest& joint_trees);
    CrfSegmentator(const CrfSegmentator&) = default;
    ~CrfSegmentator() override = default;

    const char* type() const override { return "crf_segmentator"; }
    bool save(XmlNode& node) const override;
    bool load(const XmlNode& node) override;
    // Empties the class weights and both forests; whitener, unary model and
    // contrast weight stay.
    void clear();

    int no_classes() const { return static_cast<int>(spx_forest.size()) + 1; }
    // Whether inference can run: a unary model of K classes.
    bool inq_loaded() const;

    // Labels per superpixel from the picture's extractor (regions). False
    // (one warning, labels emptied) when the model is not loaded, features
    // cannot be made, rows do not fit the model, or the neighbour lists
    // are not six valid indices each. energy, when not null, gets E.
    bool infer_spx_labels(std::vector<int>& labels, const AllFeaturesExtractor& extractor,
                          const cv::Mat_<int>& label_image, const std::vector<cv::Rect>& rboxes,
                          double* energy = nullptr) const;
    // The same from an 8-bit colour picture and its reference point.
    bool infer_spx_labels(std::vector<int>& labels, const cv::Mat& image, const cv::Point& point,
                          const cv::Mat_<int>& label_image, const std::vector<cv::Rect>& rboxes,
                          double* energy = nullptr) const;
    // The same from unary cost rows (K each) and neighbour lists.
    bool infer_spx_labels(std::vector<int>& labels, const Rows& costs, const Neighbours& sorted_neighbs,
                          double* energy = nullptr) const;

    // The neighbour lists of a label image (six per superpixel).
    static void s_sorted_neighbours(Neighbours& sorted_neighbs, const cv::Mat_<int>& label_image, size_t count);
    // The feature rows by features_mode (false with a warning for another
    // mode or when the features cannot be made). With an extractor or with
    // a picture and its point.
    bool spx_feature_rows(Rows& rows, const AllFeaturesExtractor& extractor, const cv::Mat_<int>& label_image,
                          const std::vector<cv::Rect>& rboxes, const Neighbours& sorted_neighbs) const;
    bool spx_feature_rows(Rows& rows, const cv::Mat& image, const cv::Point& point, const cv::Mat_<int>& label_image,
                          const std::vector<cv::Rect>& rboxes, const Neighbours& sorted_neighbs) const;
    // Unary costs from feature rows: false (warning, costs untouched)
    // unless the model is loaded and every row has the model's F finite
    // values.
    bool unary_costs(Rows& costs, const Rows& rows) const;

    // The building blocks below refuse (one warning; zero weights, no terms,
    // labels 0, energy 0, a cut of 0) parts that do not fit together.
    // Whether every list holds six indices below count.
    static bool s_neighbours_ok(const Neighbours& sorted_neighbs, size_t count);
    void calc_contrast_spx_weights(Rows& weights, const Rows& costs, const Neighbours& sorted_neighbs) const;
    void alpha_expansion(std::vector<int>& labels, const Rows& costs, const Neighbours& sorted_neighbs,
                         const Rows& weights) const;
    double energy(const Rows& costs, const std::vector<int>& labels, const Neighbours& sorted_neighbs,
                  const Rows& weights) const;
    void add_unary_terms(GraphMaxFlow& graph, const Rows& costs, const std::vector<int>& labels, int alpha) const;
    void add_pairwise_terms(GraphMaxFlow& graph, const std::vector<int>& labels, const Neighbours& sorted_neighbs,
                            const Rows& weights, int alpha) const;
    // The expansion's graph: every neighbour pair laid out on graph (nodes =
    // superpixels), the cost rows one after another, and per superpixel its
    // four entries (slots 0, 4, 2, 5; entry e of superpixel i at e n + i):
    // pair handle (-1 for a self-neighbour), neighbour, contrast weight x W.
    // The entries are summarised once as they are laid out (the range of the
    // laid-out neighbours and pair handles, whether every cost is finite and
    // every weight finite and not negative), so a move checks its labels,
    // alpha and graph against the summary instead of reading every entry.
    class MoveLayout
    {
    public:
        size_t no_classes() const { return classes; }
        const std::vector<double>& inq_costs() const { return costs; }
        const std::vector<int>& inq_handles() const { return handles; }
        const std::vector<int>& inq_neighbours() const { return neighbours; }
        const std::vector<double>& inq_weights() const { return weights; }
        // Entry k's neighbour replaced (k past the entries: nothing), the
        // summary made again.
        void set_neighbour(size_t k, int j);

    private:
        friend class CrfSegmentator;
        void summarise();

        size_t classes = 0;
        std::vector<double> costs;
        std::vector<int> handles, neighbours;
        std::vector<double> weights;
        // Over the entries with a handle: the lowest neighbour (0 when none
        // is negative), the highest neighbour and pair number (-1 for none).
        int lowest_neighbour = 0, highest_neighbour = -1, highest_pair = -1;
        bool plain_values = true;  // costs finite, weights finite and not negative
    };
    MoveLayout lay_out(GraphMaxFlow& graph, const Rows& costs, const Neighbours& sorted_neighbs,
                       const Rows& weights) const;
    // One move on that graph: capacities rewritten (the terms of
    // add_unary_terms and add_pairwise_terms), then solved; the cut value.
    double solve_move(GraphMaxFlow& graph, const MoveLayout& layout, const std::vector<int>& labels,
                      int alpha) const;
    // Moves solved by the last alpha_expansion on this thread (tests).
    static int s_inq_last_no_moves();

    // Training. spx_classes: per picture one class per superpixel, -1 for
    // a superpixel without ground truth (not counted, not sampled).
    // False (warning) for data that break the stated requirements.
    bool learn_training_class_weights(const std::vector<std::vector<int>>& spx_classes);
    bool build_training_set(Rows& features, std::vector<int>& labels, const std::vector<cv::Mat>& images,
                            const std::vector<cv::Point>& points, const std::vector<cv::Mat_<int>>& label_images,
                            const std::vector<std::vector<cv::Rect>>& bboxes,
                            const std::vector<std::vector<int>>& spx_classes, const FeatureParams& params,
                            int max_samples_per_class, const std::vector<float>& class_skip,
                            int features_mode) const;
    bool learn_spx_unary_model(const std::vector<cv::Mat>& images, const std::vector<cv::Point>& points,
                               const std::vector<cv::Mat_<int>>& label_images,
                               const std::vector<std::vector<cv::Rect>>& bboxes,
                               const std::vector<std::vector<int>>& spx_classes);
    bool learn_spx_contrast_weight(const std::vector<cv::Mat>& images, const std::vector<cv::Point>& points,
                                   const std::vector<cv::Mat_<int>>& label_images,
                                   const std::vector<std::vector<cv::Rect>>& bboxes,
                                   const std::vector<std::vector<int>>& spx_classes);

    FeatureParams feature_params;
    CrfParams crf_params;
    std::vector<double> classTrainingWeights;
    SkinHair::forest spx_forest;
    SkinHair::forest joint_forest;
    FeatureWhitener featureWhitener;
    MultiClassLogistic unaryModel;
    double contrastWeight = 0.0;

private:
    // Whether the given parts describe n superpixels consistently (cost rows
    // of one length A >= 1, six valid neighbours, four weights, labels and
    // alpha below A); warns with the method's name when not.
    static bool s_terms_ok(const char* method, size_t n, const Rows* costs, const Neighbours* sorted_neighbs,
                           const Rows* weights, const std::vector<int>* labels, const int* alpha);
    template <typename MakeRows>
    bool infer_from_picture(std::vector<int>& labels, const cv::Mat_<int>& label_image,
                            const std::vector<cv::Rect>& rboxes, double* energy_out, MakeRows make_rows) const;
    bool rows_from_region_rows(Rows& rows, const std::vector<std::vector<float>>& region_rows,
                               const cv::Mat_<int>& label_image, const std::vector<cv::Rect>& rboxes,
                               const Neighbours& sorted_neighbs) const;
};

}  // namespace SkinHair
