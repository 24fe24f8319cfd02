/*
 * Labels the superpixels of a picture with a pairwise random field. Region features, passed
 * through random forests in most modes, become one row per superpixel; the logistic model turns a
 * row into class marginals, and their negative logs are the costs. Those costs also set the
 * contrast weights between neighbours, and alpha-expansion lowers the summed energy by repeated
 * minimum cuts on one graph. The models and contrastWeight are shared by inference, training and
 * the XML code. Training runs in order: class weights, then the unary model, then the contrast
 * weight, as each step reads what the earlier ones stored.
 */
#include "SkinHairFinder/Segmentation/CrfSegmentator.h"

#include "SkinHairFinder/Learning/ConfusionMatrix.h"
#include "SkinHairFinder/Learning/LearningLog.h"
#include "SkinHairFinder/Learning/XmlCodec.h"
#include "SkinHairFinder/Segmentation/CommonUtils.h"
#include "SkinHairFinder/Segmentation/ForestRoutines.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <map>
#include <string>

namespace SkinHair {

namespace {

// The exact length s_neighbours_ok demands of a neighbour list. The pairwise terms read four of
// these slots; slots 1 and 3 count only towards the mean distance in calc_contrast_spx_weights.
constexpr int no_slots = 6;
// The four neighbour slots of the pairwise terms, in weight-entry order.
constexpr int pair_slots[4] = {0, 4, 2, 5};
// One over the square root of two. It scales weight entries 2 and 3, which pair_slots maps to
// slots 2 and 5.
constexpr double half_root = 0.7071067811865476;

// Kept per thread, so expansions running on different threads do not mix their counts.
// alpha_expansion sets it to zero on entry.
thread_local int last_no_moves = 0;

void warn(const std::string& text)
{
    LearningLog::s_message(LearningLog::WARNING, text, "CrfSegmentator");
}

// Euclidean distance over the length both vectors share; values past the shorter one are ignored,
// and an empty vector gives 0.
double distance(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double s = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const double d = a[k] - b[k];
        s += d * d;
    }
    return std::sqrt(s);
}

// The Potts term of the edge i -> j (weight w) in the move for alpha: a
// node on the source side takes alpha, and the cut pays
// w [new label of i != new label of j]. add_pair(c_ij, c_ji) adds the pair.
// add_source(u, c) adds a source capacity.
template <typename AddSource, typename AddPair>
inline void pair_term(int i, int j, int li, int lj, int alpha, double w, AddSource add_source, AddPair add_pair)
{
    // Both ends have alpha whichever side of the cut they fall on, so the edge can never cost
    // anything.
    if (li == alpha && lj == alpha)
        return;
    // One end is alpha on either side, so the edge costs w exactly when the other end keeps its
    // label, that is, stays on the sink side. A source capacity on that other end expresses this
    // without an arc.
    if (li == alpha) {
        add_source(j, w);
    } else if (lj == alpha) {
        add_source(i, w);
    } else if (li == lj) {
        // Equal labels that are not alpha: the edge is free if both nodes move or both stay, and
        // costs w if just one moves, whichever it is. Hence w in both directions.
        add_pair(w, w);
    } else {
        // Two different labels, neither alpha. If i stays, the source capacity w is cut, whatever
        // j does; if i moves and j stays, the arc i -> j is cut for w; if both move, nothing is
        // cut. Each of the three outcomes with unlike labels so pays w exactly once. A w on the
        // reverse arc as well would charge 2w when only j moves.
        add_source(i, w);
        add_pair(w, 0.0);
    }
}

// The terms of a move on a laid-out graph (checked_input: every handle the
// graph's, every cost finite, every weight finite and not negative, so the
// graph's own checks are left out; otherwise they run and warn). solve_move
// has checked the labels and the laid-out neighbours.
template <bool checked_input>
void add_move_terms(GraphMaxFlow& graph, const CrfSegmentator::MoveLayout& layout, const std::vector<int>& labels,
                    int alpha)
{
    // The layout stores costs as one flat array with a values per superpixel: with a = 3,
    // superpixel 2 with label 1 reads entry 2 * 3 + 1 = 7.
    const size_t n = labels.size(), a = layout.no_classes();
    const std::vector<double>& costs = layout.inq_costs();
    const std::vector<int>& handles = layout.inq_handles();
    const std::vector<int>& neighbours = layout.inq_neighbours();
    const std::vector<double>& weights = layout.inq_weights();
    const auto add_source = [&graph](int u, double c) {
        if constexpr (checked_input)
            graph.add_source_capacity_checked(u, c);
        else
            graph.add_source_capacity(u, c);
    };
    for (size_t j = 0; j < n; ++j) {
        // A node left on the sink side cuts its source capacity and so pays for the label it
        // keeps; a node on the source side cuts its sink capacity and pays for alpha. For a node
        // already labelled alpha the two are equal, so its side makes no difference to the unary
        // cost.
        add_source(int(j), costs[j * a + static_cast<size_t>(labels[j])]);
        if constexpr (checked_input)
            graph.add_sink_capacity_checked(int(j), costs[j * a + static_cast<size_t>(alpha)]);
        else
            graph.add_sink_capacity(int(j), costs[j * a + static_cast<size_t>(alpha)]);
    }
    // Pair entries are stored slot entry by slot entry, not superpixel by superpixel: with n = 10,
    // entry 2 of superpixel 3 is at 23. lay_out writes the same order, and both must change
    // together.
    for (size_t e = 0; e < 4; ++e)
        for (size_t i = 0; i < n; ++i) {
            const size_t k = e * n + i;
            const int handle = handles[k];
            if (handle < 0)
                continue;  // its own neighbour
            const int j = neighbours[k];
            pair_term(int(i), j, labels[i], labels[static_cast<size_t>(j)], alpha, weights[k], add_source,
                      [&](double c_ij, double c_ji) {
                          if constexpr (checked_input)
                              graph.add_edge_pair_checked(handle, c_ij, c_ji);
                          else
                              graph.add_edge_pair(handle, c_ij, c_ji);
                      });
        }
}

// A part of the model from its child element: a missing one warns and
// keeps the part, a malformed one answers false.
template <typename Part>
bool load_part(const XmlNode& node, const char* name, Part& part)
{
    const XmlNode child = node.child_node(name);
    if (child.is_empty()) {
        LearningLog::s_message(LearningLog::WARNING, std::string("XML is missing the ") + name, "CrfSegmentator");
        return true;
    }
    return part.load(child);
}

}  // namespace

