/*
 * Opens real modal boxes and answers them from a timer. A box call blocks in its own event loop,
 * so a BoxCloser has to be built before the call: the loop fires its timer, it records what the
 * box shows, and its action closes the box so that the call can return. The test then checks the
 * record and the returned answer. Titled messages can also be sent to a hook, which stays set
 * between calls and so has to be removed again.
 */
#include "HLXVisionLib/Base/VMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using HLXVisionLib::VString;

namespace {

// Runs action on the modal box once it is shown; the text and buttons seen
// are kept for the test.
struct BoxCloser
{
    // Polling starts at once, before any box exists. The timer callback keeps a plain pointer to
    // this object, so it must stay in place until the box has been answered.
    explicit BoxCloser(std::function<void(QMessageBox*)> act) : action(std::move(act)) { poll(); }

    void poll()
    {
        // Each shot fires once and is renewed only while no box is found, so no timer is left
        // after the action has run.
        QTimer::singleShot(10, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The cast gives null both when no modal widget is active and when it is of another
            // kind; either way the search goes on.
            if (!box || !box->isVisible()) {
                poll();
                return;
            }
            seen = true;
            text = box->text();
            title = box->windowTitle();
            buttons = box->standardButtons();
            // Stored as the enum value because the button pointer would not outlive the box.
            default_button = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                  : QMessageBox::NoButton;
            parentless = box->parentWidget() == nullptr;
            // Runs last: the action closes the box, after which its properties may no longer be
            // readable.
            action(box);
        });
    }

    std::function<void(QMessageBox*)> action;
    bool seen = false;
    QString text;
    QString title;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    bool parentless = false;
};

// Sends the key directly to the box and returns once it is handled, so keyboard focus does not
// matter and the box's own key handling picks the button.
void press(QMessageBox* box, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box, &down);
}

TEST(VMessageBoxTest, MessageWindowShowsTextWithOneOkButton)
{
    BoxCloser closer([](QMessageBox* box) { press(box, Qt::Key_Return); });
    // U+0436 lies outside Latin-1, so the text would be damaged by any narrowing on the way.
    VMessageWindow(VString(QString("Saved ") + QChar(0x0436)));
    ASSERT_TRUE(closer.seen);
    EXPECT_EQ(closer.text, QString("Saved ") + QChar(0x0436));
    EXPECT_EQ(closer.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(closer.parentless);
}

TEST(VMessageBoxTest, FormattedTextIsReadAsUtf8)
{
    BoxCloser closer([](QMessageBox* box) { press(box, Qt::Key_Escape); });
    // The bytes C3 A9 are one character, U+00E9, in UTF-8. Read as Latin-1 they would show as two.
    VMessageWindow("%d files in %s", 3, "caf\xC3\xA9");
    ASSERT_TRUE(closer.seen);
    EXPECT_EQ(closer.text, QString("3 files in caf") + QChar(0x00E9));
}

TEST(VMessageBoxTest, ConfirmationIsTrueOnlyForOk)
{
    {
        BoxCloser closer([](QMessageBox* box) { press(box, Qt::Key_Escape); });
        EXPECT_FALSE(VConfirmationBox(VString("Delete?")));
        ASSERT_TRUE(closer.seen);
        EXPECT_EQ(closer.text, QString("Delete?"));
        EXPECT_EQ(closer.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(closer.default_button, QMessageBox::Cancel);
    }
    {
        // Return takes the default button, Cancel.
        BoxCloser closer([](QMessageBox* box) { press(box, Qt::Key_Return); });
        EXPECT_FALSE(VConfirmationBox(VString("Delete?")));
        EXPECT_TRUE(closer.seen);
    }
    {
        // Ok is clicked directly, since Return would land on the default button, Cancel.
        BoxCloser closer([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        EXPECT_TRUE(VConfirmationBox(VString("Delete?")));
        EXPECT_TRUE(closer.seen);
    }
    {
        BoxCloser closer([](QMessageBox* box) { box->button(QMessageBox::Cancel)->click(); });
        EXPECT_FALSE(VConfirmationBox(VString("Delete?")));
        EXPECT_TRUE(closer.seen);
    }
}

TEST(VMessageBoxTest, TitledWindowShowsTitleAndTextOrGoesToTheHook)
{
    {
        BoxCloser closer([](QMessageBox* box) { press(box, Qt::Key_Return); });
        VTitledMessageWindow(VString("Error"), VString("Failed to export image to /x/y.png\n"));
        ASSERT_TRUE(closer.seen);
        EXPECT_EQ(closer.title, QString("Error"));
        EXPECT_EQ(closer.text, QString("Failed to export image to /x/y.png\n"));
        EXPECT_EQ(closer.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_TRUE(closer.parentless);
    }
    // With a hook nothing is shown (no closer runs: a box would wait for
    // ever); removing it brings the box back.
    std::vector<std::pair<QString, QString>> seen;
    // The lambda holds a reference to the local vector, so the hook has to be cleared before the
    // vector goes out of scope.
    VSetTitledMessageWindowHook([&seen](const QString& t, const QString& x) { seen.emplace_back(t, x); });
    VTitledMessageWindow(VString("Error"), VString("disk full"));
    VSetTitledMessageWindowHook(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, QString("Error"));
    EXPECT_EQ(seen[0].second, QString("disk full"));
    BoxCloser closer([](QMessageBox* box) { press(box, Qt::Key_Escape); });
    VTitledMessageWindow(VString("Note"), VString("again"));
    EXPECT_TRUE(closer.seen);
    // Still one entry: the second message went to the box and not to the removed hook.
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
