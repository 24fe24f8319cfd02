// The consent dialog as the user meets it: its texts in order, the details
// shown by the link, a dialog that cannot be resized, nothing chosen at
// first, and exec() accepting only "Yes" confirmed.
#include "Source/Application/KYBodyAnalyticsPermissionDialog.h"
#include "tests/Source/Application/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace {

// The labels come in the order of the object tree, hidden ones included. The layout test depends
// on both: it reads texts by index, and the details are not shown at first.
QStringList label_texts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Gives null unless the dialog's button box holds exactly one button and it is a push button, so
// an added Cancel button would fail the tests that use this.
QPushButton* confirm_button(const QDialog& dialog)
{
    const QDialogButtonBox* box = dialog.findChild<QDialogButtonBox*>();
    return box && box->buttons().size() == 1 ? qobject_cast<QPushButton*>(box->buttons().front()) : nullptr;
}

TEST(KYBodyAnalyticsPermissionDialogTest, LayoutAndTexts)
{
    KYBodyAnalyticsPermissionDialog dialog;
    EXPECT_EQ(dialog.parent(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "");
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // This constraint ties the dialog to its size hint: the user cannot resize it, yet it follows
    // its contents when the details appear.
    EXPECT_EQ(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);

    const QStringList texts = label_texts(&dialog);
    // Indexes 0 to 4 are read below; further labels would be allowed.
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ(texts[0], "Please help us to improve our software.");
    EXPECT_EQ(texts[1], "Will you allow us to collect data from you? We will not be able to view your images and "
                        "the data will be kept anonymous.");
    EXPECT_EQ(texts[2], "<a href=\"detail\">Show details</a>");
    EXPECT_EQ(texts[3], "The data includes:");
    EXPECT_EQ(texts[4], "<ul><li>Usage statistics</li><li>Body shape information</li><li>Color statistics</li>"
                        "<li>Low-resolution image gradient measurements</li>"
                        "<li>Small image patches around the body</li></ul>");
    // The same search as in label_texts(), so index 1 is again the question.
    const QLabel* question = dialog.findChildren<QLabel*>()[1];
    EXPECT_TRUE(question->wordWrap());
    // Equal minimum and maximum fix the width, which gives the wrapped text a definite line
    // length.
    EXPECT_EQ(question->minimumWidth(), 500);
    EXPECT_EQ(question->maximumWidth(), 500);

    // Nothing is chosen at first: the placeholder shows and cannot be
    // picked, and Confirm waits for an answer.
    ASSERT_EQ(dialog.inq_choice()->count(), 3);
    EXPECT_EQ(dialog.inq_choice()->itemText(0), "Please choose");
    EXPECT_EQ(dialog.inq_choice()->itemText(1), "Yes, I would like to help.");
    EXPECT_EQ(dialog.inq_choice()->itemText(2), "No, I would like to opt out.");
    EXPECT_EQ(dialog.inq_choice()->currentIndex(), 0);
    EXPECT_EQ(dialog.inq_choice()->currentText(), "Please choose");
    // The item flags keep the user from picking the placeholder, but they do not stop code from
    // making it the current index, which is why it can be shown at first.
    const Qt::ItemFlags placeholder = dialog.inq_choice()->model()->index(0, 0).flags();
    EXPECT_FALSE(placeholder & Qt::ItemIsEnabled);
    EXPECT_FALSE(placeholder & Qt::ItemIsSelectable);
    EXPECT_TRUE(dialog.inq_choice()->model()->index(1, 0).flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(dialog.inq_choice()->model()->index(2, 0).flags() & Qt::ItemIsEnabled);
    QPushButton* confirm = confirm_button(dialog);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm, dialog.inq_confirm_button());
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_EQ(confirm->text(), "Confirm");
    // The accept role makes a click on the button emit the box's accepted() signal.
    EXPECT_EQ(dialog.findChild<QDialogButtonBox*>()->buttonRole(confirm), QDialogButtonBox::AcceptRole);
}

TEST(KYBodyAnalyticsPermissionDialogTest, TheLinkShowsTheDetailsAndTheDialogGrows)
{
    KYBodyAnalyticsPermissionDialog dialog;
    // The dialog must be shown first: isVisible() is false for a child of a hidden window,
    // whatever the child's own state.
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.inq_details_link()->isVisible());
    EXPECT_FALSE(dialog.inq_details_panel()->isVisible());
    const QSize before = dialog.size();
    // Any link target will do.
    emit dialog.inq_details_link()->linkActivated("elsewhere");
    // The layout answers the change through posted events, so the new height can be read only
    // after they have been processed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.inq_details_link()->isVisible());
    EXPECT_TRUE(dialog.inq_details_panel()->isVisible());
    EXPECT_GT(dialog.size().height(), before.height());
    // Still fixed after growing: both limits have moved to the new size.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    dialog.hide();
}

