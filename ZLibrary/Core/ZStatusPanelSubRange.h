// Maps a routine's progress into a sub-range of its caller's panel.
#pragma once

#include "ZLibrary/Core/ZStatusPanel.h"

class ZStatusPanelSubRange : public ZStatusPanel
{
public:
    // `panel` may be null (no progress, no abort); it is not owned.
    ZStatusPanelSubRange(ZStatusPanel* panel, double minval, double maxval);

    bool inq_abort() override;
    void show_progress(double fraction) override;

    void set_range(double minval, double maxval);
    // The old maximum becomes the minimum; `new_max` the new maximum.
    void move_range(double new_max);
    void set_minval(double v);
    void set_maxval(double v);

    double inq_minval() const { return minval; }
    double inq_maxval() const { return maxval; }

private:
    ZStatusPanel* panel = nullptr;
    double minval = 0.0;
    double maxval = 1.0;
};
