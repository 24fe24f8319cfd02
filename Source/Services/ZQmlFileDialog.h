// ZQmlFileDialog: the QML file-dialog element (type "ZQmlFileDialog").
// open() shows a modal QFileDialog (an open dialog when selectExisting is
// true, else a save dialog), and returns after it emitted accepted() with
// fileUrl (and fileUrls) set, or rejected() with them left as they were.
// folder is where the dialog starts: a folder, or a file (existing or not)
// whose folder it opens in with the file's name proposed.
// GUI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QFileDialog;

class ZQmlFileDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList nameFilters READ inq_name_filters WRITE set_name_filters NOTIFY nameFiltersChanged)
    Q_PROPERTY(bool selectMultiple READ inq_select_multiple WRITE set_select_multiple NOTIFY selectMultipleChanged)
    Q_PROPERTY(bool selectExisting READ inq_select_existing WRITE set_select_existing NOTIFY selectExistingChanged)
    Q_PROPERTY(QString title READ inq_title WRITE set_title NOTIFY titleChanged)
    Q_PROPERTY(QUrl folder READ inq_folder WRITE set_folder NOTIFY folderChanged)
    Q_PROPERTY(QUrl fileUrl READ inq_file_url NOTIFY fileUrlChanged)
    Q_PROPERTY(QList<QUrl> fileUrls READ inq_file_urls NOTIFY fileUrlChanged)

public:
    explicit ZQmlFileDialog(QObject* parent = nullptr);
    ~ZQmlFileDialog() override;

    const QStringList& inq_name_filters() const { return name_filters; }
    void set_name_filters(const QStringList& filters);
    bool inq_select_multiple() const { return select_multiple; }
    void set_select_multiple(bool value);
    bool inq_select_existing() const { return select_existing; }
    void set_select_existing(bool value);
    const QString& inq_title() const { return title; }
    void set_title(const QString& value);
    const QUrl& inq_folder() const { return folder; }
    void set_folder(const QUrl& value);
    const QUrl& inq_file_url() const { return file_url; }
    const QList<QUrl>& inq_file_urls() const { return file_urls; }

    // Shows the dialog modally; returns once accepted() or rejected() was
    // emitted. A call while the dialog is open does nothing.
    Q_INVOKABLE void open();
    // Closes an open dialog as if cancelled.
    Q_INVOKABLE void close();
    // The dialog while open() runs, else null (for tests and tutorials).
    QFileDialog* inq_dialog() const { return dialog; }

signals:
    void accepted();
    void rejected();
    void nameFiltersChanged();
    void selectMultipleChanged();
    void selectExistingChanged();
    void titleChanged();
    void folderChanged();
    void fileUrlChanged();

private:
    static void start_at(QFileDialog* box, const QUrl& place);

    QStringList name_filters;
    bool select_multiple = false;
    bool select_existing = true;
    QString title;
    QUrl folder;
    QUrl file_url;
    QList<QUrl> file_urls;
    QFileDialog* dialog = nullptr;
};
