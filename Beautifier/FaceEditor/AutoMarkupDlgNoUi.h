// AutoMarkupDlgNoUi: a progress and error reporter that shows no dialog; it
// keeps the last progress and error for whoever asks.
#pragma once

#include "Beautifier/FaceEditor/AutoMarkupDlgBase.h"

class AutoMarkupDlgNoUi : public AutoMarkupDlgBase
{
public:
    void set_progress(int percent) override { progress = percent; }
    void report_error(const QString& message) override { last_error = message; }
    int inq_progress() const { return progress; }
    const QString& inq_last_error() const { return last_error; }

private:
    int progress = 0;
    QString last_error;
};
