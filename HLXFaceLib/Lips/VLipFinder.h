// VLipFinder: refines the mouth landmarks of one face. The mouth is mapped
// into a small canonical image (width x height, 100 x 80 in the
// application; VLipFinderFeatureFunctions), the outer and inner lip
// outlines are traced there as one row per column by chain inference over
// costs from the learnt shape models, edges, colour and the outline found
// before, the lip landmarks are placed on them (VLipFinderFeatureExtractor),
// the two corners re-estimated where the outlines meet in the photograph
// (VContourEndIntersectionEstimator), and all points are mapped back.
//
// Searches, in order: closed mouth top lip, centre line, bottom lip; open
// mouth top lip, bottom of the top lip, top of the bottom lip, bottom lip.
// Each runs after the landmarks of the previous outline were placed. Every
// outline starts and ends in the rows where the top lip did; an outline may
// not use the row of the previous one or the five above it in columns 6 to
// 94 (W = 100), nor the five below it in columns 21 to 79.
//
// Data files (folder given to init, "/" appended; W, H decimal): the four
// shape model files (VLipFinderFeatureModels), "lip_transition_prob_W_H_open.bin"
// (four VArray, open chains 0-3), "lip_transition_prob_W_H.bin" (three,
// closed chains 0-2), "lip_color_models.bin" (three VProbModelMixGauss:
// lip, mouth interior, skin, over L*a*b*) and
// "lip_transition_prob_mix_100_80_open.bin" (this name whatever the size:
// nested lists of VArray, list c one array per open component for chain c;
// lists 2 and 3 are used). A transition array has W - 1 rows and 2K + 1
// columns: row i the costs of the step from column i to i + 1, column K + d
// the cost of moving d rows.
//
//   auto finder = std::make_shared<VLipFinder>(100, 80);
//   if (finder->init(data_folder + "/lf"))
//       VLipFinderBase::set_global(finder);
//
// After init the engine is only read; find_lip_contours works on copies,
// so several calls may run at once. Without a successful init, with fewer
// than 77 points, an empty image, a mouth the canonical map cannot be made
// for or a search that finds no outline, find_lip_contours warns and
// returns the points unchanged.
#pragma once

#include "HLXFaceLib/FaceFinder/VLipFinderBase.h"
#include "HLXFaceLib/Lips/VLipFinderColorModel.h"
#include "HLXFaceLib/Lips/VLipFinderFeatureExtractor.h"
#include "HLXFaceLib/Lips/VLipFinderFeatureModels.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Features/VContourChainModel.h"
#include "HLXVisionLib/Features/VContourEndIntersectionEstimator.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"

#include <vector>

namespace HLXFaceLib {

class VLipFinder : public VLipFinderBase
{
public:
    // The weights of one chain's search.
    struct SearchWeights {
        double model;
        double prior;
        double edge;
        double colour;
        double pairwise_lambda;
    };

    VLipFinder(int width, int height);

    bool init(const HLXVisionLib::VString& folder) override;
    HLXVisionLib::VPoint2DVec find_lip_contours(const HLXVisionLib::VImage& image,
                                                const HLXVisionLib::VPoint2DVec& points, bool mouth_open) override;
    // The same refinement; also gives the traced outlines (canonical frame,
    // search order) when asked.
    HLXVisionLib::VPoint2DVec find_lip_contours(const HLXVisionLib::VImage& image,
                                                const HLXVisionLib::VPoint2DVec& points, bool mouth_open,
                                                std::vector<HLXVisionLib::VArrayInt>* outlines) const;

    // The canonical mouth image (single-layer when a three-layer image is
    // grey), the canonical points and the map into the frame; an empty
    // image and no points for a mouth the map cannot be made for.
    HLXVisionLib::VImage preprocess_image(const HLXVisionLib::VImage& image, const HLXVisionLib::VPoint2DVec& points,
                                          HLXVisionLib::VPoint2DVec* canonical_points,
                                          HLXVisionLib::VTransform2DAff* to_canonical) const;
    VLipFinderColorModel create_lip_finder_color_model(const HLXVisionLib::VImage& canonical_image,
                                                       const HLXVisionLib::VPoint2DVec& canonical_points,
                                                       bool mouth_open) const;
    // Contour k: the open contour of (i, y_k[i]) for every i.
    static HLXVisionLib::VContourVec calculate_contours_from_y_values(
        const std::vector<HLXVisionLib::VArrayInt>& contours);

