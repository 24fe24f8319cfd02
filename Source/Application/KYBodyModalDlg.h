// KYBodyModalDlg: the native side of the progress overlay drawn over the
// canvases during long operations (the context property "modal"). The
// caller keeps working on the GUI thread: each update lets Qt handle its
// pending events once and waits briefly for the shown window's next frame,
// so the overlay is on screen meanwhile. While shown it holds one
// application-wide wait cursor.
// GUI thread only.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "Source/Canvas/VWaitCursor.h"

#include <QObject>
#include <QString>

class KYBodyModalDlg : public QObject
{
    Q_OBJECT

public:
    KYBodyModalDlg();
    // Restores the wait cursor if the overlay is still shown.
    ~KYBodyModalDlg() override = default;

    // Shows or updates the overlay: the text and, when percentage is above
    // 0, a progress bar (-1: no percentage known). The wait cursor goes up
    // on the first call only.
    void show_dialog(const HLXVisionLib::VString& text, double percentage);
    // Ends the overlay and takes its wait cursor down, if it put one up.
    void hide_dialog();

    const HLXVisionLib::VString& inq_text() const { return text; }
    double inq_percentage() const { return percentage; }
    bool inq_wait_cursor_on() const { return wait_cursor.inq_on(); }

    // The size, in the interface's scaled units, every message asks for.
    static constexpr double s_box_width = 100.0;
    static constexpr double s_box_height = 40.0;
    // The longest wait for a shown window's next frame after an update.
    static constexpr int s_frame_wait_ms = 200;

signals:
    void showModalMessage(QString modalText, double modalWidth, double modalHeight, double percentComplete);
    void close();

private:
    void wait_for_frame();

    HLXVisionLib::VString text;
    double percentage = -1.0;
    VWaitCursor wait_cursor{false};
};
