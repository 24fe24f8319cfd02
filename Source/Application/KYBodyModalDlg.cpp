#include "Source/Application/KYBodyModalDlg.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

#include <vector>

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
    wait_for_frame();
}

// Qt Quick draws a change on the window's next frame, which it schedules
// rather than draws at once: one pass over the pending events ends before
// that frame comes, so a caller that then works on this thread for seconds
// left the window showing no overlay at all. Waits (without user input) for
// a shown window to put out its next frame, at most s_frame_wait_ms.
void KYBodyModalDlg::wait_for_frame()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    std::vector<QQuickWindow*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->isVisible() && quick->isExposed())
            windows.push_back(quick);
    }
    if (windows.empty())
        return;
    QEventLoop loop;
    for (QQuickWindow* window : windows) {
        QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        window->update();
    }
    QTimer::singleShot(s_frame_wait_ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void KYBodyModalDlg::hide_dialog()
{
    emit close();
    wait_cursor.turn_off();
}
