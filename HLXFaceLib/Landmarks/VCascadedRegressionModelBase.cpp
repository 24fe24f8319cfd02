#include "HLXFaceLib/Landmarks/VCascadedRegressionModelBase.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VFaceRectFromPoints.h"
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesBase.h"
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesSIFT.h"
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesStateBase.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"
#include "HLXVisionLib/Processing/VGaussianBlur.h"
#include "HLXVisionLib/Processing/VPreProcConvolver.h"

#include <algorithm>
#include <cmath>

namespace HLXFaceLib {

using HLXVisionLib::VArray;
using HLXVisionLib::VDimRedBase;
using HLXVisionLib::VDimRedPCA;
using HLXVisionLib::VFaceRectFromPoints;
using HLXVisionLib::VFile;
using HLXVisionLib::VGaussianBlur;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VPreProcConvolver;
using HLXVisionLib::VRect;
using HLXVisionLib::VRegressMultiLinearLeastSquares;
using HLXVisionLib::VRegressMultiPredBase;
using HLXVisionLib::VTransform2DSim;

namespace {

const unsigned kSparseIndices[10] = {0, 6, 22, 23, 24, 25, 37, 38, 39, 40};
const unsigned kExternalPoints = 49;
// The smallest bodies the lists can hold: a reduction's three int32s, a
// regressor's marker, a feature set's five int32s.
const long long kMinDimRedBytes = 12, kMinRegressorBytes = 4, kMinFeaturesBytes = 20;

bool finite_rect(const VRect& r)
{
    return std::isfinite(r.width) && std::isfinite(r.height) && std::isfinite(r.angle) && r.center.inq_is_set() &&
        std::isfinite(r.center.x) && std::isfinite(r.center.y);
}

// The image mapped from `from` onto the target square and sampled on it.
VImage warp_onto(const VImage& image, const VRect& from, const VRect& target)
{
    VTransform2DSim sim;
    if (!sim.compute(from, target))
        return VImage();
    return sim.apply_to_image(image, target);
}

// The count of a list, bounded by max_list_count and the bytes left.
bool read_count(VFile* file, int* n, long long min_bytes, const char* what, bool* done)
{
    *done = false;
    if (!file || !file->read(n))
        return false;
    if (*n < 1) {
        *done = true;
        return true;
    }
    if (*n > VCascadedRegressionModelBase::max_list_count || !file->inq_count_fits(*n, min_bytes)) {
        VWarn("VCascadedRegressionModelBase::%s -- count %d does not fit the file\n", what, *n);
        return false;
    }
    return true;
}

// A list of one kind: the count, then that many bodies, each a new T read
// by read_one; the list ends at the first body that fails.
template <typename T, typename Base, typename ReadOne>
bool read_list(VFile* file, std::vector<std::shared_ptr<Base>>* list, long long min_bytes, const char* what,
               ReadOne read_one)
{
    list->clear();
    int n = 0;
    bool done = false;
    if (!read_count(file, &n, min_bytes, what, &done) || done)
        return done;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_shared<T>();
        if (!read_one(p.get(), file))
            return false;
        list->push_back(p);
    }
    return true;
}

// The count and each entry, which must be a T.
template <typename T, typename Base, typename WriteOne>
bool write_list(VFile* file, const std::vector<std::shared_ptr<Base>>& list, WriteOne write_one)
{
    if (!file || !file->write(int(list.size())))
        return false;
    for (const auto& p : list) {
        auto* t = dynamic_cast<T*>(p.get());
        if (!t || !write_one(t, file))
            return false;
    }
    return true;
}

}  // namespace

VCascadedRegressionModelBase::VCascadedRegressionModelBase() = default;
VCascadedRegressionModelBase::~VCascadedRegressionModelBase() = default;

// --- The cascade -------------------------------------------------------------------

std::shared_ptr<VPoseIndexedFeaturesStateBase>
VCascadedRegressionModelBase::update_face_result(ResultPtr result, const VImage& crop, unsigned no_itr,
                                                 VArray*) const
{
    if (!result) {
        VWarn("VCascadedRegressionModelBase::update_face_result -- no result\n");
        return nullptr;
    }
    const unsigned n = std::min(inq_max_itr(), no_itr);
    std::shared_ptr<VPoseIndexedFeaturesStateBase> state;
    VArray scratch;
    for (unsigned itr = 0; itr < n; ++itr) {
        const auto features = inq_features(*result, itr);
        if (!features) {
            VWarn("VCascadedRegressionModelBase::update_face_result -- no features at iteration %u\n", itr);
            break;
        }
        state = features->initialise_state(crop, state, *result);
        update_face_params_itr(result, itr, state, &scratch);
    }
    return state;
}

