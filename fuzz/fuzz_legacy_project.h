// Feeds arbitrary bytes to the body project's older project files: the first
// byte picks the XML form (even) or the binary form (odd) and whether the
// curves come from their splines (bit 1), the rest is the file, written to
// a temporary file of the right extension beside the given path. The
// project read into holds one person (original and warped) and a bone order
// beforehand; a refused file leaves exactly those, an accepted one holds
// persons each of the standard skeleton and the curve table's five sets, an
// order without repeats, and saves and reads back in the same form with the
// same counts. Shared by the libFuzzer harness and the regression test over
// its corpus; any inconsistency aborts.
#pragma once

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Image/VImage.h"
#include "fuzz/fuzz_body_model.h"
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <string>
#include <vector>

namespace fuzz_legacy_project_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;
using fuzz_support::check;

struct Target {
    Target() : project(VImage())
    {
        std::vector<VPoint2D> points;
        for (int j = 0; j < 16; ++j)
            points.push_back(VPoint2D(100.0 + 7 * j, 50.0 + 31 * j));
        BodyModel person(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(points)), nullptr);
        check(person.init_curve_sets());
        check(project.add_new_body(&person));
        project.initialise_warped_body_models(true);
        first = project.inq_body_model(0);
        warped = project.inq_warped_body_model(0);
        order = project.inq_bone_priorities()->inq_order().inq_order();
    }
    void refused() const
    {
        check(project.inq_no_body_models() == 1 && project.inq_body_model(0) == first);
        check(project.inq_no_warped_body_models() == 1 && project.inq_warped_body_model(0) == warped);
        check(project.inq_bone_priorities()->inq_order().inq_order() == order);
        check(project.inq_image_status() == 1);
    }
    BodyModelProject project;
    BodyModel* first = nullptr;
    BodyModel* warped = nullptr;
    std::vector<int> order;
};

inline void accepted(BodyModelProject& p)
{
    for (BodyModels* list : {p.inq_body_models(), p.inq_warped_body_models()}) {
        check(list->inq_project() == &p);
        for (unsigned int i = 0; i < list->inq_no_body_models(); ++i) {
            check(list->inq_body_model(i)->inq_project() == &p);
            fuzz_body_model_detail::keeps_layout(*list->inq_body_model(i));
        }
    }
    check(BodyModelsBonePriorities::inq_is_valid_order(p.inq_bone_priorities()->inq_order()));
    for (unsigned int i = 0; i < p.inq_no_body_models(); ++i)
        p.inq_bone_priorities()->inq(static_cast<int>(i));
}

inline void one_form(const uint8_t* data, size_t size, const std::string& base, bool xml, bool from_splines)
{
    const std::string path = base + (xml ? ".xml" : ".bin");
    fuzz_support::write_file(path, data, size);
    Target t;
    const bool ok = t.project.load_binary_xml_old(VString(path.c_str()), false, from_splines);
    std::remove(path.c_str());
    if (!ok) {
        t.refused();
        return;
    }
    check(t.project.inq_image_status() == 0);
    accepted(t.project);
    const unsigned int persons = t.project.inq_no_body_models();
    const unsigned int warped = t.project.inq_no_warped_body_models();
    const std::string again = base + "-again" + (xml ? ".xml" : ".bin");
    check(t.project.save_binary_xml_old(VString(again.c_str())));
    Target back;
    check(back.project.load_binary_xml_old(VString(again.c_str()), false, true));
    std::remove(again.c_str());
    check(back.project.inq_no_body_models() == persons);
    check(back.project.inq_no_warped_body_models() == warped);
    accepted(back.project);
}

}  // namespace fuzz_legacy_project_detail

inline void fuzz_legacy_project_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// base: a path without extension in a scratch folder.
inline void fuzz_legacy_project_one(const uint8_t* data, size_t size, const std::string& base)
{
    if (size < 1 || size > (1u << 20))
        return;
    fuzz_legacy_project_detail::one_form(data + 1, size - 1, base, (data[0] & 1) == 0, (data[0] & 2) != 0);
}
