// Feeds arbitrary bytes to the body objects of the project stream: read by
// BodyModelProjectStreamRead into a fresh project, and loaded by
// BodyModelProject::load as a ".kyw" file over a project that already holds
// a person. Whatever the reader's result, every person read belongs to the
// project, has the standard skeleton and the curve table's five sets (or
// none) with every curve on a bone of its own skeleton, the image status is
// one of the loader's codes, and an original file taken from the stream
// lies in the temporary folder under a "KYB-" name, which is gone again
// when the projects are. A load that fails leaves the project it was
// loading into as it was. Shared by the libFuzzer harness and the
// regression test over its corpus; any inconsistency aborts.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/BodyModelProjectStreamRead.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "fuzz/fuzz_support.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_body_project_stream_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;
using fuzz_support::check;

inline void check_persons(const BodyModelProject& p, const BodyModels* list)
{
    check(list != nullptr);
    for (unsigned int i = 0; i < list->inq_no_body_models(); ++i) {
        const BodyModel* m = list->inq_body_model(i);
        check(m != nullptr && m->inq_project() == &p);
        check(m->inq_face() != nullptr);
        check(m->inq_no_curve_sets() == 0 || m->inq_no_curve_sets() == 5);
        check(m->inq_no_curve_sets() == 0 || BodyModel::inq_is_standard_skeleton(*m->inq_skeleton()));
        for (const BodyCurve* c : m->inq_curves())
            check(c->inq_bone() != nullptr && c->inq_bone() == m->inq_skeleton()->inq_edge(c->params.bone_name));
    }
}

inline void check_project(const BodyModelProject& p, const QString& temp_folder)
{
    check_persons(p, p.inq_body_models());
    check_persons(p, p.inq_warped_body_models());
    check(p.inq_image_status() <= 6);
    const QString name = p.inq_image_data()->inq_original_file_name().to_q_string();
    if (!name.isEmpty() && name.contains("KYB-"))
        check(name.startsWith(temp_folder + "/KYB-") && !name.mid(temp_folder.size() + 1).contains('/'));
    // The persons' share of the bone order can be asked for.
    for (unsigned int i = 0; i < p.inq_no_body_models(); ++i)
        p.inq_body_model(i)->inq_bone_priorities();
}

inline QStringList temporary_files(const QString& folder)
{
    return QDir(folder).entryList(QStringList{"KYB-*"}, QDir::Files);
}

// A person from the standard skeleton of a standing pose, with the table's
// sets under the unit prior.
inline BodyModel* standing_person()
{
    const double pts[16][2] = {{200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370},
                               {150, 205}, {135, 290}, {125, 370}, {200, 380}, {232, 390}, {238, 510},
                               {242, 630}, {168, 390}, {162, 510}, {158, 630}};
    std::vector<VPoint2D> v;
    for (const auto& q : pts)
        v.push_back(VPoint2D(q[0], q[1]));
    BodyModel* m = new BodyModel(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(v)), nullptr);
    check(m->init_curve_sets());
    m->compute_curve_stats();
    m->update_curve_sets();
    return m;
}

}  // namespace fuzz_body_project_stream_detail

inline void fuzz_body_project_stream_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// path: a scratch file ending in ".kyw"; temp_folder: the folder that
// QDir::tempPath() names (TMPDIR), which holds no "KYB-" files before.
inline void fuzz_body_project_stream_one(const uint8_t* data, size_t size, const std::string& path,
                                         const QString& temp_folder)
{
    using namespace fuzz_body_project_stream_detail;
    if (size > (1u << 20))
        return;
    {
        BodyModelProject p{VImage()};
        const ZData bytes(data, static_cast<int>(size));
        ZRMemory in(bytes);
        BodyModelProjectStreamRead reader(&p);
        const int result = reader.read_stream(&in, true);
        check(result >= 0 && result <= 8);
        check_project(p, temp_folder);
        if (result == 0) {
            BodyModelProject copy(p);
            check_project(copy, temp_folder);
        }
    }
    check(temporary_files(temp_folder).isEmpty());

    fuzz_support::write_file(path, data, size);
    {
        static const std::unique_ptr<BodyModel> person(standing_person());
        BodyModelProject p{VImage()};
        check(p.add_new_body(person.get()));
        p.initialise_warped_body_models(true);
        const unsigned int status = p.inq_image_status();
        const bool loaded = p.load(VString(QString::fromStdString(path)));
        check_project(p, temp_folder);
        if (!loaded) {
            check(p.inq_no_body_models() == 1 && p.inq_no_warped_body_models() == 1);
            check(p.inq_image_status() == status && !p.inq_image_data()->inq_original_image_exists());
            check(p.inq_bone_priorities()->inq_order().inq_no_items() == 15);
        }
    }
    check(temporary_files(temp_folder).isEmpty());
}
