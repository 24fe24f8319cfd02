#include "Source/Services/ZQmlFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

ZQmlFileDialog::ZQmlFileDialog(QObject* parent) : QObject(parent) {}

ZQmlFileDialog::~ZQmlFileDialog()
{
    if (dialog)
        dialog->reject();
}

void ZQmlFileDialog::set_name_filters(const QStringList& filters)
{
    if (filters == name_filters)
        return;
    name_filters = filters;
    emit nameFiltersChanged();
}

void ZQmlFileDialog::set_select_multiple(bool value)
{
    if (value == select_multiple)
        return;
    select_multiple = value;
    emit selectMultipleChanged();
}

void ZQmlFileDialog::set_select_existing(bool value)
{
    if (value == select_existing)
        return;
    select_existing = value;
    emit selectExistingChanged();
}

void ZQmlFileDialog::set_title(const QString& value)
{
    if (value == title)
        return;
    title = value;
    emit titleChanged();
}

void ZQmlFileDialog::set_folder(const QUrl& value)
{
    if (value == folder)
        return;
    folder = value;
    emit folderChanged();
}

void ZQmlFileDialog::start_at(QFileDialog* box, const QUrl& place)
{
    if (!place.isValid() || place.isEmpty())
        return;
    // A local address that is no folder names a file: the dialog starts in
    // its folder with its name proposed.
    const QFileInfo info(place.toLocalFile());
    if (place.isLocalFile() && !info.isDir() && !info.fileName().isEmpty() && info.absoluteDir().exists()) {
        box->setDirectory(info.absolutePath());
        box->selectFile(info.fileName());
        return;
    }
    box->setDirectoryUrl(place);
}

void ZQmlFileDialog::open()
{
    if (dialog)
        return;
    QFileDialog box(nullptr, title);
    box.setAcceptMode(select_existing ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (!select_existing)
        box.setFileMode(QFileDialog::AnyFile);
    else
        box.setFileMode(select_multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!name_filters.isEmpty())
        box.setNameFilters(name_filters);
    start_at(&box, folder);
    box.setWindowModality(Qt::ApplicationModal);

    dialog = &box;
    QPointer<ZQmlFileDialog> self(this);
    const int result = box.exec();
    if (!self)
        return;
    dialog = nullptr;
    const QList<QUrl> chosen = box.selectedUrls();
    if (result == QDialog::Accepted && !chosen.isEmpty()) {
        file_urls = chosen;
        file_url = chosen.first();
        emit fileUrlChanged();
        emit accepted();
    } else {
        emit rejected();
    }
}

void ZQmlFileDialog::close()
{
    if (dialog)
        dialog->reject();
}