// The forests become members of this object's own, so clear can empty them while the caller's
// lists keep their size.
CrfSegmentator::CrfSegmentator(const FeatureParams& feature_params_, const CrfParams& crf_params_,
                               const forest& forest, const SkinHair::forest& joint_spx_forest)
    : feature_params(feature_params_), crf_params(crf_params_), spx_forest(forest), joint_forest(joint_spx_forest)
{
}

// ---------------------------------------------------------------- the model

bool CrfSegmentator::inq_loaded() const
{
    // A model trained for another number of classes counts as not loaded, because its marginals
    // would not line up with the labels used here.
    return unaryModel.inq_initialised() && unaryModel.no_classes() == no_classes();
}

// Drops the class weights and both forests. The unary model, the whitener and the contrast weight
// stay, so inq_loaded answers as before, but feature modes 2 to 4 are refused until forests are
// present again.
void CrfSegmentator::clear()
{
    classTrainingWeights.clear();
    spx_forest.clear();
    joint_forest.clear();
}

// Writes what training learns. The forests and both parameter sets are not written, so the object
// that loads the node must be constructed with matching ones. Empty class weights leave their
// element out, and load then keeps the weights it already has.
bool CrfSegmentator::save(XmlNode& node) const
{
    if (!classTrainingWeights.empty()) {
        XmlNode w = node.add_child("classTrainingWeights");
        const std::string bytes = XmlCodec::s_doubles_to_bytes(classTrainingWeights);
        XmlCodec::s_write_bytes(w, bytes.data(), bytes.size());
    }
    XmlNode fw = node.add_child("featureWhitener");
    featureWhitener.save(fw);
    XmlNode um = node.add_child("unaryModel");
    unaryModel.save(um);
    node.add_attribute("contrastWeight", XmlCodec::s_format_double(contrastWeight));
    return true;
}

// Reads into local copies and assigns the members only after the last check, so a failed load
// leaves the object as it was. An absent part is no failure: the current value is kept, with a
// warning for the whitener, the unary model and the contrast weight.
bool CrfSegmentator::load(const XmlNode& node)
{
    const int k = no_classes();
    std::vector<double> weights = classTrainingWeights;
    const XmlNode weights_node = node.child_node("classTrainingWeights");
    if (!weights_node.is_empty()) {
        // Eight bytes per double and one double per class, so three classes need 24 bytes; weights
        // stored for another class count are refused.
        std::vector<unsigned char> bytes(static_cast<size_t>(k) * 8);
        if (!XmlCodec::s_read_bytes(weights_node, bytes.data(), bytes.size())) {
            warn("CrfSegmentator::load -- classTrainingWeights is not " + std::to_string(k) + " doubles\n");
            return false;
        }
        weights = XmlCodec::s_bytes_to_doubles(bytes);
        if (!XmlCodec::s_all_finite(weights)) {
            warn("CrfSegmentator::load -- classTrainingWeights holds values that are not finite\n");
            return false;
        }
    }
    // The copies start from the current parts because load_part leaves its argument alone when the
    // element is absent.
    FeatureWhitener whitener = featureWhitener;
    MultiClassLogistic model = unaryModel;
    if (!load_part(node, "featureWhitener", whitener) || !load_part(node, "unaryModel", model))
        return false;
    // An uninitialised model passes this test. The load can then succeed while inq_loaded still
    // answers false.
    if (model.inq_initialised() && model.no_classes() != k) {
        warn("CrfSegmentator::load -- the unary model has " + std::to_string(model.no_classes()) +
             " classes, not " + std::to_string(k) + "\n");
        return false;
    }
    // The whitener's output feeds the unary model directly, so their lengths must agree. Without
    // whitening its size does not matter, since unary_costs skips it.
    if (model.inq_initialised() && crf_params.do_features_whitening && whitener.no_features() != model.no_features()) {
        warn("CrfSegmentator::load -- the whitener takes " + std::to_string(whitener.no_features()) +
             " features, the unary model " + std::to_string(model.no_features()) + "\n");
        return false;
    }
    double weight = contrastWeight;
    const char* weight_text = node.inq_attribute("contrastWeight");
    if (!weight_text) {
        LearningLog::s_message(LearningLog::WARNING, "XML is missing the contrastWeight", "CrfSegmentator");
    } else {
        // Text that does not parse counts as 0 and passes the check below. A weight of 0 switches
        // the smoothing off, and each superpixel then gets its cheapest class.
        size_t used = 0;
        double v = 0.0;
        if (!XmlCodec::s_parse_double_prefix(weight_text, v, used))
            v = 0.0;  // no number begins the text
        if (!std::isfinite(v) || v < 0.0) {
            warn("CrfSegmentator::load -- the contrast weight \"" + std::string(weight_text) +
                 "\" is negative or not finite\n");
            return false;
        }
        weight = v;
    }
    // Nothing from here on can answer false, so the four parts change together.
    classTrainingWeights.swap(weights);
    featureWhitener = whitener;
    unaryModel = model;
    contrastWeight = weight;
    return true;
}

// ---------------------------------------------------------------- features

void CrfSegmentator::s_sorted_neighbours(Neighbours& sorted_neighbs, const cv::Mat_<int>& label_image, size_t count)
{
    // The centres and sizes serve the ordering alone and are dropped afterwards. The ordering
    // matters because the pairwise code picks neighbours by slot number, not by searching the
    // list.
    Neighbours neighbs;
    std::vector<cv::Point> centres;
    std::vector<int> sizes;
    find_spx_neighbs(neighbs, centres, sizes, label_image, count);
    sort_spx_neighbs(sorted_neighbs, neighbs, centres, sizes);
}

