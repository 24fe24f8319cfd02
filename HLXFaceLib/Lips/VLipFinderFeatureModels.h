// VLipFinderFeatureModels: the learnt lip shape models of the lip finder.
// For a closed and for an open mouth: a Gaussian mixture over the canonical
// positions of all lip points (the feature distribution) and a mixture with
// the same components over the errors of those positions (the error
// distribution; its component k belongs to the feature distribution's
// component k). From them come, for the current points, the conditional
// distribution of one outline's points given all the others and the error
// distributions of an outline shifted onto the current points, weighted by
// how well each component explains the whole current lip shape.
//
// Feature vector F(P) of 77 canonical points P (VLipFinderFeatureFunctions):
// open mouth the 18 points of get_all_lip_features (36 entries), closed
// mouth the 15 of get_all_closed_lip_features (30 entries); point j at
// entries 2j, 2j + 1.
//
// Files in the folder given to init ("/" appended when missing; W and H the
// canonical width and height): "lip_error_dist_ky_W_H.bin" (closed errors),
// "lip_error_dist_ky_W_H_open.bin", "lip_dist_W_H.bin" (closed features),
// "lip_dist_W_H_open.bin", each one VProbModelMixGauss in its VFile form.
//
//   VLipFinderFeatureModels models(100, 80);
//   if (models.init(folder))
//       VProbModelMixGauss top = models.inq_top_lip_error_distribution(points, true);
//
// A query on models that are not loaded, or on fewer than 77 points, warns
// and gives an empty result. Copies are deep. Const queries only read: any
// number of threads may query one loaded instance.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include <memory>
#include <vector>

namespace HLXFaceLib {

class VLipFinderFeatureModels
{
public:
    // The feature vector lengths of the two mouth states.
    static constexpr unsigned int s_open_entries = 36;
    static constexpr unsigned int s_closed_entries = 30;

    VLipFinderFeatureModels(int width, int height);
    VLipFinderFeatureModels(const VLipFinderFeatureModels& other);
    VLipFinderFeatureModels& operator=(const VLipFinderFeatureModels& other);
    ~VLipFinderFeatureModels();

    // Loads the four files in the order above, each only when the earlier
    // ones were read; then checks the layout the queries index by (36 and
    // 30 entries, the error distribution of a state as long as its feature
    // distribution and of as many components). False when a file is
    // missing or unreadable, or the layout does not hold (with a warning).
    bool init(const HLXVisionLib::VString& folder);
    // One file into the open or closed slot; a file that cannot be opened
    // or read leaves the slot empty and gives false.
    bool load_error_dist_mixture_models(const HLXVisionLib::VString& path, bool open);
    bool load_feature_dist_mixture_models(const HLXVisionLib::VString& path, bool open);
    // Writes the four files (all four distributions must be present).
    bool save(const HLXVisionLib::VString& folder) const;
    // The folder as the data files are looked for in: "/" appended when
    // missing.
    static HLXVisionLib::VString s_folder_with_slash(const HLXVisionLib::VString& folder);
    // The file names for a frame size.
    static std::vector<HLXVisionLib::VString> s_file_names(int width, int height);

    // Installs the distributions of one state (copies).
    void set_distributions(bool open, const HLXVisionLib::VProbModelMixGauss& features,
                           const HLXVisionLib::VProbModelMixGauss& errors);
    // Whether both distributions of the state are present with the layout
    // above.
    bool inq_layout_ok(bool open) const;
    const HLXVisionLib::VProbModelMixGauss* inq_feature_distribution(bool open) const;
    const HLXVisionLib::VProbModelMixGauss* inq_error_distribution(bool open) const;
    int inq_width() const { return width; }
    int inq_height() const { return height; }

    // F(P) as a column.
    static HLXVisionLib::VArray s_feature_vector(const HLXVisionLib::VPoint2DVec& points, bool open);

    // The feature distribution's responsibilities for F(P): K x 1, summing
    // to one.
    HLXVisionLib::VArray inq_feature_distribution_mixture_weights(const HLXVisionLib::VPoint2DVec& points,
                                                                 bool open) const;

