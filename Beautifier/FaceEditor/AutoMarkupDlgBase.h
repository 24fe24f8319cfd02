// AutoMarkupDlgBase: how the automatic face markup reports its progress and
// its errors.
#pragma once

#include <QString>

class AutoMarkupDlgBase
{
public:
    virtual ~AutoMarkupDlgBase() = default;
    // Progress 0..100.
    virtual void set_progress(int percent) = 0;
    virtual void report_error(const QString& message) = 0;
};