// Builds the model's input from the raw region features. Mode 1 takes them as they are, mode 2 the
// responses of the first forest, mode 3 those responses followed by the raw features, and mode 4
// those responses followed by the joint forest's. A unary model therefore fits only the mode it
// was trained with. On failure rows is left unchanged.
bool CrfSegmentator::rows_from_region_rows(Rows& rows, const std::vector<std::vector<float>>& region_rows,
                                           const cv::Mat_<int>& label_image, const std::vector<cv::Rect>& rboxes,
                                           const Neighbours& sorted_neighbs) const
{
    const int mode = crf_params.features_mode;
    if (mode < 1 || mode > 4) {
        warn("CrfSegmentator -- features_mode " + std::to_string(mode) + " is not one of 1 .. 4\n");
        return false;
    }
    // The forests are checked before any classifying, and only where the mode uses them, so mode 1
    // works with empty forests.
    if (mode >= 2) {
        if (spx_forest.size() != 2) {
            warn("CrfSegmentator -- the forest does not hold two classes\n");
            return false;
        }
        for (const auto& c : spx_forest)
            if (c.empty()) {
                warn("CrfSegmentator -- a class of the forest has no tree\n");
                return false;
            }
    }
    if (mode == 4) {
        if (joint_forest.size() != 2 || joint_forest[0].empty() || joint_forest[1].empty()) {
            warn("CrfSegmentator -- the joint forest does not hold two classes of trees\n");
            return false;
        }
        // Neighbour lists are read in mode 4 alone. That is why build_training_set may pass an
        // empty list in the other modes.
        if (!s_neighbours_ok(sorted_neighbs, region_rows.size())) {
            warn("CrfSegmentator -- the neighbour lists do not fit the superpixels\n");
            return false;
        }
    }
    Rows out(region_rows.size());
    if (mode == 1) {
        for (size_t i = 0; i < region_rows.size(); ++i)
            out[i].assign(region_rows[i].begin(), region_rows[i].end());
    } else if (mode == 2) {
        classify_spx_features(out, region_rows, spx_forest, 1);
    } else {
        // The first forest's responses have two uses in mode 4: they are input to the joint forest
        // and also the first half of the finished row.
        std::vector<std::vector<float>> q;
        classify_spx_features(q, region_rows, spx_forest, 1);
        std::vector<std::vector<float>> second;
        if (mode == 3) {
            second = region_rows;
        } else {
            classify_spx_features_joint(second, region_rows, q, sorted_neighbs, label_image, rboxes, joint_forest);
            // The loop below indexes second by the positions of q, so a shorter result would be
            // read past its end.
            if (second.size() != q.size()) {
                warn("CrfSegmentator -- the joint responses do not match the superpixels\n");
                return false;
            }
        }
        for (size_t i = 0; i < q.size(); ++i) {
            out[i].assign(q[i].begin(), q[i].end());
            // The responses come first, then the second part. The unary model's coefficients
            // belong to positions in the row, so swapping the halves would invalidate a trained
            // model even though the length stays the same.
            out[i].insert(out[i].end(), second[i].begin(), second[i].end());
        }
    }
    rows.swap(out);
    return true;
}

// Takes features from an extractor made beforehand. The row count is compared with the boxes
// because later steps match rows, boxes and neighbour lists by index alone.
bool CrfSegmentator::spx_feature_rows(Rows& rows, const AllFeaturesExtractor& extractor,
                                      const cv::Mat_<int>& label_image, const std::vector<cv::Rect>& rboxes,
                                      const Neighbours& sorted_neighbs) const
{
    std::vector<std::vector<float>> region_rows;
    if (!extract_spx_features(region_rows, extractor, label_image, rboxes))
        return false;
    if (region_rows.size() != rboxes.size()) {
        warn("CrfSegmentator -- not one feature row per superpixel box\n");
        return false;
    }
    return rows_from_region_rows(rows, region_rows, label_image, rboxes, sorted_neighbs);
}

bool CrfSegmentator::spx_feature_rows(Rows& rows, const cv::Mat& image, const cv::Point& point,
                                      const cv::Mat_<int>& label_image, const std::vector<cv::Rect>& rboxes,
                                      const Neighbours& sorted_neighbs) const
{
    std::vector<std::vector<float>> region_rows;
    // An OpenCV failure while the features are made becomes a warning and a false answer, so one
    // bad picture does not end the run with an exception. Other exception types pass through, as
    // do those thrown by rows_from_region_rows, which is called outside the try.
    try {
        if (!extract_spx_features(region_rows, image, point, label_image, rboxes, feature_params))
            return false;
    } catch (const cv::Exception&) {
        warn("CrfSegmentator -- the picture's features could not be made\n");
        return false;
    }
    return rows_from_region_rows(rows, region_rows, label_image, rboxes, sorted_neighbs);
}

// Gives one cost per class for each row: whiten if configured, ask the model for marginals, take
// the negative log. The order must match learn_spx_unary_model, which trains on whitened rows.
// costs is replaced only on success.
bool CrfSegmentator::unary_costs(Rows& costs, const Rows& rows) const
{
    if (!inq_loaded()) {
        warn("CrfSegmentator -- no unary model of " + std::to_string(no_classes()) + " classes is loaded\n");
        return false;
    }
    const size_t f = static_cast<size_t>(unaryModel.no_features());
    for (const std::vector<double>& r : rows)
        if (r.size() != f || !XmlCodec::s_all_finite(r)) {
            warn("CrfSegmentator -- a feature row of " + std::to_string(r.size()) +
                 " values (or values that are not finite) for a model of " + std::to_string(f) + "\n");
            return false;
        }
    if (crf_params.do_features_whitening && static_cast<size_t>(featureWhitener.no_features()) != f) {
        warn("CrfSegmentator -- the whitener does not take the model's rows\n");
        return false;
    }
    Rows out(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // A copy, because the whitening changes the row in place and the caller's rows are const.
        std::vector<double> row = rows[i];
        if (crf_params.do_features_whitening)
            featureWhitener.transform(row);
        unaryModel.class_marginals(row, out[i]);
        // DBL_MIN keeps the log finite for a marginal of 0, which then costs about 708;
        // infer_spx_labels refuses infinite costs. Ordinary values are hardly touched: 1 costs 0
        // and 0.5 costs about 0.693.
        for (double& p : out[i])
            p = -std::log(p + DBL_MIN);
    }
    costs.swap(out);
    return true;
}

// ---------------------------------------------------------------- inference

bool CrfSegmentator::s_neighbours_ok(const Neighbours& sorted_neighbs, size_t count)
{
    // Accepts lists of exactly six indices within 0 .. count - 1. A superpixel may list itself,
    // and the pairwise code gives such an entry no cost. Zero lists for a count of zero also pass.
    if (sorted_neighbs.size() != count)
        return false;
    for (const std::vector<int>& list : sorted_neighbs) {
        if (list.size() != static_cast<size_t>(no_slots))
            return false;
        for (int j : list)
            if (j < 0 || static_cast<size_t>(j) >= count)
                return false;
    }
    return true;
}

