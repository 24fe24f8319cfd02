// SkeletonPositionerMoG: the skeleton positioner whose joint prior is a
// mixture of Gaussians with full covariances. Missing values are filled with
// the mode of the mixture conditioned on the known ones. The body project
// loads its trained mixture from "skeleton_positioner.bin" in the data
// folder with the default representation "rotated_x_y".
//
// File form (save / load): the mixture's own VFile record
// (VProbModelMixGauss::write). load refuses, keeping the positioner as it
// was, a mixture it cannot read and one whose dimension is not the
// representation's modelled length.
#pragma once

#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include <limits>

namespace BodySculpting {

class SkeletonPositionerMoG : public SkeletonPositionerBase
{
public:
    // An empty mixture; the component count all bits set.
    SkeletonPositionerMoG();
    // Stores the count, switches to the representation and trains from the
    // training file of the data folder (build_model; the file layer throws
    // when the file cannot be opened).
    SkeletonPositionerMoG(const HLXVisionLib::VString& representation_name, unsigned int components);
    SkeletonPositionerMoG(const SkeletonPositionerMoG& other);
    SkeletonPositionerMoG& operator=(const SkeletonPositionerMoG& other);
    ~SkeletonPositionerMoG() override;

    std::shared_ptr<SkeletonPositionerBase> clone() const override;
    HLXVisionLib::VArray update_skeleton_data(const HLXVisionLib::VArray& column,
                                              const HLXVisionLib::VArray& missing) const override;
    // With a value missing, one completed column per component (its own
    // conditional mean); else the column alone.
    std::vector<HLXVisionLib::VArray> inq_skeleton_hypotheses(const HLXVisionLib::VArray& column,
                                                              const HLXVisionLib::VArray& missing) const override;
    // "MoG_" and the component count ("MoG_8").
    HLXVisionLib::VString inq_model_name() const override;
    HLXVisionLib::VArray inq_skeleton_vertex_hypothesies(const HLXVisionLib::VArray& column,
                                                         const HLXVisionLib::VArray& known,
                                                         const HLXVisionLib::VArray& target, unsigned int n,
                                                         HLXVisionLib::VArray* log_probs) const override;
    // Components of weight below 1e-10 are left out; -1e30 with a warning
    // when the column and masks do not fit the mixture or nothing is left
    // to score.
    double inq_skeleton_vertex_confidence(const HLXVisionLib::VArray& column, const HLXVisionLib::VArray& known,
                                          const HLXVisionLib::VArray& target) const override;
    unsigned int inq_model_no_dims() const override { return mixture.inq_no_dims(); }
    // Fits the component count of full Gaussians to the training columns.
    bool build_model() override;

    // The mixture's file form. save: false with a warning when the file
    // cannot be written. load: the file layer throws when the file cannot
    // be opened.
    bool save(const HLXVisionLib::VString& path) const;
    bool load(const HLXVisionLib::VString& path);
    // "skeleton_positioner.bin" in the data folder.
    static ZFileLocation inq_model_file_location();

    const HLXVisionLib::VProbModelMixGauss& inq_mixture() const { return mixture; }
    unsigned int inq_no_components() const { return no_components; }

private:
    HLXVisionLib::VProbModelMixGauss mixture;
    unsigned int no_components = std::numeric_limits<unsigned int>::max();
};

}  // namespace BodySculpting
