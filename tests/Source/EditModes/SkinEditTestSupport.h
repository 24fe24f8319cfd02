// The skin section on the edit fixture project: the session's person has a
// skin map (the Gaussian estimator over messi5.jpg) and a retexturer made
// from the fixture's exemplar files once the section is entered. Strokes
// are driven as the canvases deliver them: mouse events at the widget
// position of a picture point.
#pragma once

#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"
#include "Source/EditModes/KYBodyModeEditSkinMarkup.h"
#include "Source/EditModes/SkinBrushController.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"

#include <QMouseEvent>

#include <vector>

namespace skintest {

struct SkinFixture : editmodestest::EditModesFixture
{
    KYBodyModeEditSkin* skin = nullptr;
    KYBodyModeEditSkinMarkup* left = nullptr;

    explicit SkinFixture(bool female = true) : EditModesFixture(female)
    {
        skin = qobject_cast<KYBodyModeEditSkin*>(enter("EDIT_SKIN"));
        left = skin ? skin->inq_skin_markup_mode() : nullptr;
    }

    BodySculpting::BodyModel* person() const { return session()->inq_current_body_model(); }
    BodySculpting::SkinMap* skin_map() const { return skin->inq_current_skin_map(); }
    BodySculpting::ImageRetexturer* retexturer() const { return skin->inq_image_retexturer(); }
    SkinBrushController* controller() const { return skin->inq_skin_brush_controller(); }

    // A press, moves and a release along the picture points on the mode's
    // canvas.
    static void stroke(KYBodyModeBase* mode, const std::vector<HLXVisionLib::VPoint2D>& points,
                       Qt::MouseButton button = Qt::LeftButton)
    {
        VQCanvas* canvas = mode->inq_drawing_canvas();
        ASSERT_NE(canvas, nullptr);
        for (size_t i = 0; i < points.size(); ++i) {
            const HLXVisionLib::VPoint2D w = canvas->inq_screen_position(points[i]);
            const QPointF at(w.x, w.y);
            if (i == 0) {
                QMouseEvent press(QEvent::MouseButtonPress, at, button, button, Qt::NoModifier);
                mode->mouse_press(&press);
            } else {
                QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, button, Qt::NoModifier);
                mode->mouse_move(&move);
            }
        }
        const HLXVisionLib::VPoint2D w = canvas->inq_screen_position(points.back());
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(w.x, w.y), button, Qt::NoButton, Qt::NoModifier);
        if (button == Qt::RightButton)
            mode->mouse_release_right(&release);
        else
            mode->mouse_release(&release);
    }
};

}  // namespace skintest
