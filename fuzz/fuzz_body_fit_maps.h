// Feeds byte-chosen network maps to the body fit: a scripted pose network
// answers with part, polygon, curve, priority and mask maps whose layer
// counts, cell sizes and values (NaN and infinities among them) come from
// the bytes, and the body model estimator fits on them from a byte-chosen
// picture size and face. Every fit gives a model with finite joints or an
// exception; never a crash or a hang. The skeleton positioner trains on
// generated people written to a scratch data folder once. Shared by the
// libFuzzer harness and the regression test over its corpus.
#pragma once

#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/HeatMapNetworkInterface.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "fuzz/fuzz_support.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_body_fit_maps_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;

// Reads bytes in turn, 0 after the end.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// Outputs set before each run, answered for any input size.
class MapsNetwork : public HeatMapNetworkInterface
{
public:
    std::map<std::string, VArray> maps;
    void preprocess_image_and_run(const VArrayF&, const std::vector<std::string>& names) override
    {
        outputs.clear();
        for (const std::string& n : names)
            outputs.push_back(maps[n]);
    }
    VArray inq_output(unsigned index) const override { return index < outputs.size() ? outputs[index] : VArray(); }
    bool inq_has_output(const std::string&) const override { return true; }

private:
    std::vector<VArray> outputs;
};

struct State {
    QTemporaryDir dir;
    MapsNetwork* network = nullptr;
    std::unique_ptr<BodyModelEstimator> estimator;
};

inline State& state()
{
    static State* s = [] {
        State* st = new State;
        fuzz_support::check(st->dir.isValid());
        const std::string folder = st->dir.path().toStdString();
        SyntheticPoseGenerator g(7);
        const std::vector<SyntheticPose> poses = g.generate(300);
        fuzz_support::check(SkeletonPositionerBase::write_training_data(
            VString((folder + "/skeletons.bin").c_str()), SyntheticPoseGenerator::inq_bodies(poses),
            SyntheticPoseGenerator::inq_image_sizes(poses)));
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(folder), true));
        auto net = std::make_unique<MapsNetwork>();
        st->network = net.get();
        st->estimator = std::make_unique<BodyModelEstimator>(
            VString(folder.c_str()), std::make_shared<HeatMapComputer>(std::move(net)), true, 8, 48.0);
        return st;
    }();
    return *s;
}

inline double value_of(uint8_t b)
{
    switch (b % 16) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 1:
        return std::numeric_limits<double>::infinity();
    case 2:
        return -std::numeric_limits<double>::infinity();
    case 3:
        return 1e300;
    default:
        return (static_cast<int>(b) - 128) / 16.0;
    }
}

// A map of byte-chosen layers (from the choices given) and cells near the
// expected ones, filled from the bytes (cycled).
inline VArray map_of(Bytes& in, unsigned rows, unsigned cols, const std::vector<unsigned>& layer_choices)
{
    const unsigned layers = layer_choices[in.next() % layer_choices.size()];
    const int dr = static_cast<int>(in.next() % 5) - 2, dc = static_cast<int>(in.next() % 5) - 2;
    const unsigned r = static_cast<unsigned>(std::max(0, static_cast<int>(rows) + (dr == 2 ? 0 : dr == -2 ? 0 : dr)));
    const unsigned c = static_cast<unsigned>(std::max(0, static_cast<int>(cols) + (dc == 2 ? 0 : dc == -2 ? 0 : dc)));
    VArray a(r, c, layers);
    const size_t start = in.at;
    const unsigned n = a.inq_no_elements();
    for (unsigned i = 0; i < n; ++i) {
        // Peaks: most cells low, some from the bytes.
        const size_t k = start + (i * 7u) % (in.size > start ? in.size - start : 1);
        const uint8_t b = k < in.size ? in.data[k] : 0;
        a.inq_data_ptr()[i] = (b & 0x80) ? value_of(b) : -3.0 + (b & 0x7f) / 20.0;
    }
    in.at = std::min(in.size, in.at + 8);
    return a;
}

}  // namespace fuzz_body_fit_maps_detail

inline void fuzz_body_fit_maps_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_body_fit_maps_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_body_fit_maps_detail;
    if (size < 4 || size > (1u << 14))
        return;
    State& st = state();
    Bytes in{data, size};
    const unsigned rows = 64 + 8u * (in.next() % 24), cols = 64 + 8u * (in.next() % 24);
    const bool with_face = in.next() & 1;
    const unsigned cr = (rows + 7) / 8, cc = (cols + 7) / 8;
    // The whole-picture fit: network image rows + 48 below.
    const unsigned nr = (rows + 8 * 6 + 7) / 8;
    st.network->maps[HeatMapComputer::k_parts_output] = map_of(in, nr, cc, {41, 41, 25, 24, 0});
    st.network->maps[HeatMapComputer::k_polygons_output] = map_of(in, nr, cc, {9, 3});
    st.network->maps[HeatMapComputer::k_curves_output] = map_of(in, nr, cc, {30, 1, 0, 40});
    st.network->maps[HeatMapComputer::k_priority_output] = map_of(in, nr, cc, {9, 9, 8, 0});
    st.network->maps[HeatMapComputer::k_mask_output] = map_of(in, rows, cols, {1});
    (void)cr;
    VImage picture(rows, cols, 3);
    VRect face;
    if (with_face)
        face = VRect(VPoint2D(in.next() % cols, in.next() % rows, true), 8 + in.next() % 60, 8 + in.next() % 60,
                     (in.next() % 64) / 10.0);
    try {
        const std::shared_ptr<BodyModel> m = st.estimator->find_body(picture, in.next() & 1, false, false, face);
        const Skeleton* s = m->inq_skeleton();
        for (unsigned j = 0; j < s->inq_no_vertices(); ++j) {
            const VPoint2D p = s->inq_vertex_position(static_cast<int>(j));
            fuzz_support::check(std::isfinite(p.x) && std::isfinite(p.y));
        }
    } catch (const std::exception&) {
        // A refused map is a result.
    }
}
