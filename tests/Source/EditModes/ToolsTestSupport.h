// The tools section's tests: the edit sections' fixture project entered in
// "EDIT_TOOLS", with the interface's reaction to setToolsModeTool (it
// selects the named tool, so calls its set_..._tool) played by a handler,
// and pointer events at picture points of the right canvas.
#pragma once

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/EditModes/KYBodyModeEditTools.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"

#include <QMouseEvent>

#include <map>
#include <string>
#include <vector>

namespace toolstest {

struct ToolsScene : editmodestest::EditModesFixture
{
    KYBodyModeEditTools* tools = nullptr;

    ToolsScene()
    {
        tools = qobject_cast<KYBodyModeEditTools*>(enter("EDIT_TOOLS"));
        if (!tools)
            return;
        QObject::connect(main()->inq_signals(), &KYBodySignals::setToolsModeTool, tools,
                         [this](QString name) { select(name); });
    }

    // What the interface does when a tool is selected by name.
    void select(const QString& name)
    {
        static const std::map<std::string, void (KYBodyModeEditTools::*)()> setters = {
            {"bulge_buster", &KYBodyModeEditTools::set_bulge_buster_tool},
            {"drag", &KYBodyModeEditTools::set_drag_tool},
            {"expand", &KYBodyModeEditTools::set_expand_tool},
            {"edit body", &KYBodyModeEditTools::set_curves_tool},
            {"repair", &KYBodyModeEditTools::set_repair_tool},
            {"drag rigid", &KYBodyModeEditTools::set_drag_rigid_tool},
            {"edit body local", &KYBodyModeEditTools::set_curves_local_tool},
            {"contract", &KYBodyModeEditTools::set_contract_tool},
            {"revert", &KYBodyModeEditTools::set_revert_tool}};
        auto it = setters.find(name.toStdString());
        if (it != setters.end())
            (tools->*(it->second))();
    }
    void select(int tool) { select(KYBodyModeEditTools::inq_tool_name(tool)); }

    QPointF widget(const HLXVisionLib::VPoint2D& p) const
    {
        return tools->inq_drawing_canvas()->inq_qtransform().map(QPointF(p.x, p.y));
    }
    void press(const HLXVisionLib::VPoint2D& p, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, widget(p), button, button, Qt::NoModifier);
        tools->mouse_press(&e);
    }
    void move(const HLXVisionLib::VPoint2D& p, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseMove, widget(p), Qt::NoButton, buttons, Qt::NoModifier);
        tools->mouse_move(&e);
    }
    void release(const HLXVisionLib::VPoint2D& p, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, widget(p), button, Qt::NoButton, Qt::NoModifier);
        if (button == Qt::RightButton)
            tools->mouse_release_right(&e);
        else
            tools->mouse_release(&e);
    }
    // A stroke: press at the first point, moves through the others, release
    // at the last.
    void stroke(const std::vector<HLXVisionLib::VPoint2D>& points, Qt::MouseButton button = Qt::LeftButton)
    {
        move(points.front(), Qt::NoButton);
        press(points.front(), button);
        for (size_t i = 1; i < points.size(); ++i)
            move(points[i], button);
        release(points.back(), button);
    }

    double face_width() const { return project()->inq_body_model(0)->inq_face()->inq_face_rect().width; }
    BodySculpting::ImageWarper* warper() const
    {
        return main()->inq_image_manipulator()->inq_image_warper();
    }
};

}  // namespace toolstest