    // The feature distribution conditioned on the other entries of F(P),
    // over the listed entries in order.
    HLXVisionLib::VProbModelMixGauss inq_top_lip_conditional_distribution(const HLXVisionLib::VPoint2DVec& points,
                                                                         bool open) const;  // 2-11
    HLXVisionLib::VProbModelMixGauss inq_bottom_of_top_lip_conditional_distribution(
        const HLXVisionLib::VPoint2DVec& points) const;  // open: 0, 1, 12-19
    HLXVisionLib::VProbModelMixGauss inq_top_of_bottom_lip_conditional_distribution(
        const HLXVisionLib::VPoint2DVec& points) const;  // open: 20-25
    HLXVisionLib::VProbModelMixGauss inq_center_lip_conditional_distribution(
        const HLXVisionLib::VPoint2DVec& points) const;  // closed: 14-19
    HLXVisionLib::VProbModelMixGauss inq_bottom_lip_conditional_distribution(const HLXVisionLib::VPoint2DVec& points,
                                                                            bool open) const;  // the last 10

    // The error distribution's marginal over the listed entries, its means
    // shifted by F(P) there (not for the corners), its weights the
    // responsibilities of the feature distribution for F(P).
    HLXVisionLib::VProbModelMixGauss inq_top_lip_error_distribution(const HLXVisionLib::VPoint2DVec& points,
                                                                   bool open) const;  // 0-13
    HLXVisionLib::VProbModelMixGauss inq_bottom_of_top_lip_error_distribution(
        const HLXVisionLib::VPoint2DVec& points) const;  // open: 0, 1, 12-19
    HLXVisionLib::VProbModelMixGauss inq_top_of_bottom_lip_error_distribution(
        const HLXVisionLib::VPoint2DVec& points) const;  // open: 0, 1, 12, 13, 20-25
    HLXVisionLib::VProbModelMixGauss inq_center_lip_error_distribution(
        const HLXVisionLib::VPoint2DVec& points) const;  // closed: 0, 1, 12-19
    HLXVisionLib::VProbModelMixGauss inq_bottom_lip_error_distribution(const HLXVisionLib::VPoint2DVec& points,
                                                                      bool open) const;  // 0, 1, 12, 13, last 10
    HLXVisionLib::VProbModelMixGauss inq_left_corner_error_distribution(const HLXVisionLib::VPoint2DVec& points,
                                                                       bool open) const;  // 0, 1
    HLXVisionLib::VProbModelMixGauss inq_right_corner_error_distribution(const HLXVisionLib::VPoint2DVec& points,
                                                                        bool open) const;  // 12, 13

    // The component of largest weight (the first of equal largest) of a
    // mixture, as a Gaussian; empty for a mixture without components.
    static HLXVisionLib::VProbModelMVarGauss s_most_likely_component(const HLXVisionLib::VProbModelMixGauss& g);

private:
    HLXVisionLib::VProbModelMixGauss conditional(const HLXVisionLib::VPoint2DVec& points, bool open,
                                                 const std::vector<unsigned int>& entries, const char* who) const;
    HLXVisionLib::VProbModelMixGauss error(const HLXVisionLib::VPoint2DVec& points, bool open,
                                           const std::vector<unsigned int>& entries, bool shifted,
                                           const char* who) const;
    // F(P) when the state's distributions are loaded and the points give a
    // full vector; else empty (a warning for missing distributions).
    HLXVisionLib::VArray features_for_query(const HLXVisionLib::VPoint2DVec& points, bool open,
                                            const char* who) const;

    std::unique_ptr<HLXVisionLib::VProbModelMixGauss> open_feature_distribution;
    std::unique_ptr<HLXVisionLib::VProbModelMixGauss> closed_feature_distribution;
    std::unique_ptr<HLXVisionLib::VProbModelMixGauss> open_error_distribution;
    std::unique_ptr<HLXVisionLib::VProbModelMixGauss> closed_error_distribution;
    int height = 0;
    int width = 0;
};

}  // namespace HLXFaceLib
