/*
 * Pairs each setOverrideCursor with one restoreOverrideCursor: the flag makes repeated calls do
 * nothing, and the destructor pops a cursor that is still pushed.
 */
#include "Source/Canvas/VWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

VWaitCursor::VWaitCursor()
{
    turn_on();
}

VWaitCursor::VWaitCursor(bool turn_on_now)
{
    if (turn_on_now)
        turn_on();
}

VWaitCursor::~VWaitCursor()
{
    turn_off();
}

void VWaitCursor::turn_on()
{
    if (on)
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    on = true;
}

void VWaitCursor::turn_off()
{
    if (!on)
        return;
    on = false;
    QGuiApplication::restoreOverrideCursor();
}
