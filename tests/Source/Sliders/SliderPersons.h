// Persons for the slider tests: the body-model test support's people with
// every curve visible along its whole length.
#pragma once

#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <memory>

namespace slidertest {

inline std::unique_ptr<BodySculpting::BodyModel> visible(std::unique_ptr<BodySculpting::BodyModel> m)
{
    for (BodySculpting::BodyCurve* c : m->inq_curves())
        c->reset_visibility_partition();
    return m;
}

}  // namespace slidertest
