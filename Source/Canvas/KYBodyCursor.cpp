/*
 * Keeps count + 1 entries on Qt's application-wide override stack, the lowest being the base, so
 * each push needs its matching pop.
 */
#include "Source/Canvas/KYBodyCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

KYBodyCursor::KYBodyCursor(Qt::CursorShape base)
{
    QGuiApplication::setOverrideCursor(QCursor(base));
}

void KYBodyCursor::push_cursor(Qt::CursorShape shape)
{
    QGuiApplication::setOverrideCursor(QCursor(shape));
    ++count;
}

void KYBodyCursor::pop_cursor()
{
    if (count < 1)
        return;
    QGuiApplication::restoreOverrideCursor();
    // So the change shows at once.
    QCoreApplication::processEvents();
    --count;
}

void KYBodyCursor::change_cursor(Qt::CursorShape shape)
{
    if (count > 0) {
        // Only with a pushed cursor on top; at count 0 this would overwrite the base.
        QGuiApplication::changeOverrideCursor(QCursor(shape));
        return;
    }
    push_cursor(shape);
}

void KYBodyCursor::restore_original_cursor()
{
    while (count > 0)
        pop_cursor();
}

void KYBodyCursor::set_original_cursor(Qt::CursorShape shape)
{
    restore_original_cursor();
    // With the pushed cursors gone, the base is on top and can be exchanged.
    QGuiApplication::restoreOverrideCursor();
    QGuiApplication::setOverrideCursor(QCursor(shape));
}

KYBodyCursor::~KYBodyCursor()
{
    // Takes off what this stack placed: its pushed cursors and its base.
    while (count > 0) {
        // Not done through pop_cursor, which would process events during destruction.
        QGuiApplication::restoreOverrideCursor();
        --count;
    }
    QGuiApplication::restoreOverrideCursor();
}
