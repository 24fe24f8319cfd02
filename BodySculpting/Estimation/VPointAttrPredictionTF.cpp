/*
 * Finds face points and attributes by cutting a square patch around a face rectangle and running a
 * network on it. The constructors only fix the graph path, scale, patch size and layer names, so
 * init() has to allocate the session before a patch can be run. init_points() checks the geometry,
 * resamples the patch and hands it to inference(), which normalises the pixels, runs the session
 * and unpacks the outputs by their position in output_layers. The points and variances then go
 * back through the inverse of the patch transform. Unusable input gives the zero result, while a
 * failed run throws.
 */
#include "BodySculpting/Estimation/VPointAttrPredictionTF.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelBase.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace BodySculpting {

using HLXFaceLib::VFeaturesResultBase;
using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VTransform2DSim;

namespace {

// These serve both as graph output names and as keys of result.attributes, so a changed spelling
// affects the run and the readers of the result.
const std::vector<std::string> kAttributeNames = {"pred_ethnicity", "pred_glasses", "pred_mouth_open",
                                                  "pred_hat",       "pred_fringe",  "pred_sex"};

// A failed run: the line the runs print, then the error.
[[noreturn]] void fail_run(const std::string& message)
{
    // Flushed so that the line is out of the buffer before the exception leaves, even if nothing
    // catches it and the process ends.
    std::printf("Not okay!\n");
    std::fflush(stdout);
    throw std::runtime_error(message);
}

bool finite_rect(const VRect& r)
{
    return std::isfinite(r.width) && std::isfinite(r.height) && std::isfinite(r.angle) &&
        std::isfinite(r.center.x) && std::isfinite(r.center.y);
}

}  // namespace

VPointAttrPredictionTF::VPointAttrPredictionTF(const VString& graph_path, double scale, unsigned size)
    : VTensorflowModelBase(graph_path), rect_scale(scale), input_size(size)
{
    set_layernames();
}

// The file name function is static, so it can be called here while the base is still being built.
VPointAttrPredictionTF::VPointAttrPredictionTF(const VString& model_folder, bool tracking)
    : VTensorflowModelBase(inq_model_filename(model_folder, tracking)),
      rect_scale(installed_rect_scale),
      input_size(tracking ? tracking_input_size : landmark_input_size)
{
    set_layernames();
}

VPointAttrPredictionTF::~VPointAttrPredictionTF() = default;

VString VPointAttrPredictionTF::inq_model_filename(const VString& model_folder, bool tracking)
{
    ZFileLocation location(model_folder.to_q_string(), true);
    // Applies only when root and directory are both empty; a folder with either one keeps its own
    // path.
    if (location.inq_root().inq_nchars() == 0 && location.inq_directory().inq_nchars() == 0)
        location.set_directory(ZUString(L"/"));
    location.append_directory(ZUString(tracking ? L"track" : L"cr"));
    location.set_filename(ZUString(tracking ? L"tf_track.zsd" : L"ff.zsd"));
    return VString(location.inq_path());
}

const std::vector<std::string>& VPointAttrPredictionTF::inq_attribute_names()
{
    return kAttributeNames;
}

void VPointAttrPredictionTF::set_layernames()
{
    // The order is a contract with inference(), which reads outputs 0, 1 and 2 as points,
    // variances and occlusions and takes the rest as attributes. The assignment replaces the list,
    // so a second call still leaves nine names.
    input_layer = "ip_image";
    output_layers = {"pred_pts", "pred_var", "pred_occs"};
    output_layers.insert(output_layers.end(), kAttributeNames.begin(), kAttributeNames.end());
}

void VPointAttrPredictionTF::init()
{
    allocate_session();
}

VFeaturesResultBase VPointAttrPredictionTF::zero_result()
{
    VFeaturesResultBase r;
    r.features = VPoint2DVec(int(no_points));
    return r;
}

