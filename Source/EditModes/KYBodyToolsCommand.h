// KYBodyToolsCommand: what the four commands of the shape tools section
// share. Their redo turns the tools and the shape section on, their undo
// gives both the tools section's state from the command's construction;
// both end with the shape mode's sliders and shape vector taken from the
// warped body, so a slider moved after an undone or redone tools step
// starts from the body the user sees and does not bring the step back.
#pragma once

#include "Source/EditModes/KYBodyEditCommand.h"

#include <memory>

class KYBodyModeEditTools;

namespace BodySculpting {
class BodyModels;
class ImageWarper;
}

class KYBodyToolsCommand : public KYBodyEditCommand
{
public:
    explicit KYBodyToolsCommand(KYBodyModeEditTools* mode);

    KYBodyModeEditTools* inq_tools_mode() const { return tools_mode; }

protected:
    // A copy of the project's warped models without skin maps; null without
    // a project.
    std::shared_ptr<BodySculpting::BodyModels> copy_warped_models() const;
    // The project's warped models become a copy of these (nothing for null).
    void set_warped_models(const BodySculpting::BodyModels* models) const;
    // The controller's image warper, or null.
    BodySculpting::ImageWarper* inq_warper() const;
    // The tools canvas renders the warped picture again and redraws.
    void refresh_and_draw() const;
    // Every curve overlay of the tools canvas forgets its drag.
    void end_curve_drags() const;
    // Sections on (redo) or as recorded (undo), then the shape mode's
    // sliders from the warped body.
    void finish(bool redo) const;

    KYBodyModeEditTools* tools_mode;
};
