#include "Source/Application/KYBodyModalDlg.h"

#include <QCoreApplication>
#include <QEventLoop>

KYBodyModalDlg::KYBodyModalDlg() : QObject(nullptr)
{
}

void KYBodyModalDlg::show_dialog(const HLXVisionLib::VString& new_text, double new_percentage)
{
    text = new_text;
    percentage = new_percentage;
    wait_cursor.turn_on();
    emit showModalMessage(text.to_q_string(), s_box_width, s_box_height, percentage);
    // Lets the overlay paint while the caller goes on working; the user's
    // input waits until the operation is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void KYBodyModalDlg::hide_dialog()
{
    emit close();
    wait_cursor.turn_off();
}
