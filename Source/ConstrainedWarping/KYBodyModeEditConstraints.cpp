#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Canvas/KYBodyCursor.h"
#include "Source/ConstrainedWarping/CommandConstraintsSectionOnOff.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"
#include "Source/Session/KYBodySession.h"

#include <QCoreApplication>
#include <QUndoStack>

KYBodyModeEditConstraints::KYBodyModeEditConstraints(KYBodyMain* main) : KYBodyModeEditBase(main) {}

void KYBodyModeEditConstraints::initialise_associated_left_mode()
{
    create_left_mode<KYBodyModeEditConstraintsMarkup>();
}

void KYBodyModeEditConstraints::set_section_on_from_qml(bool on)
{
    if (!inq_busy() && main && main->inq_session() && main->inq_session()->inq_file_is_open() &&
        main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandConstraintsSectionOnOff(this, on));
    section_on_flag = on;
}

void KYBodyModeEditConstraints::apply_section_on_changes(bool on)
{
    show_recalculating_dialog_box();
    BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr;
    if (BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr)
        warper->set_null_warp_constraint_manager(!on);
    set_section_on(on);
    update_canvas_image();
    draw();
    hide_recalculating_dialog_box();
}

void KYBodyModeEditConstraints::show_recalculating_dialog_box()
{
    if (!main)
        return;
    if (main->inq_cursor())
        main->inq_cursor()->push_cursor(Qt::WaitCursor);
    if (main->inq_modal_dlg())
        main->inq_modal_dlg()->show_dialog(
            QCoreApplication::translate("KYBodyModeEditConstraints", "recalculating").toStdString(), -1.0);
}

void KYBodyModeEditConstraints::hide_recalculating_dialog_box()
{
    if (!main)
        return;
    if (main->inq_modal_dlg())
        main->inq_modal_dlg()->hide_dialog();
    if (main->inq_cursor())
        main->inq_cursor()->restore_original_cursor();
}