VFeaturesResultBase VPointAttrPredictionTF::inference(const VImage& patch) const
{
    // Checked before the patch, so a missing session throws even when the patch is empty.
    check_session();
    const unsigned layers = patch.inq_no_layers();
    if (patch.inq_is_empty() || (layers != 1 && layers != 3)) {
        VWarn("VPointAttrPredictionTF::inference -- the patch must hold one or three layers of pixels\n");
        return zero_result();
    }
    // -1 .. 1 from the bytes, grey repeated into three layers.
    VArrayF values(layers == 1 ? patch.inq_gray_to_rgb() : patch);
    float* v = values.inq_data_ptr();
    // Byte 0 becomes -1, 51 becomes -0.6 and 255 becomes 1.
    for (unsigned i = 0; i < values.inq_no_elements(); ++i)
        v[i] = v[i] / 127.5f - 1.0f;

    std::vector<NetworkTensor> outputs;
    const NetworkStatus status =
        session->run({{input_layer, s_varrayf_to_tensor_3d(values)}}, output_layers, {}, &outputs);
    if (!status.ok())
        fail_run(status.error_message());
    // The fixed indices below rely on this count, even after a run that reported success.
    if (outputs.size() != output_layers.size())
        fail_run("VPointAttrPredictionTF::inference -- the network gave " + std::to_string(outputs.size()) +
                 " of its " + std::to_string(output_layers.size()) + " outputs");

    const VArrayF points = s_tensor_to_varrayf(outputs[0]);
    // A shape the conversion does not take arrives here as an empty array, so it ends in this
    // error instead of a read past the end.
    if (points.inq_no_elements() < 2 * no_points)
        fail_run("VPointAttrPredictionTF::inference -- the output \"" + output_layers[0] + "\" holds " +
                 std::to_string(points.inq_no_elements()) + " values, " + std::to_string(2 * no_points) +
                 " needed");

    VFeaturesResultBase result;
    std::vector<VPoint2D> features;
    features.reserve(no_points);
    const float* p = points.inq_data_ptr();
    // x and y alternate: point i is at 2i and 2i + 1. With an input size of 80, the pair (0.25,
    // 0.5) becomes patch pixel (20, 40).
    for (unsigned i = 0; i < no_points; ++i)
        features.emplace_back(double(p[2 * i]) * input_size, double(p[2 * i + 1]) * input_size);
    result.features = VPoint2DVec(std::move(features));
    result.variances = VArray(s_tensor_to_varrayf(outputs[1]));
    result.occlusions = VArray(s_tensor_to_varrayf(outputs[2]));
    for (size_t i = 3; i < outputs.size(); ++i)
        result.attributes[output_layers[i]] = s_tensor_to_varray(outputs[i]);
    return result;
}

VFeaturesResultBase VPointAttrPredictionTF::init_points(const VImage& image, const VRect& rect) const
{
    const VRect face = rect.inq_rescale_height_width(rect_scale);
    // The negated comparisons also reject NaN sides; finite_rect adds infinite sides and a centre
    // or angle that is not finite.
    if (input_size == 0 || !finite_rect(face) || !(face.width >= 0.5) || !(face.height >= 0.5)) {
        VWarn("VPointAttrPredictionTF::init_points -- the face patch rounds to no pixels\n");
        return zero_result();
    }
    if (image.inq_is_empty() || !face.inq_intersects(VRect(image))) {
        VWarn("VPointAttrPredictionTF::init_points -- the face rectangle misses the image\n");
        return zero_result();
    }
    const VRect square(input_size, input_size);
    // Built from the same rectangle and side length as the resampling below. The two must stay in
    // step, or the inverse would put the points in the wrong place.
    const VTransform2DSim to_patch(face, square);
    const VImage patch =
        HLXFaceLib::VCascadedRegressionModelBase::resample_image_for_ff(image, face, int(input_size), patch_sigma_div);
    if (patch.inq_is_empty())
        return zero_result();

    VFeaturesResultBase result = inference(patch);
    const VTransform2DSim to_image = to_patch.inq_inverse();
    result.features = to_image.apply(result.features);
    // Log variances of coordinates relative to the patch side, to
    // variances in squared image pixels: times k^2, k image pixels per
    // patch side.
    const double two_log_k = 2.0 * std::log(input_size * to_image.scale);
    // For a face 160 pixels wide and an input size of 80 the scale back is 2 and k is 160. A
    // relative variance of 0.0001 then becomes 0.0001 * 25600 = 2.56 squared pixels.
    double* var = result.variances.inq_data_ptr();
    for (unsigned i = 0; i < result.variances.inq_no_elements(); ++i)
        var[i] = std::exp(var[i] + two_log_k);
    return result;
}

}  // namespace BodySculpting
