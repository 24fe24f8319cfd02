// Test support of the face-finder tests: a still 49-point cascade (its
// regressors move nothing, so a fit keeps the initial points), point
// initialisers of known answers, a 51-point side shape model built from
// the harvested face shapes and a scratch data folder holding both files.
#pragma once

#include "HLXFaceLib/FaceFinder/VCascadedRegression.h"
#include "HLXFaceLib/FaceFinder/VFFInitBase.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFile.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFrontal.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelLinear.h"
#include "tests/HLXFaceLib/Landmarks/CascadeModelSupport.h"
#include "tests/HLXFaceLib/Landmarks/FaceShapeFixture.h"
#include "tests/TestSupport.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace facefindertest {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

// The first harvested face's 49 points in the unit square (its box's
// longer side spans the middle half, the face keeps its proportions), the
// mean shape of the still cascade.
inline VPoint2DVec unit_face()
{
    const VPoint2DVec seen = faceshapetest::read_shapes().seen.at(0);
    const VRect box(seen, true);
    const double side = std::max(box.width, box.height);
    VPoint2DVec p;
    for (unsigned i = 0; i < seen.inq_no_points(); ++i)
        p.push_back(VPoint2D(0.5 + 0.5 * (seen[i].x - box.center.x) / side, 0.5 + 0.5 * (seen[i].y - box.center.y) / side));
    return p;
}

// A 49-point frontal cascade of one step that moves nothing.
inline std::shared_ptr<HLXFaceLib::VCascadedRegressionModelFrontal> still_cascade()
{
    auto m = std::make_shared<HLXFaceLib::VCascadedRegressionModelFrontal>();
    m->set_crop_size(64);
    m->set_rect_scale(1.5);
    m->mean_shape = unit_face();
    m->feature_sets.push_back(cascadetest::sift());
    m->regressors.push_back(cascadetest::constant_regressor(49 * 128, cascadetest::shifts(49, 0.0, 0.0)));
    return m;
}

// The unit face placed in the rectangle (upright: its angle is not used).
inline VPoint2DVec face_in(const VRect& r)
{
    const VPoint2DVec u = unit_face();
    VPoint2DVec p;
    for (unsigned i = 0; i < u.inq_no_points(); ++i)
        p.push_back(VPoint2D(r.center.x - r.width / 2 + r.width * u[i].x, r.center.y - r.height / 2 + r.height * u[i].y));
    return p;
}

// Answers the unit face in the rectangle, with one attribute, and counts
// its calls; refuses (no points) rectangles narrower than refuse_below.
class BoxInitialiser : public HLXFaceLib::VFFInitBase
{
public:
    explicit BoxInitialiser(double refuse_below = 0.0) : refuse_below(refuse_below) {}
    HLXFaceLib::VFeaturesResultBase init_points(const VImage&, const VRect& rect) const override
    {
        ++calls;
        HLXFaceLib::VFeaturesResultBase r;
        if (rect.width < refuse_below)
            return r;
        r.features = face_in(rect);
        r.attributes["pred_sex"] = HLXVisionLib::VArray(1, 2);
        r.attributes["pred_sex"].inq_data_ptr()[1] = std::log(3.0);
        return r;
    }
    using HLXFaceLib::VFFInitBase::init_points;
    double refuse_below;
    mutable std::atomic<int> calls{0};
};

// 51-point shapes: the harvested 49 points and two cheek points between
// each outer eye corner and the mouth corner below it.
inline std::vector<VPoint2DVec> shapes51()
{
    std::vector<VPoint2DVec> out;
    const faceshapetest::Shapes s = faceshapetest::read_shapes();
    for (const std::vector<VPoint2DVec>* set : {&s.seen, &s.turned})
        for (const VPoint2DVec& p : *set) {
            VPoint2DVec q = p;
            q.push_back(VPoint2D(0.5 * (p[0].x + p[22].x), 0.5 * (p[0].y + p[22].y)));
            q.push_back(VPoint2D(0.5 * (p[6].x + p[24].x), 0.5 * (p[6].y + p[24].y)));
            out.push_back(q);
        }
    return out;
}

inline HLXFaceLib::VFaceShapeModelLinear side_model()
{
    HLXFaceLib::VFaceShapeModelLinear m;
    for (const VPoint2DVec& p : shapes51())
        m.add_sample(p);
    m.finalise_cov();
    m.set_external_points_flag(1);
    return m;
}

// A data folder holding the still cascade and the side model, each
// written by the library's writers.
class ModelFolder
{
public:
    ModelFolder(bool with_cascade = true, bool with_side_model = true)
    {
        QDir().mkpath(QString::fromStdString(dir.file("cr")));
        if (with_cascade)
            HLXFaceLib::VCascadedRegressionModelFile::write_models(cascade_path().c_str(), {still_cascade()});
        if (with_side_model)
            side_model().save(side_model_path().c_str(), true);
    }
    std::string path() const { return dir.path(); }
    std::string cascade_path() const { return dir.file("cr/cr_refine_mp_jr_mr_er.bin.bin"); }
    std::string side_model_path() const { return dir.file("cr/sm51.bin"); }

private:
    kytest::ScratchDir dir;
};

// The engine with a given initialiser in place of the face mesh, so that
// its models can be tested without the networks.
class EngineWithInitialiser : public HLXFaceLib::VCascadedRegression
{
public:
    EngineWithInitialiser(const std::string& folder, std::shared_ptr<HLXFaceLib::VFFInitBase> init)
        : HLXFaceLib::VCascadedRegression(ZUString(folder.c_str())), given(std::move(init))
    {
    }

protected:
    void install_initialiser() override
    {
        if (!given)
            throw std::runtime_error("no initialiser");
        set_initialiser(given);
    }

private:
    std::shared_ptr<HLXFaceLib::VFFInitBase> given;
};

}  // namespace facefindertest