void VCascadedRegressionModelBase::update_face_results(Results* results, const VImage& crop, unsigned no_itr) const
{
    if (!results)
        return;
    const unsigned n = std::min(inq_max_itr(), no_itr);
    std::shared_ptr<VPoseIndexedFeaturesStateBase> state;
    for (unsigned itr = 0; itr < n; ++itr) {
        const ResultPtr& first = results->at(0);
        const auto features = first ? inq_features(*first, itr) : nullptr;
        if (!features) {
            VWarn("VCascadedRegressionModelBase::update_face_results -- no features at iteration %u\n", itr);
            return;
        }
        state = features->initialise_state(crop, state, *first);
        state->set_fast_mode(true);
        const std::shared_ptr<const VPoseIndexedFeaturesStateBase> shared = state;
        const long long count = static_cast<long long>(results->size());
#pragma omp parallel
        {
            VArray scratch;
#pragma omp for schedule(static)
            for (long long k = 0; k < count; ++k)
                if ((*results)[size_t(k)])
                    update_face_params_itr((*results)[size_t(k)], itr, shared, &scratch);
        }
    }
}

VImage VCascadedRegressionModelBase::inq_cropped_image(const VRect& rect, const VCascadedRegressionResult&,
                                                       const VImage& image, VTransform2DSim* sim_out) const
{
    const VRect target(crop_size, crop_size);
    const VRect crop_rect = rect.inq_rescale_height_width(rect_scale);
    VTransform2DSim sim;
    if (!finite_rect(crop_rect) || !(crop_rect.width > 0) || !(crop_rect.height > 0) || crop_size == 0 ||
        crop_size > unsigned(max_patch_size) || !sim.compute(crop_rect, target)) {
        VWarn("VCascadedRegressionModelBase::inq_cropped_image -- no crop of a %g x %g rectangle at %u pixels\n",
              crop_rect.width, crop_rect.height, crop_size);
        return VImage();
    }
    VImage crop = resample_image_for_ff(image, crop_rect, int(crop_size), 2.355);
    if (crop.inq_is_empty())
        return crop;
    if (crop.inq_no_layers() == 3)
        crop.rgb_to_gray();
    else if (crop.inq_no_layers() != 1)
        crop = crop.inq_layer(0);
    if (preprocess_flag)
        preprocess_image(&crop);
    if (sim_out)
        *sim_out = sim;
    return crop;
}

std::shared_ptr<const VDimRedBase> VCascadedRegressionModelBase::inq_dim_red(const VCascadedRegressionResult&,
                                                                             unsigned) const
{
    return nullptr;
}

void VCascadedRegressionModelBase::update_face_parameters_from_regression(ResultPtr result, const VArray& update,
                                                                          unsigned) const
{
    if (!result)
        return;
    if (update.inq_no_elements() != 2 * result->features.inq_no_points()) {
        VWarn("VCascadedRegressionModelBase::update_face_parameters_from_regression -- %u values for %u points\n",
              update.inq_no_elements(), result->features.inq_no_points());
        return;
    }
    result->features.add(VPoint2DVec(update));
}

void VCascadedRegressionModelBase::preprocess_image(VImage* crop) const
{
    if (!crop || crop->inq_is_empty())
        return;
    VImage out(crop->inq_no_rows(), crop->inq_no_cols(), crop->inq_no_layers());
    out.set_color_type(crop->inq_color_type());
    VPreProcConvolver::convolve_raw_kernel(*crop, &out, VPreProcConvolver::FILTER_BLUR_3x3, 3, 3);
    *crop = out;
}

bool VCascadedRegressionModelBase::write(VFile* file) const
{
    return file && file->write(int(inq_model_type())) && write_body(file);
}

