// The bulge-buster preview's fixture: the edit sections' fixture project
// (messi5 with one marked-up person) in the tools section, the person's
// warped model given one bulge per warp-outline contour (a bump of a few
// pixels across the middle of the contour, outward), a bulge estimator over
// the project, a preview over the tools mode with a search radius the test
// sets, and a view of the right canvas at a chosen scale around a picture
// point.
#pragma once

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/BulgesEstimator.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "Source/Canvas/KYBodyDrawBulgeBusterPreview.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQViewTransform.h"
#include "Source/EditModes/KYBodyModeEditTools.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"

#include <QMouseEvent>

#include <cmath>
#include <memory>
#include <vector>

namespace bulgepreviewtest {

using HLXVisionLib::VArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VPoint2D;

// Bump height in pixels and its spread in contour points.
constexpr double bump_height = 6.0;
constexpr double bump_spread = 2.5;

// A preview over a tools mode that has entered its section on a project
// with one person, the person's warped model given bumps, an estimator
// over the project and the helpers that move the pointer.
struct PreviewRig
{
    KYBodyModeEditTools* tools = nullptr;
    BodySculpting::BodyModelProject* document = nullptr;
    VQCanvas* canvas = nullptr;
    double radius = 50.0;
    std::unique_ptr<BodySculpting::BulgesEstimator> estimator;
    std::unique_ptr<KYBodyDrawBulgeBusterPreview> preview;

    void attach(KYBodyModeEditTools* mode, BodySculpting::BodyModelProject* p, bool with_bulges)
    {
        tools = mode;
        document = p;
        if (!tools || !document)
            return;
        canvas = tools->inq_drawing_canvas();
        if (with_bulges)
            add_bumps();
        estimator = std::make_unique<BodySculpting::BulgesEstimator>(document);
        preview = std::make_unique<KYBodyDrawBulgeBusterPreview>(tools);
        preview->set_bulges_estimator(estimator.get());
        preview->set_search_radius_source([this] { return radius; });
        preview->add_display_objects();
    }

    BodySculpting::BodyModel* original() const { return document->inq_body_model(0); }
    BodySculpting::BodyModel* warped() const { return document->inq_warped_body_model(0); }
    VContourVec warp_contours() const { return original()->inq_body_contours_for_warp(original()->inq_skeleton()); }

    // Bulge j from warp contour j: the contour's points as markup points,
    // each estimated point moved outward (left of the contour's direction)
    // by a Gaussian bump centred on the middle point; zero proportions.
    void add_bumps()
    {
        const VContourVec contours = warp_contours();
        VContourVec markup, estimated;
        std::vector<VArray> distances, positions;
        for (unsigned int j = 0; j < contours.inq_size(); ++j) {
            const VContour& c = contours[j];
            const unsigned int n = c.inq_no_points();
            VContour m(false), e(false);
            std::vector<double> d(n), pos(n);
            for (unsigned int k = 0; k < n; ++k) {
                const VPoint2D a = c.inq_point(k > 0 ? k - 1 : 0), b = c.inq_point(k + 1 < n ? k + 1 : n - 1);
                VPoint2D normal = (b - a).inq_left_unit_normal();
                if (!std::isfinite(normal.x) || !std::isfinite(normal.y))
                    normal = VPoint2D(0.0, 0.0);
                const double x = (k - (n - 1) / 2.0) / bump_spread;
                d[k] = bump_height * std::exp(-x * x);
                pos[k] = k;
                m.add_point(c.inq_point(k));
                e.add_point(c.inq_point(k) + normal * d[k]);
            }
            markup.push_back(m);
            estimated.push_back(e);
            distances.push_back(VArray(d.data(), n));
            positions.push_back(VArray(pos.data(), n));
        }
        warped()->inq_bulges()->set_bulge_data(markup, estimated, distances, positions);
    }

    // The middle point of warp contour j.
    VPoint2D middle_of(unsigned int j) const
    {
        const VContour c = warp_contours()[j];
        return c.inq_point(c.inq_no_points() / 2);
    }
    // The longest warp contour.
    unsigned int longest_contour() const
    {
        const VContourVec c = warp_contours();
        unsigned int best = 0;
        for (unsigned int j = 1; j < c.inq_size(); ++j)
            if (c[j].inq_no_points() > c[best].inq_no_points())
                best = j;
        return best;
    }

    // The right canvas shows the picture point at its widget centre, scale
    // widget pixels per picture pixel.
    void look_at(const VPoint2D& p, double scale = 1.0)
    {
        VQViewTransform t;
        t.set_scale(scale);
        t.set_center(QPointF(p.x, p.y));
        canvas->set_transform(t);
    }
    QPointF widget_centre() const { return QPointF((canvas->width() / 2), (canvas->height() / 2)); }
    // A pointer move to the widget point (whole pixels, as events give).
    void move_to(const QPointF& w)
    {
        QMouseEvent e(QEvent::MouseMove, w, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        preview->mouse_move(&e);
    }
    void press()
    {
        QMouseEvent e(QEvent::MouseButtonPress, widget_centre(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        preview->mouse_press(&e);
    }
    void release()
    {
        QMouseEvent e(QEvent::MouseButtonRelease, widget_centre(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        preview->mouse_release(&e);
    }
    // The pointer on the middle of the longest contour at scale 1: true
    // when the preview shows its bulge.
    bool show_bulge()
    {
        hover(middle_of(longest_contour()));
        return preview->inq_has_bulge();
    }
    // Looks at the picture point, rounded to whole pixels, and moves the
    // pointer onto it.
    void hover(const VPoint2D& p, double scale = 1.0)
    {
        look_at(VPoint2D(std::round(p.x), std::round(p.y)), scale);
        move_to(widget_centre());
    }
};

// The rig over the edit sections' fixture project (canvas items without a
// window).
struct PreviewFixture : editmodestest::EditModesFixture, PreviewRig
{
    explicit PreviewFixture(bool with_bulges = true)
    {
        attach(qobject_cast<KYBodyModeEditTools*>(enter("EDIT_TOOLS")), EditModesFixture::project(), with_bulges);
    }
    ~PreviewFixture() { preview.reset(); }
};

}  // namespace bulgepreviewtest
