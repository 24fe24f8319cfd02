// The consent dialog as the user meets it: its texts in order, the details
// shown by the link, a dialog that cannot be resized, and exec() accepting
// only the first choice confirmed.
#include "Source/Application/KYBodyAnalyticsPermissionDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

namespace {

QStringList label_texts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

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
    EXPECT_EQ(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);

    const QStringList texts = label_texts(&dialog);
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ(texts[0], "Please help us to improve our software.");
    EXPECT_EQ(texts[1], "Will you allow us to collect data from you? We will not be able to view your images and "
                        "the data will be kept anonymous.");
    EXPECT_EQ(texts[2], "<a href=\"detail\">Show details</a>");
    EXPECT_EQ(texts[3], "The data includes:");
    EXPECT_EQ(texts[4], "<ul><li>Usage statistics</li><li>Body shape information</li><li>Color statistics</li>"
                        "<li>Low-resolution image gradient measurements</li>"
                        "<li>Small image patches around the body</li></ul>");
    const QLabel* question = dialog.findChildren<QLabel*>()[1];
    EXPECT_TRUE(question->wordWrap());
    EXPECT_EQ(question->minimumWidth(), 500);
    EXPECT_EQ(question->maximumWidth(), 500);

    ASSERT_EQ(dialog.inq_choice()->count(), 2);
    EXPECT_EQ(dialog.inq_choice()->itemText(0), "Yes, I would like to help.");
    EXPECT_EQ(dialog.inq_choice()->itemText(1), "No, I would like to opt out.");
    EXPECT_EQ(dialog.inq_choice()->currentIndex(), 0);
    QPushButton* confirm = confirm_button(dialog);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Confirm");
    EXPECT_EQ(dialog.findChild<QDialogButtonBox*>()->buttonRole(confirm), QDialogButtonBox::AcceptRole);
}

TEST(KYBodyAnalyticsPermissionDialogTest, TheLinkShowsTheDetailsAndTheDialogGrows)
{
    KYBodyAnalyticsPermissionDialog dialog;
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.inq_details_link()->isVisible());
    EXPECT_FALSE(dialog.inq_details_panel()->isVisible());
    const QSize before = dialog.size();
    // Any link target will do.
    emit dialog.inq_details_link()->linkActivated("elsewhere");
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.inq_details_link()->isVisible());
    EXPECT_TRUE(dialog.inq_details_panel()->isVisible());
    EXPECT_GT(dialog.size().height(), before.height());
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    dialog.hide();
}

TEST(KYBodyAnalyticsPermissionDialogTest, OnlyTheFirstChoiceConfirmedAccepts)
{
    struct Row
    {
        const char* what;
        int choice;
        bool press_confirm;  // else the window is closed
        int result;
    };
    const Row rows[] = {{"yes, confirmed", 0, true, QDialog::Accepted},
                        {"no, confirmed", 1, true, QDialog::Rejected},
                        {"yes, window closed", 0, false, QDialog::Rejected},
                        {"no, window closed", 1, false, QDialog::Rejected},
                        {"nothing selected, confirmed", -1, true, QDialog::Rejected}};
    for (const Row& row : rows) {
        KYBodyAnalyticsPermissionDialog dialog;
        dialog.inq_choice()->setCurrentIndex(row.choice);
        QTimer::singleShot(0, &dialog, [&dialog, &row] {
            if (row.press_confirm)
                confirm_button(dialog)->click();
            else
                dialog.close();
        });
        EXPECT_EQ(dialog.exec(), row.result) << row.what;
    }
}

}  // namespace
