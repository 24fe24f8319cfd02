#include "Source/EditModes/KYBodyModeEditBase.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyDrawWarpAndPhotometricAnimation.h"
#include "Source/EditModes/KYBodyModeEditView.h"

#include <QUndoStack>

KYBodyModeEditBase::KYBodyModeEditBase(KYBodyMain* main)
    : KYBodyModeBase(main), animation(new KYBodyDrawWarpAndPhotometricAnimation(this))
{
    image_type = RIGHT_IMAGE;
    if (main && main->inq_undo_stack())
        connect(main->inq_undo_stack(), &QUndoStack::indexChanged, this, &KYBodyModeEditBase::stop_animation);
}

KYBodyModeEditBase::~KYBodyModeEditBase()
{
    delete animation;
}

bool KYBodyModeEditBase::inq_animation_running() const
{
    return animation->animation_running;
}

void KYBodyModeEditBase::update_canvas_image()
{
    if (!animation->animation_running)
        KYBodyModeBase::update_canvas_image();
}

void KYBodyModeEditBase::initialise_associated_left_mode()
{
    create_left_mode<KYBodyModeEditView>();
}

void KYBodyModeEditBase::start_animation()
{
    animation->start_animation();
    if (main && main->inq_signals())
        emit main->inq_signals()->setAnimating(true);
}

void KYBodyModeEditBase::stop_animation()
{
    animation->stop_animation();
    if (main && main->inq_signals())
        emit main->inq_signals()->setAnimating(false);
}
