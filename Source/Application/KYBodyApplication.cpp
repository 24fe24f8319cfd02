/*
 * Sorts a platform file-open event by what already exists: start-up object, controller, drop item,
 * tested in that order.
 */
#include "Source/Application/KYBodyApplication.h"

#include "Source/Application/KYBodyFileDragDrop.h"
#include "Source/Application/KYBodyInit.h"
#include "Source/Application/KYBodyMain.h"

#include <QFileOpenEvent>
#include <QUrl>

KYBodyApplication::KYBodyApplication(KYBodyInit* i, int& argc, char** argv) : QApplication(argc, argv), init(i) {}

bool KYBodyApplication::event(QEvent* event)
{
    if (event && event->type() == QEvent::FileOpen)
        open_as_if_dropped(static_cast<QFileOpenEvent*>(event)->file());
    // The base class still gets the event and its result is returned, so Qt's own handling runs as
    // well.
    return QApplication::event(event);
}

void KYBodyApplication::open_as_if_dropped(const QString& path)
{
    if (!init)
        return;
    KYBodyMain* main = init->inq_main();
    if (!main) {
        init->set_path_to_open_at_startup(path);
        return;
    }
    KYBodyFileDragDrop* drop = main->inq_drag_drop();
    if (!drop) {
        main->set_plugin_filename(HLXVisionLib::VString(path));
        return;
    }
    emit drop->dropped(QUrl::fromLocalFile(path).toString());
}