// The part shared by the two picture overloads, which differ only in how make_rows obtains its
// features. The neighbour lists are built first because mode 4 needs them for the rows, and the
// same lists then drive the expansion. labels is left empty and energy_out unwritten on failure.
template <typename MakeRows>
bool CrfSegmentator::infer_from_picture(std::vector<int>& labels, const cv::Mat_<int>& label_image,
                                        const std::vector<cv::Rect>& rboxes, double* energy_out,
                                        MakeRows make_rows) const
{
    // Cleared before any check, so a caller never sees labels from an earlier picture after a
    // failure.
    labels.clear();
    if (!inq_loaded()) {
        warn("CrfSegmentator::infer_spx_labels -- the model is not loaded\n");
        return false;
    }
    if (rboxes.empty()) {
        warn("CrfSegmentator::infer_spx_labels -- no superpixel\n");
        return false;
    }
    Neighbours sorted_neighbs;
    s_sorted_neighbours(sorted_neighbs, label_image, rboxes.size());
    Rows rows, costs;
    if (!make_rows(rows, sorted_neighbs) || !unary_costs(costs, rows))
        return false;
    return infer_spx_labels(labels, costs, sorted_neighbs, energy_out);
}

bool CrfSegmentator::infer_spx_labels(std::vector<int>& labels, const AllFeaturesExtractor& extractor,
                                      const cv::Mat_<int>& label_image, const std::vector<cv::Rect>& rboxes,
                                      double* energy_out) const
{
    // The lambda captures by reference, which is fine because infer_from_picture calls it before
    // returning and does not keep it.
    return infer_from_picture(labels, label_image, rboxes, energy_out, [&](Rows& rows, const Neighbours& nb) {
        return spx_feature_rows(rows, extractor, label_image, rboxes, nb);
    });
}

bool CrfSegmentator::infer_spx_labels(std::vector<int>& labels, const cv::Mat& image, const cv::Point& point,
                                      const cv::Mat_<int>& label_image, const std::vector<cv::Rect>& rboxes,
                                      double* energy_out) const
{
    return infer_from_picture(labels, label_image, rboxes, energy_out, [&](Rows& rows, const Neighbours& nb) {
        return spx_feature_rows(rows, image, point, label_image, rboxes, nb);
    });
}

// The inference proper, starting from ready-made costs. learn_spx_contrast_weight calls it
// directly to try many weights on one picture without making the features again.
bool CrfSegmentator::infer_spx_labels(std::vector<int>& labels, const Rows& costs, const Neighbours& sorted_neighbs,
                                      double* energy_out) const
{
    labels.clear();
    if (costs.empty()) {
        warn("CrfSegmentator::infer_spx_labels -- no superpixel\n");
        return false;
    }
    // The number of classes is taken from the first row and not from no_classes(), so this
    // overload works without a loaded unary model.
    const size_t a = costs.front().size();
    for (const std::vector<double>& row : costs)
        if (row.size() != a || a == 0 || !XmlCodec::s_all_finite(row)) {
            warn("CrfSegmentator::infer_spx_labels -- cost rows of different lengths or not finite\n");
            return false;
        }
    if (!s_neighbours_ok(sorted_neighbs, costs.size())) {
        warn("CrfSegmentator::infer_spx_labels -- the neighbour lists are not six superpixels each\n");
        return false;
    }
    // A negative weight would put negative capacities on the arcs, and a minimum cut needs them to
    // be zero or more.
    if (!std::isfinite(contrastWeight) || contrastWeight < 0.0) {
        warn("CrfSegmentator::infer_spx_labels -- the contrast weight is negative or not finite\n");
        return false;
    }
    Rows weights;
    calc_contrast_spx_weights(weights, costs, sorted_neighbs);
    alpha_expansion(labels, costs, sorted_neighbs, weights);
    // Recomputed from the final labels, since alpha_expansion does not return its value and may
    // finish without solving a single cut.
    if (energy_out)
        *energy_out = energy(costs, labels, sorted_neighbs, weights);
    return true;
}

// One consistency check for several methods: a null pointer means that the caller does not use
// that term, and its test is skipped. method appears only in the warning.
bool CrfSegmentator::s_terms_ok(const char* method, size_t n, const Rows* costs, const Neighbours* sorted_neighbs,
                                const Rows* weights, const std::vector<int>* labels, const int* alpha)
{
    bool ok = true;
    size_t a = 0;
    if (costs) {
        ok = costs->size() == n;
        // With no superpixels the class count a stays 0, so a call that also passes alpha fails
        // here: no alpha is below 0.
        if (ok && n > 0) {
            a = costs->front().size();
            ok = a > 0;
            for (const std::vector<double>& row : *costs)
                ok = ok && row.size() == a;
        }
    }
    if (ok && sorted_neighbs)
        ok = s_neighbours_ok(*sorted_neighbs, n);
    if (ok && weights) {
        ok = weights->size() == n;
        for (const std::vector<double>& row : *weights)
            ok = ok && row.size() == 4;
    }
    if (ok && labels) {
        ok = labels->size() == n;
        // The range of a label can be tested only when costs are given, as they define the number
        // of classes. Without them just the length is checked.
        for (int l : *labels)
            ok = ok && (!costs || (l >= 0 && static_cast<size_t>(l) < a));
    }
    if (ok && alpha && costs)
        ok = *alpha >= 0 && static_cast<size_t>(*alpha) < a;
    if (!ok)
        warn(std::string("CrfSegmentator::") + method +
             " -- costs, neighbour lists, weights, labels or alpha do not fit together\n");
    return ok;
}

// Turns cost distances into edge weights: neighbours with similar costs get a weight near 1,
// unlike ones a weight near 0. contrastWeight is not included here; lay_out, add_pairwise_terms
// and energy multiply it in.
void CrfSegmentator::calc_contrast_spx_weights(Rows& weights, const Rows& costs,
                                               const Neighbours& sorted_neighbs) const
{
    const size_t n = costs.size();
    // Filled with zeros before the check, so that after a mismatch the caller still holds n rows
    // of four, which add no smoothing.
    weights.assign(n, std::vector<double>(4, 0.0));
    if (n == 0 || !s_terms_ok("calc_contrast_spx_weights", n, &costs, &sorted_neighbs, nullptr, nullptr, nullptr))
        return;
    const size_t m = sorted_neighbs.front().size();
    // The mean runs over all six slots, not just the four that get a weight. A superpixel listed
    // as its own neighbour adds a distance of 0 and pulls the mean down.
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        for (size_t s = 0; s < m && s < sorted_neighbs[i].size(); ++s)
            sum += distance(costs[i], costs[static_cast<size_t>(sorted_neighbs[i][s])]);
    // Minus half the mean distance. The count is multiplied as long long so that a large n cannot
    // overflow an int.
    const double beta = (sum / double(static_cast<long long>(n) * static_cast<long long>(m))) * -0.5;
    for (size_t i = 0; i < n; ++i)
        for (int e = 0; e < 4; ++e) {
            const int slot = pair_slots[e];
            if (static_cast<size_t>(slot) >= sorted_neighbs[i].size())
                continue;
            const double d = distance(costs[i], costs[static_cast<size_t>(sorted_neighbs[i][static_cast<size_t>(slot)])]);
            // Example: a mean distance of 2 gives beta = -1, so a neighbour at distance 1 gets
            // exp(-1), about 0.368, in entries 0 and 1, and about 0.260 in entries 2 and 3.
            // Distance 0 gives 1 and 0.707.
            weights[i][static_cast<size_t>(e)] = std::exp(beta * d * d) * (e >= 2 ? half_root : 1.0);
        }
}

