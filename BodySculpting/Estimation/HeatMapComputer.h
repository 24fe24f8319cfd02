// HeatMapComputer: feeds one picture to the pose network and keeps the
// output maps its caller enabled, each in its own array of raw scores
// (rows x columns x layers). The body estimator and the head detector share
// one computer; one caller at a time.
//
// Part maps, 41 layers (25 for a network without the quarter points): the
// 16 joints in skeleton order, the belly button, the 8 limb midpoints
// (left/right upper/lower arm, then legs), then two quarter points per limb
// in the same order. Polygon and priority maps: one layer per bone of the
// occlusion list (left upper arm, right upper arm, left lower arm, right
// lower arm, spine, left upper leg, right upper leg, left lower leg, right
// lower leg).
#pragma once

#include "BodySculpting/Estimation/HeatMapNetworkInterface.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>
#include <string>
#include <vector>

namespace BodySculpting {

class HeatMapComputer
{
public:
    static const char* const k_parts_output;
    static const char* const k_polygons_output;
    static const char* const k_priority_output;
    static const char* const k_curves_output;
    static const char* const k_mask_output;

    // Loads the pose network from the graph file (throws as loading does).
    explicit HeatMapComputer(const HLXVisionLib::VString& graph_path);
    // Runs a ready network.
    explicit HeatMapComputer(std::unique_ptr<HeatMapNetworkInterface> network);
    ~HeatMapComputer();

    HeatMapComputer(const HeatMapComputer&) = delete;
    HeatMapComputer& operator=(const HeatMapComputer&) = delete;

    // Keeps the flags (note the order) and a copy of the picture (8 bits,
    // three layers) and runs the network. Arrays of disabled outputs keep
    // what they held; a failed run throws and changes none.
    void compute_heatmaps(const HLXVisionLib::VImage& image, bool curves, bool polygons, bool priority, bool mask,
                          bool parts);
    void run_network();
    void preprocess_image_and_run();
    // Adds the part maps of the mirrored picture, mirrored back, to the part
    // maps (a sum of the two passes).
    void run_network_flipped();
    // A second, mirrored pass after each run; needs the part maps (with them
    // off the pass warns and is skipped).
    void set_flipped_pass(bool on) { flipped_pass = on; }
    bool inq_flipped_pass() const { return flipped_pass; }

    // Left and right layers swapped, every layer mirrored left to right.
    static HLXVisionLib::VArray permute_and_flip_skeleton_heatmaps(const HLXVisionLib::VArray& parts);
    HLXVisionLib::VArray inq_skeleton_heatmaps_flipped() const;

    bool inq_has_output(const std::string& name) const;
    // The network's graphs each run once (HeatMapNetworkInterface::warm_up);
    // the maps are not touched.
    void warm_up();

    const HLXVisionLib::VArray& inq_part_maps() const { return part_maps; }
    const HLXVisionLib::VArray& inq_polygon_maps() const { return polygon_maps; }
    const HLXVisionLib::VArray& inq_priority_maps() const { return priority_maps; }
    const HLXVisionLib::VArray& inq_curve_maps() const { return curve_maps; }
    const HLXVisionLib::VArray& inq_mask_map() const { return mask_map; }
    const HLXVisionLib::VImage& inq_image() const { return image; }

private:
    // The names of the enabled outputs, in the order parts, polygons,
    // curves, priority, mask.
    std::vector<std::string> enabled_output_names() const;

    bool parts = false;
    HLXVisionLib::VArray part_maps;
    bool polygons = false;
    HLXVisionLib::VArray polygon_maps;
    bool priority = false;
    HLXVisionLib::VArray priority_maps;
    bool curves = true;
    HLXVisionLib::VArray curve_maps;
    bool mask = false;
    HLXVisionLib::VArray mask_map;
    HLXVisionLib::VImage image;
    bool flipped_pass = false;
    std::unique_ptr<HeatMapNetworkInterface> network;
};

// Polygon maps of a mirrored picture: layers 0-1, 2-3, 5-6 and 7-8 swapped,
// the spine (4) kept, every layer mirrored left to right.
HLXVisionLib::VArray permute_and_flip_polygons(const HLXVisionLib::VArray& polygons);

}  // namespace BodySculpting