    // The searches (empty when the engine is not initialised or the chain
    // finds no path).
    HLXVisionLib::VArrayInt find_top_lip(const HLXVisionLib::VImage& S, const HLXVisionLib::VPoint2DVec& P,
                                         const VLipFinderColorModel& color_model, bool mouth_open) const;
    HLXVisionLib::VArrayInt find_bottom_of_top_lip(const HLXVisionLib::VImage& S, const HLXVisionLib::VPoint2DVec& P,
                                                   const HLXVisionLib::VArrayInt& top_lip,
                                                   const VLipFinderColorModel& color_model) const;
    HLXVisionLib::VArrayInt find_top_of_bottom_lip(const HLXVisionLib::VImage& S, const HLXVisionLib::VPoint2DVec& P,
                                                   const HLXVisionLib::VArrayInt& bottom_of_top_lip,
                                                   const VLipFinderColorModel& color_model) const;
    HLXVisionLib::VArrayInt find_center_lip(const HLXVisionLib::VImage& S, const HLXVisionLib::VPoint2DVec& P,
                                            const HLXVisionLib::VArrayInt& top_lip) const;
    HLXVisionLib::VArrayInt find_bottom_lip(const HLXVisionLib::VImage& S, const HLXVisionLib::VPoint2DVec& P,
                                            const HLXVisionLib::VArrayInt& previous,
                                            const VLipFinderColorModel& color_model, bool mouth_open) const;
    // Forbids (1e10) the previous outline's row and the five above it for
    // 0.05 W < x < 0.95 W, and the five below it for 0.2 W < x < 0.8 W;
    // nothing for an empty outline. Rows outside the array are skipped.
    void inhibit_unary_based_on_previous_contour(const HLXVisionLib::VArrayInt& previous,
                                                 HLXVisionLib::VArray* override_costs) const;

    // Writes a complete set of data files for an engine of the size.
    static bool s_write_data_files(const HLXVisionLib::VString& folder, int width, int height,
                                   const VLipFinderFeatureModels& models,
                                   const std::vector<HLXVisionLib::VArray>& open_transitions,
                                   const std::vector<HLXVisionLib::VArray>& closed_transitions,
                                   const std::vector<HLXVisionLib::VProbModelMixGauss>& colours,
                                   const std::vector<std::vector<HLXVisionLib::VArray>>& transition_mixture);
    static std::vector<HLXVisionLib::VString> s_transition_file_names(int width, int height);

    bool inq_initialised() const { return initialised; }
    const SearchWeights& inq_weights(bool mouth_open, int chain) const;
    double inq_endpoint_cost() const { return endpoint_cost; }
    int inq_canonical_width() const { return canonical_width; }
    int inq_canonical_height() const { return canonical_height; }
    const VLipFinderFeatureModels& inq_feature_models() const { return feature_models; }
    const HLXVisionLib::VContourEndIntersectionEstimator& inq_end_estimator(bool mouth_open) const
    {
        return mouth_open ? open_end_estimator : closed_end_estimator;
    }
    const HLXVisionLib::VContourChainModel& inq_chain_model(bool mouth_open, int chain) const;
    // The transition costs of an open inner chain (2 or 3) for the points:
    // the sum over components of responsibility times array, components at
    // or below 0.001 left out; empty for another chain or without data.
    HLXVisionLib::VArray inq_mixed_transitions(const HLXVisionLib::VPoint2DVec& P, int chain) const;
    // The sum of weight k times array k over the weights above 0.001 (zeros
    // of the first array's shape when none is); empty when the counts
    // differ or there is no array.
    static HLXVisionLib::VArray s_mix_transitions(const std::vector<HLXVisionLib::VArray>& arrays,
                                                  const HLXVisionLib::VArray& weights);

private:
    // Steps 1 to 7 of a search for chain c of a set; rows of the two
    // endpoint cells, the previous outline (may be empty) and the colour
    // map (empty for none).
    HLXVisionLib::VArrayInt search(HLXVisionLib::VContourChainModel chain, const SearchWeights& w,
                                   const HLXVisionLib::VImage& S, const HLXVisionLib::VProbModelMixGauss& error,
                                   const HLXVisionLib::VProbModelMixGauss& conditional, bool sobel,
                                   const HLXVisionLib::VImage& canny_image, const HLXVisionLib::VArray& colour,
                                   int left_row, int right_row, const HLXVisionLib::VArrayInt& previous) const;
    bool read_transitions(const HLXVisionLib::VString& path, bool open);
    bool ready(const char* who) const;

    std::vector<HLXVisionLib::VContourChainModel> closed_chain_models;
    std::vector<HLXVisionLib::VContourChainModel> open_chain_models;
    SearchWeights closed_weights[3];
    SearchWeights open_weights[4];
    double endpoint_cost = -10.0;
    LIP_FINDER_COLOR_SPACE color_space = LIP_FINDER_LAB;
    int closed_color_margin = 5;
    int open_color_margin = 3;
    int canonical_height = 0;
    int canonical_width = 0;
    VLipFinderFeatureExtractor feature_extractor;
    VLipFinderFeatureModels feature_models;
    HLXVisionLib::VContourEndIntersectionEstimator closed_end_estimator;
    HLXVisionLib::VContourEndIntersectionEstimator open_end_estimator;
    std::vector<HLXVisionLib::VProbModelMixGauss> color_models;
    std::vector<std::vector<HLXVisionLib::VArray>> open_transition_mixture;
    bool initialised = false;
};

}  // namespace HLXFaceLib
