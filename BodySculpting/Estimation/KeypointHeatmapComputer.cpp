/*
 * Stands in for a heat-map network by finding people in the picture and drawing their joints and
 * mask as maps. A run checks the requested names and the picture size, restores the 8-bit picture,
 * obtains the people from the estimator or from a list handed in beforehand, and renders one array
 * per requested name. Results replace the previous ones only at the end, so a run that throws
 * leaves the earlier outputs readable.
 */
#include "BodySculpting/Estimation/KeypointHeatmapComputer.h"

#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace BodySculpting {

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;

namespace {

// The means the heat-map computer takes from the red, green and blue layers.
const double channel_means[3] = {123.68, 116.779, 103.939};

// The largest picture side taken (the heat-map computer's inputs are at most
// 640 pixels on a side).
constexpr unsigned max_side = 1u << 14;

[[noreturn]] void fail(const std::string& what)
{
    VWarn("%s\n", what.c_str());
    throw std::runtime_error(what);
}

}  // namespace

KeypointHeatmapComputer::KeypointHeatmapComputer(const VString& data_folder)
    : estimator(std::make_unique<PersonPoseEstimator>(PoseNetworkFiles::s_folder(data_folder)))
{
    // The face mesh is optional: when it is not installed or does not load, the estimator simply
    // goes without it and construction continues.
    if (HLXFaceLib::FaceMeshEstimator::s_inq_installed(data_folder)) {
        auto mesh = std::make_shared<HLXFaceLib::FaceMeshEstimator>(data_folder);
        if (mesh->load())
            estimator->set_face_mesh(std::move(mesh));
    }
}

KeypointHeatmapComputer::~KeypointHeatmapComputer() = default;

bool KeypointHeatmapComputer::inq_installed(const VString& data_folder)
{
    return PersonPoseEstimator::inq_installed(PoseNetworkFiles::s_folder(data_folder));
}

bool KeypointHeatmapComputer::inq_has_output(const std::string& name) const
{
    return name == HeatMapComputer::k_parts_output || name == HeatMapComputer::k_mask_output;
}

void KeypointHeatmapComputer::preprocess_image_and_run(const VArrayF& image,
                                                       const std::vector<std::string>& output_names)
{
    // All names are checked before any network runs, so one unknown name refuses the whole
    // request.
    bool want_parts = false, want_mask = false;
    for (const std::string& name : output_names) {
        if (name == HeatMapComputer::k_parts_output)
            want_parts = true;
        else if (name == HeatMapComputer::k_mask_output)
            want_mask = true;
        else
            fail("KeypointHeatmapComputer::preprocess_image_and_run -- the keypoint networks have no output \"" +
                 name + "\"");
    }
    const unsigned rows = image.inq_no_rows(), cols = image.inq_no_cols();
    if (image.inq_no_layers() != 3 || rows == 0 || cols == 0 || rows > max_side || cols > max_side)
        fail("KeypointHeatmapComputer::preprocess_image_and_run -- the picture is not three layers of " +
             std::to_string(cols) + " x " + std::to_string(rows) + " pixels the networks take");

    std::vector<VArray> results;
    std::vector<PersonPose> found;
    // An empty list of names runs nothing and leaves no outputs, while the people of the earlier
    // run are kept.
    if (want_parts || want_mask) {
        VImage picture(rows, cols, 3);
        const size_t plane = size_t(rows) * cols;
        for (unsigned l = 0; l < 3; ++l) {
            const float* in = image.inq_data_ptr() + l * plane;
            unsigned char* out = picture.inq_data_ptr() + l * plane;
            for (size_t i = 0; i < plane; ++i) {
                // Undoes the mean subtraction: a red value of 200 arrives as 76.32 and returns as
                // 200. Rounding matters because the cast cuts off decimals, and float error could
                // otherwise give 199. Values outside 0 to 255 are clamped, and those that are not
                // finite become 0.
                const double v = std::round(double(in[i]) + channel_means[l]);
                out[i] = static_cast<unsigned char>(std::isfinite(v) ? std::min(255.0, std::max(0.0, v)) : 0.0);
            }
        }
        VArrayF probability;
        // Given people count only when part maps are asked for; a run for the mask alone leaves
        // them waiting.
        const bool given = want_parts && has_given;
        if ((!given || want_mask) &&
            !estimator->estimate(picture, want_parts && !given, want_mask ? &probability : nullptr, &found))
            fail("KeypointHeatmapComputer::preprocess_image_and_run -- the people could not be found");
        // Replaces whatever the estimator left in found when it ran for the mask. The list is used
        // up only after that call has succeeded, so a failed run keeps it for the next. With the
        // heat-map computer's flipped pass on, the first run takes the list and the mirrored run
        // searches its picture itself.
        if (given) {
            found = std::move(given_people);
            given_people.clear();
            has_given = false;
        }
        const VArray parts = want_parts ? PoseHeatmapRenderer::s_render_parts(found, cols, rows) : VArray();
        const VArray mask = want_mask ? PoseHeatmapRenderer::s_render_mask(probability) : VArray();
        // One entry per requested name, in request order, so that inq_output's index matches the
        // caller's list.
        for (const std::string& name : output_names)
            results.push_back(name == HeatMapComputer::k_parts_output ? parts : mask);
    }
    outputs = std::move(results);
    if (want_parts)
        people = std::move(found);
}

void KeypointHeatmapComputer::set_given_people(std::vector<PersonPose> given)
{
    // The flag is kept apart from the list because an empty list is a valid answer: the next part
    // maps are then drawn with nobody in them, and the networks are not asked to look for people.
    given_people = std::move(given);
    has_given = true;
}

void KeypointHeatmapComputer::clear_given_people()
{
    given_people.clear();
    has_given = false;
}

void KeypointHeatmapComputer::warm_up()
{
    estimator->warm_up();
}

VArray KeypointHeatmapComputer::inq_output(unsigned index) const
{
    return index < outputs.size() ? outputs[index] : VArray();
}

}  // namespace BodySculpting
