/*
 * Holds the stages of a landmark cascade and hands out the parts that one iteration needs.
 * Features and reduction are the first entry of that stage's list, while the regressors come as
 * the whole list together with weights worked out from the current points. Reading and writing
 * share one layout of nested lists, so both must keep the order reductions, regressors, features.
 * A read drops the shape model, which has to be set again before there are weights.
 */
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelUpdater.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelMultiView.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Learning/VRegressMultiPredBase.h"
#include "HLXVisionLib/Models/VDimRedBase.h"
#include "HLXVisionLib/Models/VProbModelCat.h"

namespace HLXFaceLib {

using HLXVisionLib::VArray;
using HLXVisionLib::VDimRedBase;
using HLXVisionLib::VFile;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VProbModelCat;
using HLXVisionLib::VString;

namespace {

// A list of lists: the count (bounded by the bytes left, four a list at
// least), then each inner list; the outer list is sized to the count and
// the lists after a failed one stay empty.
template <typename List, typename Reader>
bool read_stages(VFile* file, std::vector<List>* stages, Reader reader)
{
    stages->clear();
    int n = 0;
    if (!file->read(&n))
        return false;
    // A count of zero or below is an empty list and a success, not a failed read.
    if (n < 1)
        return true;
    // Tested before the resize, so that a damaged count cannot ask for a huge allocation: 1000
    // stages need at least 4000 bytes left in the file.
    if (n > VCascadedRegressionModelBase::max_list_count || !file->inq_count_fits(n, 4)) {
        VWarn("VCascadedRegressionModelUpdater::read -- %d stages do not fit the file\n", n);
        return false;
    }
    stages->resize(size_t(n));
    for (List& l : *stages)
        if (!reader(file, &l))
            return false;
    return true;
}

// The mirror of read_stages: the count as an int, then each inner list through the writer. An
// empty list is written as a count of 0. The first failed write ends it, with what was written
// before left in the file.
template <typename List, typename Writer>
bool write_stages(VFile* file, const std::vector<List>& stages, Writer writer)
{
    if (!file->write(int(stages.size())))
        return false;
    for (const List& l : stages)
        if (!writer(file, l))
            return false;
    return true;
}

}  // namespace

VCascadedRegressionModelUpdater::VCascadedRegressionModelUpdater() = default;
VCascadedRegressionModelUpdater::~VCascadedRegressionModelUpdater() = default;

VCascadedRegressionModelBase::ResultPtr
VCascadedRegressionModelUpdater::init_average_face_points_from_face_detection(const VFaceResult&) const
{
    VWarn("VCascadedRegressionModelUpdater::init_average_face_points_from_face_detection - function not implemented "
          "for this model\n");
    return nullptr;
}

unsigned VCascadedRegressionModelUpdater::inq_max_itr() const { return unsigned(stage_regressors.size()); }

VString VCascadedRegressionModelUpdater::inq_modelname() const { return VString("updater"); }

bool VCascadedRegressionModelUpdater::inq_is_sparse() const
{
    // Two outputs a point, x and y. Each link of the chain guards the next, so an empty stage or a
    // null regressor gives false.
    return !stage_regressors.empty() && !stage_regressors[0].empty() && stage_regressors[0][0] &&
        stage_regressors[0][0]->inq_no_outputs() == 2 * inq_no_sparse_points();
}

std::shared_ptr<const VPoseIndexedFeaturesBase>
VCascadedRegressionModelUpdater::inq_features(const VCascadedRegressionResult&, unsigned itr) const
{
    // The three lists are read with counts of their own, so each accessor tests the list it
    // indexes and not inq_max_itr.
    if (itr >= stage_feature_sets.size() || stage_feature_sets[itr].empty())
        return nullptr;
    return stage_feature_sets[itr][0];
}

VCascadedRegressionModelBase::RegressorList
VCascadedRegressionModelUpdater::inq_regressors(const VCascadedRegressionResult& result, unsigned itr,
                                                VArray* weights) const
{
    // Filled before the stage is checked: a stage past the end returns no regressors but still
    // overwrites the weights.
    if (weights)
        *weights = inq_cluster_weights(result.features);
    if (itr >= stage_regressors.size())
        return {};
    return stage_regressors[itr];
}

std::shared_ptr<const VDimRedBase> VCascadedRegressionModelUpdater::inq_dim_red(const VCascadedRegressionResult&,
                                                                              unsigned itr) const
{
    if (itr >= stage_dim_reds.size() || stage_dim_reds[itr].empty())
        return nullptr;
    return stage_dim_reds[itr][0];
}

VArray VCascadedRegressionModelUpdater::inq_cluster_weights(const VPoint2DVec& points) const
{
    if (!shape_model)
        return VArray();
    // Decided by the number of points passed in, not by inq_is_sparse, so a full set given to a
    // sparse model is used as it is.
    const bool sparse = points.inq_no_points() == inq_no_sparse_points();
    const VPoint2DVec p = sparse ? convert_sparse_pointset_to_full(points) : points;
    const int n = sparse ? 1 : 80;
    const double factor = sparse ? 0.25 : 0.05;
    VProbModelCat posterior;
    const auto* multi = dynamic_cast<const VFaceShapeModelMultiView*>(shape_model.get());
    // Both tests are needed: a multi-view model of another type takes the call below, where the
    // factor plays no part.
    if (multi && shape_model->inq_shape_model_type() == 1)
        posterior = multi->inq_model_posterior(p, n, factor);
    else
        posterior = shape_model->inq_model_posterior(p, n);
    return posterior.inq_probabilities();
}

bool VCascadedRegressionModelUpdater::read(VFile* file)
{
    // Cleared before the file pointer is tested, so a null file also leaves the model without
    // stages or shape model.
    stage_regressors.clear();
    stage_dim_reds.clear();
    stage_feature_sets.clear();
    shape_model.reset();
    return file && read_settings(file) && read_stages(file, &stage_dim_reds, &read_dim_red_vec) &&
        read_stages(file, &stage_regressors, &read_regressor_vec) &&
        read_stages(file, &stage_feature_sets, &read_features_vec);
}

bool VCascadedRegressionModelUpdater::write_body(VFile* file) const
{
    return file && write_settings(file) && write_stages(file, stage_dim_reds, &write_dim_red_vec) &&
        write_stages(file, stage_regressors, &write_regressor_vec) &&
        write_stages(file, stage_feature_sets, &write_features_vec);
}

}  // namespace HLXFaceLib