// Adds the same unary capacities as the first loop of add_move_terms, but from the nested rows and
// through the graph's checking calls. It does not reset the graph, so starting a fresh move is up
// to the caller.
void CrfSegmentator::add_unary_terms(GraphMaxFlow& graph, const Rows& costs, const std::vector<int>& labels,
                                     int alpha) const
{
    if (!s_terms_ok("add_unary_terms", costs.size(), &costs, nullptr, nullptr, &labels, &alpha))
        return;
    for (size_t j = 0; j < labels.size(); ++j) {
        graph.add_source_capacity(int(j), costs[j][static_cast<size_t>(labels[j])]);
        graph.add_sink_capacity(int(j), costs[j][static_cast<size_t>(alpha)]);
    }
}

// The nested-row counterpart of the pairwise loop in add_move_terms, naming arcs by their two
// nodes instead of by handle. Costs and alpha are left out of the check because labels are only
// compared for equality here, so their range does not matter.
void CrfSegmentator::add_pairwise_terms(GraphMaxFlow& graph, const std::vector<int>& labels,
                                        const Neighbours& sorted_neighbs, const Rows& weights, int alpha) const
{
    if (!s_terms_ok("add_pairwise_terms", labels.size(), nullptr, &sorted_neighbs, &weights, &labels, nullptr))
        return;
    // Entries form the outer loop, as in add_move_terms, so both versions add their capacities in
    // the same order and round alike.
    for (int e = 0; e < 4; ++e) {
        const size_t slot = static_cast<size_t>(pair_slots[e]);
        for (size_t i = 0; i < labels.size(); ++i) {
            const int j = sorted_neighbs[i][slot];
            if (static_cast<size_t>(j) == i)
                continue;  // its own neighbour: never a different label
            pair_term(int(i), j, labels[i], labels[static_cast<size_t>(j)], alpha,
                      contrastWeight * weights[i][static_cast<size_t>(e)],
                      [&graph](int u, double c) { graph.add_source_capacity(u, c); },
                      [&](double c_ij, double c_ji) { graph.add_edge_pair(int(i), j, c_ij, c_ji); });
        }
    }
}

// Condenses the arrays into a few bounds and one flag, so that solve_move need not scan them again
// for each move. It must run after any change to the arrays, or solve_move would decide from old
// values.
void CrfSegmentator::MoveLayout::summarise()
{
    // Starting values for a layout without pairs: -1 marks that no neighbour or pair was seen. The
    // lowest index starts at 0, so it turns negative only if a laid-out entry has a negative
    // neighbour.
    lowest_neighbour = 0;
    highest_neighbour = highest_pair = -1;
    for (size_t k = 0; k < handles.size() && k < neighbours.size(); ++k)
        if (handles[k] >= 0) {
            lowest_neighbour = std::min(lowest_neighbour, neighbours[k]);
            highest_neighbour = std::max(highest_neighbour, neighbours[k]);
            // A handle shifted right by one is the number of its pair, which solve_move compares
            // with no_edge_pairs().
            highest_pair = std::max(highest_pair, handles[k] >> 1);
        }
    // The range tests are negated as a whole so that NaN, which fails both comparisons, is counted
    // as odd. Costs may be negative here, weights may not. Collecting into a flag instead of
    // returning early keeps the loops free of branches.
    unsigned odd = 0;
    for (double c : costs)
        odd |= static_cast<unsigned>(!(c >= -DBL_MAX && c <= DBL_MAX));
    for (double w : weights)
        odd |= static_cast<unsigned>(!(w >= 0.0 && w <= DBL_MAX));
    plain_values = odd == 0;
}

// Changes the neighbour recorded for entry k, where k is e * n + i, and refreshes the bounds. The
// handle stays as it was, so the arc in the graph still joins the nodes it was laid between. An
// index past the end is ignored.
void CrfSegmentator::MoveLayout::set_neighbour(size_t k, int j)
{
    if (k >= neighbours.size())
        return;
    neighbours[k] = j;
    summarise();
}

// Flattens the terms and lays every arc once, so that a move has only capacities to write. The
// handles belong to the graph passed in, and the layout must be solved on that graph. After a
// mismatch the layout comes back without entries, and solve_move refuses it for any non-empty
// label list.
CrfSegmentator::MoveLayout CrfSegmentator::lay_out(GraphMaxFlow& graph, const Rows& costs,
                                                   const Neighbours& sorted_neighbs, const Rows& weights) const
{
    const size_t n = sorted_neighbs.size();
    MoveLayout layout;
    if (!s_terms_ok("lay_out", n, &costs, &sorted_neighbs, &weights, nullptr, nullptr))
        return layout;
    layout.classes = costs.empty() ? 0 : costs.front().size();
    layout.costs.reserve(n * layout.classes);
    for (const std::vector<double>& row : costs)
        layout.costs.insert(layout.costs.end(), row.begin(), row.end());
    // A handle of -1 marks a superpixel that is its own neighbour; it gets no arc, and
    // add_move_terms skips it.
    layout.handles.assign(4 * n, -1);
    layout.neighbours.assign(4 * n, 0);
    layout.weights.assign(4 * n, 0.0);
    // The pairs laid out superpixel by superpixel in slot order, each entry
    // taking its pair's handle as it is laid (or met again).
    for (size_t i = 0; i < n; ++i)
        for (size_t e = 0; e < 4; ++e) {
            const int j = sorted_neighbs[i][static_cast<size_t>(pair_slots[e])];
            layout.neighbours[e * n + i] = j;
            // contrastWeight is multiplied in here, so a layout keeps the weight of the moment it
            // was made. After a change of the weight a new layout is needed.
            layout.weights[e * n + i] = contrastWeight * weights[i][e];
            // Laid with zero capacity in both directions, as the real values depend on the labels
            // and on alpha and are set anew in each move.
            if (static_cast<size_t>(j) != i)
                layout.handles[e * n + i] = graph.add_edge_pair_handle(int(i), j, 0.0, 0.0);
        }
    layout.summarise();
    return layout;
}