void VCascadedRegressionModelBase::update_face_params_itr(
    ResultPtr result, unsigned itr, const std::shared_ptr<const VPoseIndexedFeaturesStateBase>& state,
    VArray*) const
{
    if (!result)
        return;
    VArray weights;
    const RegressorList regs = inq_regressors(*result, itr, &weights);
    const auto features = inq_features(*result, itr);
    if (regs.empty() || !regs[0] || !features) {
        VWarn("VCascadedRegressionModelBase::update_face_params_itr -- iteration %u has no regressor or features\n",
              itr);
        return;
    }
    VArray f = features->compute_features(state, result->features, false);
    if (f.inq_is_empty())
        return;
    if (shape_features_flag)
        f.concat_below(result->features.to_xy_vector());
    if (const auto red = inq_dim_red(*result, itr)) {
        f = red->reduce_dim(f);
        if (f.inq_is_empty())
            return;
    }
    const VRegressMultiPredBase& first = *regs[0];
    VArray u = first.predict(f, nullptr);
    if (u.inq_is_empty())
        return;
    if (regs.size() >= 2) {
        if (weights.inq_no_elements() != regs.size()) {
            // Without a weight for each regressor (no shape model to give
            // them) the first regressor answers alone, unweighted.
            if (!weights.inq_is_empty())
                VWarn("VCascadedRegressionModelBase::update_face_params_itr -- %u weights for %u regressors\n",
                      weights.inq_no_elements(), unsigned(regs.size()));
        } else {
            const double* w = weights.inq_data_ptr();
            u = u * w[0];
            for (size_t j = 1; j < regs.size(); ++j) {
                if (!(w[j] > 0.05) || !regs[j])
                    continue;
                const VRegressMultiPredBase& rj = *regs[j];
                const VArray p = rj.predict(f, nullptr);
                if (p.inq_no_elements() != u.inq_no_elements()) {
                    VWarn("VCascadedRegressionModelBase::update_face_params_itr -- regressor %u disagrees in "
                          "length\n",
                          unsigned(j));
                    return;
                }
                u = u + p * w[j];
            }
        }
    }
    update_face_parameters_from_regression(result, u, itr);
}

VCascadedRegressionModelBase::Results VCascadedRegressionModelBase::inq_initial_parameters(const VRect& rect,
                                                                                          int count) const
{
    Results out;
    for (int i = 0; i < count; ++i) {
        VFaceResult face;
        face.rect = rect.inq_perturb_rect(0.07, 0.07, 0.1);
        if (ResultPtr r = init_average_face_points_from_face_detection(face))
            out.push_back(r);
    }
    return out;
}

VTransform2DSim VCascadedRegressionModelBase::update_face_results(Results* results, const VRect& rect,
                                                                  const VImage& image) const
{
    VTransform2DSim sim;
    const ResultPtr& first = results->at(0);
    if (!first)
        return VTransform2DSim();
    const VImage crop = inq_cropped_image(rect, *first, image, &sim);
    if (crop.inq_is_empty() || crop.inq_no_cols() == 0) {
        VWarn("VCascadedRegressionModelBase::update_face_results -- no crop: the points are left\n");
        return VTransform2DSim();
    }
    const VTransform2DSim unit = VTransform2DSim::scale_transform(1.0 / crop.inq_no_cols()) * sim;
    for (ResultPtr& r : *results)
        if (r)
            r->features = unit.apply(r->features);
    update_face_results(results, crop, 999);
    return unit.inq_inverse();
}

VRect VCascadedRegressionModelBase::inq_rect_from_features(const VCascadedRegressionResult& result) const
{
    const VPoint2DVec& p = result.features;
    if (inq_is_sparse() || p.inq_no_points() == inq_no_sparse_points()) {
        if (p.inq_no_points() < 6) {
            VWarn("VCascadedRegressionModelBase::inq_rect_from_features -- %u points, six needed\n",
                  p.inq_no_points());
            return VRect();
        }
        return VFaceRectFromPoints::face_rect_from_points(p[0], p[1], p[2], p[3], p[4], p[5], VPoint2D(), VPoint2D());
    }
    return VFaceRectFromPoints::face_rect_from_points(p, false, false);
}

// --- The sparse ten-point set ---------------------------------------------------------

VArray VCascadedRegressionModelBase::inq_sparse_pointset_mask()
{
    VArray m(kExternalPoints, 1);
    for (unsigned i : kSparseIndices)
        m.inq_data_ptr()[i] = 1.0;
    return m;
}

VPoint2DVec VCascadedRegressionModelBase::convert_sparse_pointset_to_full(const VPoint2DVec& sparse)
{
    VPoint2DVec full(static_cast<int>(kExternalPoints));
    const unsigned n = std::min(sparse.inq_no_points(), inq_no_sparse_points());
    for (unsigned k = 0; k < n; ++k)
        full[kSparseIndices[k]] = sparse[k];
    return full;
}

