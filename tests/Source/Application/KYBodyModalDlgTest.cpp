// The progress overlay's native side: what it sends to the QML item, the
// application-wide wait cursor it holds while shown, and the pending events
// it lets through while the caller works.
#include "Source/Application/KYBodyModalDlg.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QMetaMethod>

#include <memory>
#include <vector>

namespace {

struct Message
{
    QString text;
    double width;
    double height;
    double percent;
};

// Everything the overlay sent, in order, and how often it closed.
struct Recorder
{
    std::vector<Message> messages;
    int closes = 0;

    void attach(KYBodyModalDlg* dlg)
    {
        QObject::connect(dlg, &KYBodyModalDlg::showModalMessage, [this](QString t, double w, double h, double p) {
            messages.push_back({t, w, h, p});
        });
        QObject::connect(dlg, &KYBodyModalDlg::close, [this]() { ++closes; });
    }
};

// The depth of the override-cursor stack, found by taking it down (and
// putting it back): Qt does not report it.
int override_depth()
{
    std::vector<Qt::CursorShape> shapes;
    while (QGuiApplication::overrideCursor() != nullptr)
    {
        shapes.push_back(QGuiApplication::overrideCursor()->shape());
        QGuiApplication::restoreOverrideCursor();
    }
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it)
        QGuiApplication::setOverrideCursor(QCursor(*it));
    return static_cast<int>(shapes.size());
}

Qt::CursorShape top_shape()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    return c != nullptr ? c->shape() : Qt::BlankCursor;
}

}  // namespace

TEST(KYBodyModalDlg, MetaObjectHasOnlyItsTwoSignals)
{
    const QMetaObject& meta = KYBodyModalDlg::staticMetaObject;
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 2);
    const QMetaMethod show = meta.method(meta.methodOffset());
    const QMetaMethod close = meta.method(meta.methodOffset() + 1);
    EXPECT_EQ(show.methodType(), QMetaMethod::Signal);
    EXPECT_EQ(show.methodSignature(), "showModalMessage(QString,double,double,double)");
    EXPECT_EQ(show.parameterNames(),
              (QList<QByteArray>{"modalText", "modalWidth", "modalHeight", "percentComplete"}));
    EXPECT_EQ(close.methodType(), QMetaMethod::Signal);
    EXPECT_EQ(close.methodSignature(), "close()");
    EXPECT_EQ(meta.propertyCount(), meta.propertyOffset());
}

TEST(KYBodyModalDlg, UpdatesAskForTheFixedBoxAndKeepTextAndPercentage)
{
    KYBodyModalDlg dlg;
    Recorder rec;
    rec.attach(&dlg);
    EXPECT_DOUBLE_EQ(dlg.inq_percentage(), -1.0);
    EXPECT_FALSE(dlg.inq_wait_cursor_on());

    dlg.show_dialog("Loading", -1);
    dlg.show_dialog("Loading", 50);
    dlg.show_dialog(QString::fromUtf8("Fitting body \u2026"), 0);
    ASSERT_EQ(rec.messages.size(), 3u);
    const double percents[] = {-1, 50, 0};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(rec.messages[i].width, 100.0);
        EXPECT_DOUBLE_EQ(rec.messages[i].height, 40.0);
        EXPECT_DOUBLE_EQ(rec.messages[i].percent, percents[i]);
    }
    EXPECT_EQ(rec.messages[1].text, "Loading");
    EXPECT_EQ(rec.messages[2].text, QString::fromUtf8("Fitting body \u2026"));
    EXPECT_EQ(dlg.inq_text().to_q_string(), QString::fromUtf8("Fitting body \u2026"));
    EXPECT_DOUBLE_EQ(dlg.inq_percentage(), 0.0);
    EXPECT_EQ(rec.closes, 0);

    dlg.hide_dialog();
    EXPECT_EQ(rec.closes, 1);
    EXPECT_EQ(rec.messages.size(), 3u);
}

TEST(KYBodyModalDlg, WaitCursorGoesUpOnceAndComesDownOnce)
{
    // An arrow already on the stack, as the canvases' cursor stack leaves it.
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    const int before = override_depth();

    {
        KYBodyModalDlg dlg;
        dlg.show_dialog("Saving", 10);
        dlg.show_dialog("Saving", 60);
        EXPECT_EQ(override_depth(), before + 1);
        EXPECT_EQ(top_shape(), Qt::WaitCursor);
        EXPECT_TRUE(dlg.inq_wait_cursor_on());
        dlg.hide_dialog();
        EXPECT_EQ(override_depth(), before);
        EXPECT_EQ(top_shape(), Qt::ArrowCursor);
        EXPECT_FALSE(dlg.inq_wait_cursor_on());

        // Hidden again without a show: a close only, the arrow stays.
        Recorder rec;
        rec.attach(&dlg);
        dlg.hide_dialog();
        EXPECT_EQ(rec.closes, 1);
        EXPECT_EQ(override_depth(), before);
        EXPECT_EQ(top_shape(), Qt::ArrowCursor);

        // Shown once more: the cursor goes up again.
        dlg.show_dialog("Recalculating", 5);
        EXPECT_EQ(override_depth(), before + 1);
    }
    // The overlay destroyed while shown takes its cursor with it.
    EXPECT_EQ(override_depth(), before);
    EXPECT_EQ(top_shape(), Qt::ArrowCursor);
    QGuiApplication::restoreOverrideCursor();
}

TEST(KYBodyModalDlg, ShowLetsPendingEventsRunBeforeReturning)
{
    KYBodyModalDlg dlg;
    int ran = 0;
    // A queued call stands for the repaint the QML item asks for.
    QMetaObject::invokeMethod(&dlg, [&ran]() { ++ran; }, Qt::QueuedConnection);
    EXPECT_EQ(ran, 0);
    dlg.show_dialog("Initialising", 20);
    EXPECT_EQ(ran, 1);
    // Hiding does not run the loop.
    QMetaObject::invokeMethod(&dlg, [&ran]() { ++ran; }, Qt::QueuedConnection);
    dlg.hide_dialog();
    EXPECT_EQ(ran, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
}