// Solves one move: which superpixels should switch to alpha, all at once, to lower the energy
// most. The cut's value is the energy of the resulting labelling, which alpha_expansion compares
// with the best so far. The labels are not changed; the answer stays in the graph's cut marks
// until the graph is used again.
double CrfSegmentator::solve_move(GraphMaxFlow& graph, const MoveLayout& layout, const std::vector<int>& labels,
                                  int alpha) const
{
    const size_t n = labels.size(), a = layout.classes;
    // These comparisons take constant time because they use the sizes and the bounds from
    // summarise; the neighbour bounds protect the label lookup in add_move_terms.
    const bool fits = layout.costs.size() == n * a && layout.handles.size() == 4 * n &&
                      n <= size_t(graph.no_nodes()) && alpha >= 0 && static_cast<size_t>(alpha) < a &&
                      layout.neighbours.size() == 4 * n && layout.weights.size() == 4 * n &&
                      layout.lowest_neighbour >= 0 &&
                      (layout.highest_neighbour < 0 || static_cast<size_t>(layout.highest_neighbour) < n);
    // The labels in one pass without early exits (it vectorises).
    unsigned bad = 0;
    if (fits) {
        const int* label = labels.data();
        // The cast to unsigned lets one comparison catch both ends of the range: a label of -1
        // becomes 4294967295, which is above any real class count.
        for (size_t i = 0; i < n; ++i)
            bad |= static_cast<unsigned>(static_cast<size_t>(static_cast<unsigned>(label[i])) >= a);
    }
    if (!fits || bad != 0) {
        warn("CrfSegmentator::solve_move -- the labels, alpha or graph do not fit the layout\n");
        return 0.0;
    }
    // Clears what the last move left behind while the arcs stay, so the handles in the layout
    // remain usable.
    graph.reset();
    // add_unary_terms and add_pairwise_terms' four passes on the laid-out
    // entries; the graph's own checks (and warnings) only where an entry
    // could fail them: a handle the graph does not know, a cost that is not
    // finite, a weight that is not finite or negative.
    if (layout.plain_values && layout.highest_pair < graph.no_edge_pairs())
        add_move_terms<true>(graph, layout, labels, alpha);
    else
        add_move_terms<false>(graph, layout, labels, alpha);
    return graph.solve();
}

// Starts from the cheapest class of each superpixel and tries a move for one class after another
// until no class lowers the energy. The result is a local minimum with respect to such moves, not
// necessarily the best labelling of all.
void CrfSegmentator::alpha_expansion(std::vector<int>& labels, const Rows& costs, const Neighbours& sorted_neighbs,
                                     const Rows& weights) const
{
    // Set before the early returns, so the count is 0 when no cut was needed.
    last_no_moves = 0;
    const size_t n = costs.size();
    labels.resize(n, 0);
    if (n == 0)
        return;
    if (!s_terms_ok("alpha_expansion", n, &costs, &sorted_neighbs, &weights, nullptr, nullptr)) {
        std::fill(labels.begin(), labels.end(), 0);
        return;
    }
    const int max_alpha = static_cast<int>(costs.front().size());
    // On equal costs min_element returns the first, so the lowest class wins: costs 0.7, 0.2, 0.2
    // give label 1.
    for (size_t i = 0; i < n; ++i) {
        const std::vector<double>& row = costs[i];
        labels[i] = row.empty() ? -1 : static_cast<int>(std::min_element(row.begin(), row.end()) - row.begin());
    }
    // Without pairwise terms each superpixel can be decided alone, so the starting labels are
    // already optimal and no graph is built.
    if (contrastWeight == 0.0 || max_alpha <= 0)
        return;
    // One graph for the whole expansion, every arc laid out once; a move
    // rewrites capacities only.
    GraphMaxFlow graph(static_cast<int>(n));
    const MoveLayout layout = lay_out(graph, costs, sorted_neighbs, weights);
    // The first finite move is accepted whatever its value, even if it changes no label. That
    // gives best a real energy and sets last to 0.
    double best = DBL_MAX;
    int last = -1;
    // last is the class of the latest accepted move. If it is still 0 after a sweep, every later
    // class has failed against the current labels and nothing is left to try.
    while (last != 0) {
        bool changed = false;
        for (int alpha = 0;;) {
            const double e = solve_move(graph, layout, labels, alpha);
            ++last_no_moves;
            // Strictly less, so that moves of equal energy cannot keep the loop going for ever.
            if (e < best) {
                best = e;
                last = alpha;
                changed = true;
                // Nodes marked SOURCE take alpha and all others keep their label. This has to
                // happen before the next solve_move, which overwrites the marks.
                for (size_t j = 0; j < n; ++j)
                    if (graph.inq_cut_mark(int(j)) == GraphMaxFlow::SOURCE)
                        labels[j] = alpha;
            }
            ++alpha;
            // Coming round to last means that every other class has failed since it was accepted.
            // Example with three classes: moves 0, 1 and 2 run and 2 is the last accepted; the
            // next sweep tries 0 and 1, both fail, and the search ends after five moves.
            if (alpha == max_alpha || alpha == last)
                break;
        }
        if (!changed)
            break;
    }
}

// Counts the cuts solved by the calling thread's most recent alpha_expansion, rejected moves
// included.
int CrfSegmentator::s_inq_last_no_moves()
{
    return last_no_moves;
}

