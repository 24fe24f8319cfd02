/*
 * Filters drags by the end of their text and passes a drop on as a signal; the opening itself is
 * left to the receiver. The Qt drop flag follows acceptingDrops.
 */
#include "Source/Application/KYBodyFileDragDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

KYBodyFileDragDrop::KYBodyFileDragDrop(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(QQuickItem::ItemAcceptsDrops, acceptingDrops);
}

void KYBodyFileDragDrop::setAcceptingDrops(bool accepting)
{
    // Leaving early on an equal value keeps a QML binding from being notified without a change.
    if (accepting == acceptingDrops)
        return;
    acceptingDrops = accepting;
    setFlag(QQuickItem::ItemAcceptsDrops, accepting);
    emit acceptingDropsChanged();
}

const QStringList& KYBodyFileDragDrop::inq_supported_suffixes()
{
    // Built once on the first call, so the returned reference stays valid.
    static const QStringList suffixes = {
        ".jpg", ".jpeg", ".tiff", ".tif", ".png",  // read directly
        ".ari", ".arw", ".cr2", ".crw", ".dcr", ".dng", ".erf", ".fff", ".iiq", ".kdc", ".mef", ".mos", ".mrw",
        ".nef", ".orf", ".pef", ".ptx", ".qtk", ".r3d", ".raf", ".raw", ".rw2", ".sr2", ".srf", ".srw",
        ".x3f",            // camera RAW, through the converter
        ".kyb", ".kyw"};  // projects
    return suffixes;
}

bool KYBodyFileDragDrop::inq_supported(const QString& text)
{
    const QString lower = text.toLower();
    // The dot is part of the suffix: "Photo.JPG" becomes "photo.jpg" and matches, "myjpg" does
    // not.
    for (const QString& suffix : inq_supported_suffixes())
        if (lower.endsWith(suffix))
            return true;
    return false;
}

void KYBodyFileDragDrop::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event ? event->mimeData() : nullptr;
    if (data && inq_supported(data->text()))
        event->acceptProposedAction();
}

void KYBodyFileDragDrop::dragLeaveEvent(QDragLeaveEvent*)
{
    unsetCursor();
}

void KYBodyFileDragDrop::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event ? event->mimeData() : nullptr;
    // A drop without data is still reported, with an empty text.
    emit dropped(data ? data->text() : QString());
    unsetCursor();
}
