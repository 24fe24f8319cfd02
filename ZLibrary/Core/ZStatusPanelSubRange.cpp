#include "ZLibrary/Core/ZStatusPanelSubRange.h"

ZStatusPanelSubRange::ZStatusPanelSubRange(ZStatusPanel* p, double lo, double hi)
    : panel(p), minval(lo), maxval(hi)
{
}

bool ZStatusPanelSubRange::inq_abort()
{
    return panel ? panel->inq_abort() : false;
}

void ZStatusPanelSubRange::show_progress(double fraction)
{
    if (panel)
        panel->show_progress(minval + (maxval - minval) * fraction);
}

void ZStatusPanelSubRange::set_range(double lo, double hi)
{
    minval = lo;
    maxval = hi;
}

void ZStatusPanelSubRange::move_range(double new_max)
{
    minval = maxval;
    maxval = new_max;
}

void ZStatusPanelSubRange::set_minval(double v)
{
    minval = v;
}

void ZStatusPanelSubRange::set_maxval(double v)
{
    maxval = v;
}