// Sums the unary cost of each label and the weight of each neighbour entry whose ends differ. Two
// superpixels that list each other in the weighted slots are charged once from each side, just as
// in the graph. Example: unary costs 0.2 and 0.3 plus one differing entry of weight 0.5 at
// contrastWeight 2 give 1.5. Empty labels and mismatched terms both give 0.
double CrfSegmentator::energy(const Rows& costs, const std::vector<int>& labels, const Neighbours& sorted_neighbs,
                              const Rows& weights) const
{
    if (labels.empty() ||
        !s_terms_ok("energy", labels.size(), &costs, &sorted_neighbs, &weights, &labels, nullptr))
        return 0.0;
    double e = 0.0;
    for (size_t i = 0; i < labels.size(); ++i)
        e += costs[i][static_cast<size_t>(labels[i])];
    // A superpixel that is its own neighbour compares equal with itself and adds nothing, so it
    // needs no special case.
    auto term = [&](size_t i, int entry) {
        const int j = sorted_neighbs[i][static_cast<size_t>(pair_slots[entry])];
        return labels[i] != labels[static_cast<size_t>(j)] ? contrastWeight * weights[i][static_cast<size_t>(entry)]
                                                           : 0.0;
    };
    for (size_t i = 0; i < labels.size(); ++i)
        e += term(i, 0);
    for (size_t i = 0; i < labels.size(); ++i)
        e += term(i, 1);
    // Entries 2 and 3 are added together for each superpixel, unlike the separate passes for 0 and
    // 1. The order changes only the rounding of the sum.
    for (size_t i = 0; i < labels.size(); ++i) {
        e += term(i, 2);
        e += term(i, 3);
    }
    return e;
}

// ---------------------------------------------------------------- training

bool CrfSegmentator::learn_training_class_weights(const std::vector<std::vector<int>>& spx_classes)
{
    // Counts start at 1 instead of 0, so a class missing from the training data still has a finite
    // inverse.
    const int k = no_classes();
    std::vector<double> w(static_cast<size_t>(k), 1.0);
    for (const std::vector<int>& picture : spx_classes)
        for (int c : picture) {
            // -1 marks a superpixel without ground truth and is left out of the counts; anything
            // lower, or k and above, stops the learning with the old weights kept.
            if (c >= k || c < -1) {
                warn("CrfSegmentator::learn_training_class_weights -- class " + std::to_string(c) + " of " +
                     std::to_string(k) + "\n");
                return false;
            }
            if (c >= 0)
                w[static_cast<size_t>(c)] += 1.0;
        }
    double total = 0.0;
    // Example: 3 and 1 superpixels in two classes give counts 4 and 2. Inverted, they are 0.25 and
    // 0.5, which scale to 1/3 and 2/3, so the rarer class weighs more. Without inversion the
    // result is 2/3 and 1/3.
    if (crf_params.inverse_class_weights)
        for (double& v : w)
            v = 1.0 / v;
    for (double v : w)
        total += v;
    for (double& v : w)
        v *= 1.0 / total;
    classTrainingWeights = w;
    std::cout << "Class weights: " << cv::Mat(w, true) << std::endl;
    return true;
}

// Collects feature rows with their classes, thinned by class_skip and capped per class. The output
// vectors are replaced only when all pictures have succeeded.
bool CrfSegmentator::build_training_set(Rows& features, std::vector<int>& labels, const std::vector<cv::Mat>& images,
                                        const std::vector<cv::Point>& points,
                                        const std::vector<cv::Mat_<int>>& label_images,
                                        const std::vector<std::vector<cv::Rect>>& bboxes,
                                        const std::vector<std::vector<int>>& spx_classes, const FeatureParams& params,
                                        int max_samples_per_class, const std::vector<float>& class_skip,
                                        int features_mode) const
{
    const int k = no_classes();
    const size_t n = images.size();
    if (points.size() != n || label_images.size() != n || bboxes.size() != n || spx_classes.size() != n) {
        warn("CrfSegmentator::build_training_set -- not one point, label image, box list and class list per picture\n");
        return false;
    }
    if (class_skip.size() < static_cast<size_t>(k)) {
        warn("CrfSegmentator::build_training_set -- not one skip fraction per class\n");
        return false;
    }
    // A negative cap counts as 0, which yields an empty training set.
    const size_t m = static_cast<size_t>(std::max(max_samples_per_class, 0));
    // A copy carries the given parameters and mode, so this const method can use the ordinary
    // feature code without touching its own settings. It also brings the forests that modes 2 to 4
    // need.
    CrfSegmentator work(*this);
    work.feature_params = params;
    work.crf_params.features_mode = features_mode;
    Rows out_features;
    std::vector<int> out_labels;
    // The reservation stops at 1048576 rows, so a huge cap does not claim memory that may never be
    // filled; the vector can still grow beyond it.
    out_features.reserve(std::min<size_t>(static_cast<size_t>(k) * m, 1u << 20));
    std::vector<size_t> counters(static_cast<size_t>(k), 0);
    for (size_t i = 0; i < n; ++i) {
        const size_t num_spx = bboxes[i].size();
        if (num_spx != spx_classes[i].size()) {
            warn("CrfSegmentator::build_training_set -- picture " + std::to_string(i) +
                 " has not one class per superpixel\n");
            return false;
        }
        for (int c : spx_classes[i])
            if (c >= k || c < -1) {
                warn("CrfSegmentator::build_training_set -- class " + std::to_string(c) + " of " + std::to_string(k) +
                     "\n");
                return false;
            }
        Neighbours sorted_neighbs;
        if (features_mode == 4)
            s_sorted_neighbours(sorted_neighbs, label_images[i], num_spx);
        Rows rows;
        if (!work.spx_feature_rows(rows, images[i], points[i], label_images[i], bboxes[i], sorted_neighbs))
            return false;
        if (rows.size() != num_spx) {
            warn("CrfSegmentator::build_training_set -- not one feature row per superpixel\n");
            return false;
        }
        for (size_t j = 0; j < num_spx; ++j) {
            const int label = spx_classes[i][j];
            // Drawn before the label is looked at, so each superpixel uses exactly one random
            // number and the sequence does not shift with missing labels or full classes.
            const double r = get_random();
            if (label < 0)
                continue;  // no ground truth
            // A larger skip fraction keeps fewer samples: with draws spread evenly from 0 to 1, a
            // fraction of 0.25 keeps about three quarters. The cap is filled in picture order, so
            // once a class is full, later pictures add nothing to it.
            if (double(class_skip[static_cast<size_t>(label)]) < r && counters[static_cast<size_t>(label)] < m) {
                ++counters[static_cast<size_t>(label)];
                out_labels.push_back(label);
                out_features.push_back(rows[j]);
            }
        }
    }
    features.swap(out_features);
    labels.swap(out_labels);
    return true;
}

