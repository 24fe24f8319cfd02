// Test support of the body fit: a scripted pose network that answers with
// maps drawn for the picture it is given, people drawn into part maps by the
// heat-map renderer, and the build's data folder as the application's (the
// skeleton positioner and the curve statistics train from it).
#pragma once

#include "BodySculpting/Estimation/HeatMapNetworkInterface.h"
#include "BodySculpting/Estimation/PersonPose.h"
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/TestSupport.h"

#include <QString>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bodyfit {

// The build's data folder is the application's while the object lives.
class BuiltDataFolder
{
public:
    BuiltDataFolder() : saved(ZDataPath::inq_app_folder_path())
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
    }
    ~BuiltDataFolder() { ZDataPath::set_app_folder_path(saved); }
    BuiltDataFolder(const BuiltDataFolder&) = delete;
    BuiltDataFolder& operator=(const BuiltDataFolder&) = delete;

private:
    ZFileLocation saved;
};

// A pose network whose outputs are drawn by functions of the input's rows
// and columns (pixels); a name without a function is an output it does not
// have. Every run and every warm-up is recorded.
class ScriptedNetwork : public BodySculpting::HeatMapNetworkInterface
{
public:
    using Drawer = std::function<HLXVisionLib::VArray(unsigned rows, unsigned cols)>;

    std::map<std::string, Drawer> drawers;
    std::vector<std::vector<std::string>> runs;
    std::vector<unsigned> run_rows, run_cols;
    HLXVisionLib::VArrayF last_input;

    void preprocess_image_and_run(const HLXVisionLib::VArrayF& image,
                                  const std::vector<std::string>& output_names) override
    {
        std::vector<HLXVisionLib::VArray> next;
        for (const std::string& name : output_names) {
            auto it = drawers.find(name);
            if (it == drawers.end())
                throw std::runtime_error("scripted network has no output " + name);
            next.push_back(it->second(image.inq_no_rows(), image.inq_no_cols()));
        }
        outputs = next;
        runs.push_back(output_names);
        run_rows.push_back(image.inq_no_rows());
        run_cols.push_back(image.inq_no_cols());
        last_input = image;
    }
    HLXVisionLib::VArray inq_output(unsigned index) const override
    {
        return index < outputs.size() ? outputs[index] : HLXVisionLib::VArray();
    }
    bool inq_has_output(const std::string& name) const override { return drawers.count(name) > 0; }
    void warm_up() override { ++warm_ups; }
    int warm_ups = 0;

private:
    std::vector<HLXVisionLib::VArray> outputs;
};

// A standing person facing the camera, arms hanging a little apart, feet apart:
// joints in network pixels, forehead at `forehead`, the face `face` pixels
// from forehead to chin.
inline BodySculpting::PersonPose standing_person(const HLXVisionLib::VPoint2D& forehead, double face = 48.0,
                                                 double confidence = 1.0)
{
    // Face lengths from the forehead (x right, y down).
    // Facing the camera: the person's left on the picture's right.
    static const double xy[16][2] = {{0, 0},        {0, 1},        {0, 1.45},    {0.95, 1.55}, {1.25, 2.85},
                                     {1.4, 4.0},    {-0.95, 1.55}, {-1.25, 2.85}, {-1.4, 4.0}, {0, 3.85},
                                     {0.55, 3.9},   {0.65, 5.5},   {0.7, 7.1},    {-0.55, 3.9}, {-0.65, 5.5},
                                     {-0.7, 7.1}};
    BodySculpting::PersonPose p;
    for (int j = 0; j < 16; ++j) {
        p.joints[size_t(j)] = HLXVisionLib::VPoint2D(forehead.x + face * xy[j][0], forehead.y + face * xy[j][1], true);
        p.confidence[size_t(j)] = confidence;
    }
    p.score = confidence;
    return p;
}

// The face rectangle of a person: forehead at its top edge's centre, chin at
// its bottom edge's centre, as wide as it is high.
inline HLXVisionLib::VRect face_rect_of(const BodySculpting::PersonPose& p)
{
    HLXVisionLib::VRect r;
    const HLXVisionLib::VPoint2D f = p.joints[0], c = p.joints[1];
    r.set_by_top_bottom_centers(f, c, f.inq_dist(c));
    return r;
}

// Part maps of the people for a rows x cols input.
inline ScriptedNetwork::Drawer parts_of(const std::vector<BodySculpting::PersonPose>& people)
{
    return [people](unsigned rows, unsigned cols) {
        return BodySculpting::PoseHeatmapRenderer::s_render_parts(people, cols, rows);
    };
}

// A map of `layers` layers of one cell per 8 x 8 pixels filled with v.
inline ScriptedNetwork::Drawer constant_maps(unsigned layers, double v)
{
    return [layers, v](unsigned rows, unsigned cols) {
        HLXVisionLib::VArray a((rows + 7) / 8, (cols + 7) / 8, layers);
        a += v;
        return a;
    };
}

}  // namespace bodyfit
