// KYBodyApplication: the program's Qt application object. A file-open event
// of the platform (a file opened with the program or dropped on its icon)
// is routed as if the file had been dropped on the window: before the
// controller exists it becomes the start-up path of the start-up object;
// before the window is connected it becomes the controller's start-up
// file; afterwards the window's drop item reports it with dropped(url).
// GUI thread.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>

class KYBodyInit;

class KYBodyApplication : public QApplication
{
    Q_OBJECT

public:
    KYBodyApplication(KYBodyInit* init, int& argc, char** argv);

    bool event(QEvent* event) override;
    void open_as_if_dropped(const QString& path);

private:
    QPointer<KYBodyInit> init;
};