// Trains the whitener and the logistic model on copies and stores both only after success.
// learn_training_class_weights should have run before if samples are to be weighted.
// contrastWeight is not adapted here, so it is learned afterwards against the new costs.
bool CrfSegmentator::learn_spx_unary_model(const std::vector<cv::Mat>& images, const std::vector<cv::Point>& points,
                                           const std::vector<cv::Mat_<int>>& label_images,
                                           const std::vector<std::vector<cv::Rect>>& bboxes,
                                           const std::vector<std::vector<int>>& spx_classes)
{
    LearningLog::s_message(LearningLog::PROGRESS, "build features train set...", "CrfSegmentator");
    Rows features;
    std::vector<int> targets;
    std::vector<float> skip = crf_params.class_skip;
    // Fits the list to the number of classes: missing fractions become 0 and surplus ones are cut
    // off.
    skip.resize(static_cast<size_t>(no_classes()), 0.0f);
    if (!build_training_set(features, targets, images, points, label_images, bboxes, spx_classes, feature_params,
                            crf_params.max_samples_per_class, skip, crf_params.features_mode))
        return false;
    if (features.empty()) {
        warn("CrfSegmentator::learn_spx_unary_model -- the training set is empty\n");
        return false;
    }
    // Stays empty when no class weights are known; otherwise sample i gets the weight of its
    // class, in the order of features.
    std::vector<double> weights;
    if (!classTrainingWeights.empty()) {
        weights.assign(features.size(), 1.0);
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i] >= 0 && static_cast<size_t>(targets[i]) < classTrainingWeights.size())
                weights[i] = classTrainingWeights[static_cast<size_t>(targets[i])];
    }
    FeatureWhitener whitener = featureWhitener;
    if (crf_params.do_features_whitening) {
        LearningLog::s_message(LearningLog::PROGRESS, "whitening feature vectors...", "CrfSegmentator");
        // The rows are whitened in place, so from here on, the confusion matrix included, features
        // holds whitened values.
        if (!whitener.train(features) || !whitener.transform(features))
            return false;
    }
    LearningLog::s_message(LearningLog::PROGRESS, "learning multi-class logistic...", "CrfSegmentator");
    MultiClassLogistic model = unaryModel;
    if (!model.initialize(static_cast<int>(features.front().size()), no_classes()) ||
        !model.train(features, targets, weights))
        return false;
    featureWhitener = whitener;
    unaryModel = model;
    // Measured on the samples just trained on, so the accuracy describes the fit and not the
    // performance on new pictures. The rows are already whitened, which is why the model is asked
    // directly and not through unary_costs.
    ConfusionMatrix confusion(no_classes());
    confusion.accumulate(targets, unaryModel.classifications(features));
    confusion.write(std::cout);
    std::cout << "Accuracy: " << confusion.accuracy() << std::endl;
    return true;
}

// Tries a fixed series of contrast weights on a sample of the pictures and keeps the one with the
// smallest summed error. The member contrastWeight itself is changed during the search, since
// infer_spx_labels reads it, so the object should not label other pictures meanwhile.
bool CrfSegmentator::learn_spx_contrast_weight(const std::vector<cv::Mat>& images, const std::vector<cv::Point>& points,
                                               const std::vector<cv::Mat_<int>>& label_images,
                                               const std::vector<std::vector<cv::Rect>>& bboxes,
                                               const std::vector<std::vector<int>>& spx_classes)
{
    const size_t n = images.size();
    if (points.size() != n || label_images.size() != n || bboxes.size() != n || spx_classes.size() != n) {
        warn("CrfSegmentator::learn_spx_contrast_weight -- not one point, label image, box list and class list per "
             "picture\n");
        return false;
    }
    // Takes about a hundred pictures or more from a large set: 250 pictures give step 2 and 125
    // evaluations, while below 200 pictures each one is used.
    const size_t step = std::max<size_t>(n / 100, 1);
    const double kept_weight = contrastWeight;
    std::map<double, double> errors;
    long long total = 0;
    for (size_t i = 0; i < n; i += step) {
        LearningLog::s_message(LearningLog::PROGRESS,
                               "evaluating contrast weights on " + std::to_string(i) + " image ...", "CrfSegmentator");
        const std::vector<int>& truth = spx_classes[i];
        for (int c : truth)
            if (c >= 0)
                ++total;
        // The costs do not depend on the weight: made once per picture.
        Neighbours sorted_neighbs;
        Rows rows, costs;
        bool ok = !bboxes[i].empty();
        if (ok) {
            s_sorted_neighbours(sorted_neighbs, label_images[i], bboxes[i].size());
            ok = spx_feature_rows(rows, images[i], points[i], label_images[i], bboxes[i], sorted_neighbs) &&
                 unary_costs(costs, rows) && costs.size() == truth.size();
        }
        // Runs from 1 to 256 in factors of the square root of two, 17 values in all. The bound
        // lies slightly above 256 so that rounding in the repeated products does not lose the last
        // one.
        for (double w = 1.0; ok && w < 256.000001; w *= 1.4142135623730951) {
            contrastWeight = w;
            std::vector<int> labels;
            ok = infer_spx_labels(labels, costs, sorted_neighbs) && labels.size() == truth.size();
            if (!ok)
                break;
            double error = 0.0;
            if (!crf_params.cv_weighted_error) {
                for (size_t j = 0; j < truth.size(); ++j)
                    if (truth[j] >= 0 && truth[j] != labels[j])
                        error += 1.0;
            } else {
                // The matrix is sized by the class weights, so the weighted error relies on
                // learn_training_class_weights having run.
                ConfusionMatrix confusion(static_cast<int>(classTrainingWeights.size()));
                confusion.accumulate(truth, labels);
                // Per true class, the row sum less the diagonal is the number of misses. With 10
                // superpixels, 7 of them right and a class weight of 0.2, the class adds 0.6.
                for (int r = 0; r < confusion.no_rows(); ++r)
                    error += classTrainingWeights[static_cast<size_t>(r)] *
                             double(confusion.row_sum(r) - confusion.inq_entry(r, r));
            }
            // A double works as a key here because each picture goes through the same
            // multiplications and so arrives at bit-identical values of w.
            errors[w] += error;
        }
        if (!ok) {
            warn("CrfSegmentator::learn_spx_contrast_weight -- picture " + std::to_string(i) +
                 " could not be labelled\n");
            // A failed picture ends the search, and the trial value must not remain in the member.
            contrastWeight = kept_weight;
            return false;
        }
    }
    double best = DBL_MAX;
    // The map is walked from the smallest weight up and the comparison is strict, so on equal
    // errors the weaker smoothing wins.
    for (const auto& entry : errors) {
        std::cout << "w = " << entry.first << ", accuracy = " << 1.0 - entry.second / double(total) << std::endl;
        if (entry.second < best) {
            contrastWeight = entry.first;
            best = entry.second;
        }
    }
    if (errors.empty())
        contrastWeight = kept_weight;
    return true;
}

}  // namespace SkinHair