// --- Lists of the model file ------------------------------------------------------------

bool VCascadedRegressionModelBase::read_dim_red_vec(VFile* file, DimRedList* list)
{
    return read_list<VDimRedPCA>(file, list, kMinDimRedBytes, "read_dim_red_vec",
                                 [](VDimRedPCA* p, VFile* f) { return p->read(*f); });
}

bool VCascadedRegressionModelBase::read_regressor_vec(VFile* file, RegressorList* list)
{
    return read_list<VRegressMultiLinearLeastSquares>(
        file, list, kMinRegressorBytes, "read_regressor_vec",
        [](VRegressMultiLinearLeastSquares* p, VFile* f) { return p->read(f); });
}

bool VCascadedRegressionModelBase::read_features_vec(VFile* file, FeaturesList* list)
{
    return read_list<VPoseIndexedFeaturesSIFT>(file, list, kMinFeaturesBytes, "read_features_vec",
                                               [](VPoseIndexedFeaturesSIFT* p, VFile* f) { return p->read(f); });
}

bool VCascadedRegressionModelBase::write_dim_red_vec(VFile* file, const DimRedList& list)
{
    return write_list<VDimRedPCA>(file, list, [](VDimRedPCA* p, VFile* f) { return p->write(*f); });
}

bool VCascadedRegressionModelBase::write_regressor_vec(VFile* file, const RegressorList& list)
{
    return write_list<VRegressMultiLinearLeastSquares>(
        file, list, [](VRegressMultiLinearLeastSquares* p, VFile* f) { return p->write(f); });
}

bool VCascadedRegressionModelBase::write_features_vec(VFile* file, const FeaturesList& list)
{
    return write_list<VPoseIndexedFeaturesSIFT>(file, list,
                                                [](VPoseIndexedFeaturesSIFT* p, VFile* f) { return p->write(f); });
}

bool VCascadedRegressionModelBase::read_settings(VFile* file)
{
    return file && file->read(&rect_scale) && file->read(&shape_features_flag) && file->read(&crop_size) &&
        file->read(&preprocess_flag);
}

bool VCascadedRegressionModelBase::write_settings(VFile* file) const
{
    return file && file->write(rect_scale) && file->write(shape_features_flag) && file->write(crop_size) &&
        file->write(preprocess_flag);
}

// --- Resampling ----------------------------------------------------------------------------

VImage VCascadedRegressionModelBase::resample_image_for_ff(const VImage& image, const VRect& rect, int size,
                                                           double sigma_div)
{
    if (image.inq_is_empty()) {
        VWarn("VCascadedRegressionModelBase::resample_image_for_ff -- empty image\n");
        return VImage();
    }
    if (size <= 0 || size > max_patch_size) {
        VWarn("VCascadedRegressionModelBase::resample_image_for_ff -- patch size %d out of range\n", size);
        return VImage();
    }
    if (!finite_rect(rect) || !(rect.width > 0) || !(rect.height > 0)) {
        VWarn("VCascadedRegressionModelBase::resample_image_for_ff -- the rectangle has no area\n");
        return VImage();
    }
    if (!std::isfinite(sigma_div) || !(sigma_div > 0)) {
        VWarn("VCascadedRegressionModelBase::resample_image_for_ff -- blur divisor %g is not positive\n", sigma_div);
        return VImage();
    }
    const double f = rect.width / size;
    if (f < 2)
        return warp_onto(VGaussianBlur::blur(image, f / sigma_div), rect, VRect(size, size));

    // Twice the patch's resolution with a margin of two samples on every
    // side, blurred, then every second sample.
    const VRect wide = rect.inq_rescale_height_width((size + 2.0) / size);
    const int m = 2 * size + 4;
    const VImage fine = warp_onto(image, wide, VRect(m, m));
    if (fine.inq_no_rows() != unsigned(m) || fine.inq_no_cols() != unsigned(m))
        return VImage();
    const VImage blurred = VGaussianBlur::blur(fine, 2 / sigma_div);
    const unsigned n = unsigned(size), layers = image.inq_no_layers();
    VImage out(n, n, layers);
    out.set_color_type(image.inq_color_type());
    for (unsigned l = 0; l < layers; ++l)
        for (unsigned j = 0; j < n; ++j)
            for (unsigned k = 0; k < n; ++k)
                out.set(j, k, l, blurred.inq(2 * j + 2, 2 * k + 2, l));
    return out;
}

}  // namespace HLXFaceLib
