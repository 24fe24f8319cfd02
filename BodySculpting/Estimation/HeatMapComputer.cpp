/*
 * Subtracts the channel means from a picture, runs a network on it and files the returned arrays
 * under the outputs that were switched on. Outputs are matched by position only, so the list of
 * names and the fetching code must go through the flags in the same order. When the flipped pass
 * is on, each run is followed by a second one on the mirrored picture, whose part maps are
 * mirrored back and added to the first. The flags, the picture and the maps stay in the object
 * between calls, so a later run without arguments works on the same picture and flags.
 */
#include "BodySculpting/Estimation/HeatMapComputer.h"

#include "BodySculpting/Estimation/BodyHeatmapComputer.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <utility>

namespace BodySculpting {

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;

const char* const HeatMapComputer::k_parts_output = "pose/part_pred/block4/BiasAdd";
const char* const HeatMapComputer::k_polygons_output = "pose/polygon_pred/block4/BiasAdd";
const char* const HeatMapComputer::k_priority_output = "pose/priority_pred/block4/BiasAdd";
const char* const HeatMapComputer::k_curves_output = "pose/curve_pred/block4/BiasAdd";
const char* const HeatMapComputer::k_mask_output = "pose/Conv2dmask_pred/BiasAdd";

namespace {

// The picture's channel means the network was trained with.
const double kChannelMeans[3] = {123.68, 116.779, 103.939};

// The array with the listed layer pairs swapped (pairs beyond its layers
// left out), then mirrored left to right.
VArray swap_layers_and_flip(const VArray& maps, const std::vector<std::pair<unsigned, unsigned>>& pairs)
{
    // Works on a copy, so the caller's maps stay as they are. Each layer is one contiguous plane
    // of rows * columns values, which lets two layers be exchanged as whole ranges.
    VArray swapped(maps);
    const size_t plane = size_t(maps.inq_no_rows()) * maps.inq_no_cols();
    for (const auto& p : pairs) {
        if (p.first >= maps.inq_no_layers() || p.second >= maps.inq_no_layers())
            continue;
        std::swap_ranges(swapped.inq_data_ptr() + p.first * plane, swapped.inq_data_ptr() + (p.first + 1) * plane,
                         swapped.inq_data_ptr() + p.second * plane);
    }
    return swapped.inq_flip_x();
}

}  // namespace

HeatMapComputer::HeatMapComputer(const VString& graph_path)
{
    // The session is allocated through the concrete type, as the interface the pointer is then
    // stored under has no such call.
    auto computer = std::make_unique<BodyHeatmapComputer>(graph_path);
    computer->allocate_session();
    network = std::move(computer);
}

HeatMapComputer::HeatMapComputer(std::unique_ptr<HeatMapNetworkInterface> net) : network(std::move(net)) {}

HeatMapComputer::~HeatMapComputer() = default;

void HeatMapComputer::compute_heatmaps(const VImage& picture, bool want_curves, bool want_polygons,
                                       bool want_priority, bool want_mask, bool want_parts)
{
    curves = want_curves;
    polygons = want_polygons;
    priority = want_priority;
    mask = want_mask;
    parts = want_parts;
    image = picture;
    run_network();
}

std::vector<std::string> HeatMapComputer::enabled_output_names() const
{
    // The order here fixes the index of each output in run_network. With only parts and mask on,
    // parts is output 0 and mask is output 1; a new output has to take the same place in both
    // methods.
    std::vector<std::string> names;
    if (parts)
        names.push_back(k_parts_output);
    if (polygons)
        names.push_back(k_polygons_output);
    if (curves)
        names.push_back(k_curves_output);
    if (priority)
        names.push_back(k_priority_output);
    if (mask)
        names.push_back(k_mask_output);
    return names;
}

void HeatMapComputer::preprocess_image_and_run()
{
    if (!network) {
        VWarn("HeatMapComputer::preprocess_image_and_run -- no network\n");
        return;
    }
    // The means are taken from a float copy. The stored picture keeps its own values, so the
    // mirrored pass can start from it without subtracting them twice.
    VArrayF normalised(image);
    const size_t plane = size_t(normalised.inq_no_rows()) * normalised.inq_no_cols();
    for (unsigned l = 0; l < std::min(3u, normalised.inq_no_layers()); ++l) {
        float* p = normalised.inq_data_ptr() + l * plane;
        for (size_t i = 0; i < plane; ++i)
            p[i] = float(p[i] - kChannelMeans[l]);
    }
    network->preprocess_image_and_run(normalised, enabled_output_names());
}

void HeatMapComputer::run_network()
{
    preprocess_image_and_run();
    if (!network)
        return;
    // Fetch every enabled output first, then assign, so that nothing
    // changes unless the whole set is there.
    unsigned index = 0;
    VArray got_parts, got_polygons, got_curves, got_priority, got_mask;
    if (parts)
        got_parts = network->inq_output(index++);
    if (polygons)
        got_polygons = network->inq_output(index++);
    if (curves)
        got_curves = network->inq_output(index++);
    if (priority)
        got_priority = network->inq_output(index++);
    if (mask)
        got_mask = network->inq_output(index++);
    if (parts)
        part_maps = std::move(got_parts);
    if (polygons)
        polygon_maps = std::move(got_polygons);
    if (curves)
        curve_maps = std::move(got_curves);
    if (priority)
        priority_maps = std::move(got_priority);
    if (mask)
        mask_map = std::move(got_mask);
    // Comes after the assignments because the mirrored pass adds to the part maps just stored.
    if (flipped_pass)
        run_network_flipped();
}

void HeatMapComputer::run_network_flipped()
{
    // The mirrored pass reads output 0, which is the part maps only while parts is on, since that
    // name is listed first.
    if (!parts) {
        VWarn("HeatMapComputer::run_network_flipped -- the part maps are off: no mirrored pass\n");
        return;
    }
    // The stored picture is mirrored in place and turned back on both ways out, so that inq_image
    // and later runs see it the right way round even after a throw.
    image.flip_x();
    try {
        preprocess_image_and_run();
    } catch (...) {
        image.flip_x();
        throw;
    }
    image.flip_x();
    // The second run computes every enabled output, but only the part maps are used; the other
    // maps keep the values of the unmirrored pass.
    const VArray mirrored = permute_and_flip_skeleton_heatmaps(network->inq_output(0));
    // The sum below runs over both arrays with one flat index, so their sizes must agree. On a
    // mismatch the part maps stay those of the first pass.
    if (mirrored.inq_no_rows() != part_maps.inq_no_rows() || mirrored.inq_no_cols() != part_maps.inq_no_cols() ||
        mirrored.inq_no_layers() != part_maps.inq_no_layers()) {
        VWarn("HeatMapComputer::run_network_flipped -- the mirrored maps differ in size\n");
        return;
    }
    // A sum and not a mean: scores of 0.5 and 0.75 become 1.25, so thresholds on these maps must
    // allow for two passes.
    double* sum = part_maps.inq_data_ptr();
    const double* add = mirrored.inq_data_ptr();
    for (unsigned i = 0; i < part_maps.inq_no_elements(); ++i)
        sum[i] += add[i];
}

VArray HeatMapComputer::permute_and_flip_skeleton_heatmaps(const VArray& maps)
{
    // Mirroring turns a left limb into a right one, so the layers trade places as well as their
    // pixels. Layers 0, 1, 2, 9 and 16 are in no pair and are only mirrored.
    std::vector<std::pair<unsigned, unsigned>> pairs = {{3, 6},   {4, 7},   {5, 8},   {10, 13}, {11, 14},
                                                        {12, 15}, {17, 19}, {18, 20}, {21, 23}, {22, 24}};
    // The quarter points only exist in 41-layer maps.
    if (maps.inq_no_layers() >= 41)
        pairs.insert(pairs.end(), {{25, 29}, {26, 30}, {27, 31}, {28, 32}, {33, 37}, {34, 38}, {35, 39}, {36, 40}});
    return swap_layers_and_flip(maps, pairs);
}

VArray HeatMapComputer::inq_skeleton_heatmaps_flipped() const
{
    // Mirrors the maps already held, without another network run; the stored maps do not change.
    return permute_and_flip_skeleton_heatmaps(part_maps);
}

bool HeatMapComputer::inq_has_output(const std::string& name) const
{
    return network && network->inq_has_output(name);
}

void HeatMapComputer::warm_up()
{
    if (network)
        network->warm_up();
}

VArray permute_and_flip_polygons(const VArray& polygons)
{
    return swap_layers_and_flip(polygons, {{0, 1}, {2, 3}, {5, 6}, {7, 8}});
}

}  // namespace BodySculpting
