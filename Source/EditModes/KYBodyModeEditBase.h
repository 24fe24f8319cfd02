// KYBodyModeEditBase: the common base of the right-canvas edit sections
// ("EDIT_SHAPE", "EDIT_TOOLS", "EDIT_FACE", "EDIT_SKIN", "EDIT_PICTURE",
// "EDIT_CONSTRAINTS"). Their left mode is an "EDIT_VIEW" unless the section
// has a companion of its own.
//
// The before/after animation: start_animation and stop_animation switch it
// and tell the interface (setAnimating on the signal hub); while it plays
// the mode does not render its canvas picture itself. Every push, undo or
// redo on the controller's undo stack stops a running animation.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

class KYBodyDrawWarpAndPhotometricAnimation;

class KYBodyModeEditBase : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditBase(KYBodyMain* main);
    ~KYBodyModeEditBase() override;

    void initialise_associated_left_mode() override;
    // Nothing while the animation runs; else the base's.
    void update_canvas_image() override;

    void start_animation();
    bool inq_animation_running() const;
    KYBodyDrawWarpAndPhotometricAnimation* inq_animation() const { return animation; }

public slots:
    void stop_animation();

private:
    KYBodyDrawWarpAndPhotometricAnimation* animation;
};
