// The warp fixer's tests on the whole application controller: a project on
// a plain picture with one standing person, so the image warper and its
// constraint manager interface exist.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

namespace warpfixertest {

// The standing person moved right by dx and scaled by s, its curves fully
// visible and its bones valid, added to the project with warped models.
inline void add_marked_up_person(BodySculpting::BodyModelProject* project, double dx, double s)
{
    auto person = bodytest::standing_model_at(dx, s);
    for (BodySculpting::BodyCurve* c : person->inq_curves())
        c->reset_visibility_partition();
    for (unsigned int e = 0; e < person->inq_skeleton()->inq_no_edges(); ++e)
        person->inq_skeleton()->inq_edge(e)->valid = true;
    ASSERT_TRUE(project->add_new_body(person.get()));
    project->initialise_warped_body_models(false);
}

inline void open_person_picture(modetest::MainFixture& f)
{
    cv::Mat picture(500, 400, CV_8UC3, cv::Scalar(90, 120, 150));
    auto project = std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(picture, false));
    add_marked_up_person(project.get(), 0.0, 0.6);
    f.main->inq_session()->set_project(std::move(project));
}

}  // namespace warpfixertest
