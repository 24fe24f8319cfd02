// Fixtures of the curve markup tests: a controller whose project holds one
// person laid out under the curve table's prior, on the standing skeleton
// or on a synthetic pose, and a Boost.Geometry view of contours.
#pragma once

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "Source/Session/KYBodySession.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <memory>

namespace curvetest {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint>;
using BgRing = bg::model::ring<BgPoint>;

// The contour as a closed polygon, its orientation corrected.
inline BgPolygon to_polygon(const HLXVisionLib::VContour& c)
{
    BgPolygon poly;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        bg::append(poly.outer(), BgPoint(c.inq_point(i).x, c.inq_point(i).y));
    if (c.inq_no_points() > 0)
        bg::append(poly.outer(), BgPoint(c.inq_point(0).x, c.inq_point(0).y));
    bg::correct(poly);
    return poly;
}

// A controller with a w x h picture holding one person on the skeleton,
// the application's data (the skeleton positioner) installed.
struct Body
{
    sessiontest::DataFolder data{HLXVisionLib::VString(kytest::data_dir())};
    modetest::MainFixture f;

    // Without curves the person has no curve sets at all.
    explicit Body(const BodySculpting::Skeleton& skeleton, int w = 400, int h = 700, bool with_curves = true)
    {
        f.open_picture(w, h);
        auto model = with_curves ? bodytest::table_model(skeleton)
                                 : std::make_unique<BodySculpting::BodyModel>(skeleton, nullptr);
        model->set_project(project());
        project()->inq_body_models()->push_back(model.release());
        session()->set_current_body_index(0);
    }
    KYBodySession* session() const { return f.main->inq_session(); }
    BodySculpting::BodyModelProject* project() const { return session()->inq_project(); }
    BodySculpting::BodyModel* body() const { return session()->inq_current_body_model(); }
};

}  // namespace curvetest
