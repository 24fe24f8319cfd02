// Feeds arbitrary bytes to BodyModel::read as a single-model file, read
// over a model that already holds the standing person with the curve
// table's sets under the unit prior. A refused file leaves that model
// byte for byte as it was (its stream form and curve statistics); an
// accepted one has the standard skeleton and the table's five sets, and
// the model written again with BodyModelWrite reads back. Shared by the
// libFuzzer harness and the regression test over its corpus; any
// inconsistency aborts.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelWrite.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_single_model_file_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;
using fuzz_support::check;

inline ZData state_of(const BodyModel& m)
{
    ZData data;
    ZWMemory out(&data);
    m.write_to_stream(out);
    m.write_curve_stats_to_stream(out);
    return data;
}

inline bool same(const ZData& a, const ZData& b)
{
    return a.inq_nbytes() == b.inq_nbytes() &&
           (a.inq_nbytes() == 0 || std::memcmp(a.inq_data(), b.inq_data(), static_cast<size_t>(a.inq_nbytes())) == 0);
}

// A standing person, 530 pixels tall, with the table's sets laid out under
// the unit prior and a belly button.
inline std::unique_ptr<BodyModel> standing_person()
{
    // Forehead, chin, chest, the left arm, the right arm, pelvis, the left
    // leg, the right leg.
    const double pts[16][2] = {{200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370},
                               {150, 205}, {135, 290}, {125, 370}, {200, 380}, {232, 390}, {238, 510},
                               {242, 630}, {168, 390}, {162, 510}, {158, 630}};
    std::vector<VPoint2D> p;
    for (const auto& q : pts)
        p.push_back(VPoint2D(q[0], q[1]));
    auto m = std::make_unique<BodyModel>(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)), nullptr);
    check(m->init_curve_sets());
    m->compute_curve_stats();
    m->update_curve_sets();
    m->set_belly_button(VPoint2D(200, 330), true);
    return m;
}

inline bool keeps_layout(const BodyModel& m)
{
    if (!BodyModel::inq_is_standard_skeleton(*m.inq_skeleton()) || m.inq_no_curve_sets() != 5)
        return false;
    for (const BodyCurve* c : m.inq_curves())
        if (c->inq_bone() == nullptr || c->inq_bone() != m.inq_skeleton()->inq_edge(c->params.bone_name))
            return false;
    return m.inq_face() != nullptr && m.inq_face()->inq_owner() == &m;
}

}  // namespace fuzz_single_model_file_detail

inline void fuzz_single_model_file_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// path: a scratch file the input is written to; path + ".again" takes the
// model written back.
inline void fuzz_single_model_file_one(const uint8_t* data, size_t size, const std::string& path)
{
    using namespace fuzz_single_model_file_detail;
    if (size > (1u << 20))
        return;
    fuzz_support::write_file(path, data, size);
    static const std::unique_ptr<BodyModel> person = standing_person();
    BodyModel m(*person);
    const ZData before = state_of(m);
    const ZFileLocation location(QString::fromStdString(path), false);
    if (!m.read(location)) {
        check(same(state_of(m), before));
        check(keeps_layout(m));
        return;
    }
    check(keeps_layout(m));
    BodyModel copy(m);
    check(keeps_layout(copy));
    const ZFileLocation again(QString::fromStdString(path + ".again"), false);
    check(BodyModelWrite(&m).write(again));
    BodyModel back(nullptr);
    check(back.read(again));
    check(keeps_layout(back));
    ZFile::delete_file(again);
}