// Confirm is enabled by a real answer only, and going back to nothing is
// not possible from the keyboard either (the placeholder is skipped).
TEST(KYBodyAnalyticsPermissionDialogTest, ConfirmFollowsTheChoice)
{
    KYBodyAnalyticsPermissionDialog dialog;
    QComboBox* choice = dialog.inq_choice();
    QPushButton* confirm = dialog.inq_confirm_button();
    ASSERT_NE(confirm, nullptr);
    // Enabled and disabled rows alternate, so each step has to switch the button and a state left
    // over from the row before is noticed. Index -1 is a combo box with no current item.
    const struct {
        int index;
        bool enabled;
    } rows[] = {{KYBodyAnalyticsPermissionDialog::s_yes_choice, true},
                {KYBodyAnalyticsPermissionDialog::s_placeholder_choice, false},
                {KYBodyAnalyticsPermissionDialog::s_no_choice, true},
                {-1, false}};
    for (const auto& row : rows) {
        choice->setCurrentIndex(row.index);
        EXPECT_EQ(confirm->isEnabled(), row.enabled) << row.index;
    }
    dialog.show();
    // The loop ended at -1, so an answer is chosen again before the key press.
    choice->setCurrentIndex(KYBodyAnalyticsPermissionDialog::s_yes_choice);
    choice->setFocus();
    // The row above "Yes" is the placeholder. The combo box passes over disabled rows and finds
    // none further up, so the choice stays.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(choice, &up);
    EXPECT_EQ(choice->currentIndex(), KYBodyAnalyticsPermissionDialog::s_yes_choice);
    dialog.hide();
}

TEST(KYBodyAnalyticsPermissionDialogTest, OnlyYesConfirmedAccepts)
{
    struct Row
    {
        const char* what;
        int choice;
        bool press_confirm;  // else the window is closed
        int result;
    };
    // Of the six rows only the first accepts: closing the window is a refusal even when "Yes" is
    // the current choice.
    const int yes = KYBodyAnalyticsPermissionDialog::s_yes_choice;
    const int no = KYBodyAnalyticsPermissionDialog::s_no_choice;
    const int none = KYBodyAnalyticsPermissionDialog::s_placeholder_choice;
    const Row rows[] = {{"yes, confirmed", yes, true, QDialog::Accepted},
                        {"no, confirmed", no, true, QDialog::Rejected},
                        {"yes, window closed", yes, false, QDialog::Rejected},
                        {"no, window closed", no, false, QDialog::Rejected},
                        {"nothing chosen, window closed", none, false, QDialog::Rejected},
                        {"nothing selected, window closed", -1, false, QDialog::Rejected}};
    for (const Row& row : rows) {
        KYBodyAnalyticsPermissionDialog dialog;
        dialog.inq_choice()->setCurrentIndex(row.choice);
        // exec() blocks in its own event loop, so the user's action is queued beforehand and runs
        // once that loop starts. The captured references stay valid because exec() returns before
        // the loop body ends.
        QTimer::singleShot(0, &dialog, [&dialog, &row] {
            if (row.press_confirm)
                confirm_button(dialog)->click();
            else
                dialog.close();
        });
        EXPECT_EQ(dialog.exec(), row.result) << row.what;
    }
}

// With nothing chosen the confirmation does nothing: the dialog stays open
// (and is then closed, which means no).
TEST(KYBodyAnalyticsPermissionDialogTest, ConfirmingThePlaceholderKeepsTheDialogOpen)
{
    KYBodyAnalyticsPermissionDialog dialog;
    bool open_after_confirm = false;
    QTimer::singleShot(0, &dialog, [&dialog, &open_after_confirm] {
        // The disabled button cannot be clicked, so the confirmation is reached by its two other
        // ways: a direct call and the box's signal.
        dialog.process_confirmation();
        emit dialog.findChild<QDialogButtonBox*>()->accepted();
        // Has to be read before close(), after which it would be false in either case.
        open_after_confirm = dialog.isVisible();
        // Without this exec() would not return and the test would hang.
        dialog.close();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(open_after_confirm);
}

// Start-up asks only when the store holds no answer, and stores the answer
// once the dialog has returned.
TEST(KYBodyAnalyticsPermissionDialogTest, StartUpAsksOnceAndStoresTheAnswer)
{
    // Declared before the store, so the scratch settings are in place when the store is built and
    // outlive it.
    kytest::ScratchSettings scratch;
    QSettings store;
    // Starts as true, so the check below also fails if the timer's code never ran or left early at
    // its assertion.
    bool stored_while_open = true;
    QTimer::singleShot(0, [&stored_while_open, &store] {
        // The dialog is created inside s_ask_unless_answered(), so the test has no pointer to it
        // and finds it as the active modal window.
        auto* dialog = qobject_cast<KYBodyAnalyticsPermissionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        stored_while_open = store.contains(KYBodyAnalyticsPermissionDialog::s_settings_key);
        dialog->inq_choice()->setCurrentIndex(KYBodyAnalyticsPermissionDialog::s_no_choice);
        dialog->inq_confirm_button()->click();
    });
    // A dialog the answer missed is closed rather than left waiting (the
    // guard ends the timer with the test).
    QObject guard;
    QTimer::singleShot(5000, &guard, [] {
        if (QWidget* left_open = QApplication::activeModalWidget())
            left_open->close();
    });
    // True means that the question was asked, not that the user agreed: the answer given here is
    // "No".
    EXPECT_TRUE(KYBodyAnalyticsPermissionDialog::s_ask_unless_answered(&store));
    EXPECT_FALSE(stored_while_open);
    // The key is spelled out here instead of using the constant, so renaming the stored key would
    // be noticed; answers already saved under the old name would no longer be found.
    ASSERT_TRUE(store.contains("AnalyticsEnabled"));
    EXPECT_FALSE(store.value("AnalyticsEnabled").toBool());
    // Answered: no second dialog (one would hold the test here).
    EXPECT_FALSE(KYBodyAnalyticsPermissionDialog::s_ask_unless_answered(&store));
    // Without a store the function returns false and does not ask.
    EXPECT_FALSE(KYBodyAnalyticsPermissionDialog::s_ask_unless_answered(nullptr));
}

}  // namespace
