// KYBodyFileDragDrop: the QML item (type "KYBodyFileDragDrop", the main
// window's "drag_drop") that accepts drops of the files the program opens
// and reports each with dropped(filename); the window answers by opening
// the file. File-open events of the platform are reported through it too,
// once the window is ready.
//
// A drag is accepted when its text ends, compared in lower case, in one of
// the supported suffixes: the five image formats read directly, 26 camera
// RAW formats and the two project files. The drop reports the text as it
// came. While acceptingDrops is false the item takes no drag events at all.
// GUI thread only.
#pragma once

#include <QQuickItem>
#include <QString>
#include <QStringList>

class KYBodyFileDragDrop : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool acceptingDrops READ inq_accepting_drops WRITE setAcceptingDrops NOTIFY acceptingDropsChanged)

public:
    explicit KYBodyFileDragDrop(QQuickItem* parent = nullptr);

    bool inq_accepting_drops() const { return acceptingDrops; }
    // A changed value is stored, switches the item's drop flag and is
    // announced; an equal one changes nothing.
    void setAcceptingDrops(bool accepting);

    // The suffixes, lower case, in the order they are tried.
    static const QStringList& inq_supported_suffixes();
    // Whether the text, in lower case, ends in a supported suffix.
    static bool inq_supported(const QString& text);

signals:
    void dropped(QString filename);
    void acceptingDropsChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptingDrops = true;
};
