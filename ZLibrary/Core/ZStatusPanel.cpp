#include "ZLibrary/Core/ZStatusPanel.h"

bool ZStatusPanel::inq_abort()
{
    return false;
}

void ZStatusPanel::show_progress(double)
{
}
