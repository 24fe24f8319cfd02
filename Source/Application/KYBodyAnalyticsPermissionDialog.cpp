#include "Source/Application/KYBodyAnalyticsPermissionDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

KYBodyAnalyticsPermissionDialog::KYBodyAnalyticsPermissionDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    layout->addWidget(new QLabel(tr("Please help us to improve our software."), this));

    auto* question = new QLabel(tr("Will you allow us to collect data from you? We will not be able to view your "
                                   "images and the data will be kept anonymous."),
                                this);
    question->setWordWrap(true);
    question->setFixedWidth(500);
    layout->addWidget(question);

    details_link = new QLabel(this);
    details_link->setTextFormat(Qt::RichText);
    details_link->setText(QStringLiteral("<a href=\"detail\">%1</a>").arg(tr("Show details").toHtmlEscaped()));
    details_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    details_link->setOpenExternalLinks(false);
    connect(details_link, &QLabel::linkActivated, this, &KYBodyAnalyticsPermissionDialog::process_details_label_click);
    layout->addWidget(details_link);

    details_panel = new QWidget(this);
    details_panel->setContentsMargins(0, 0, 0, 0);
    auto* details_layout = new QVBoxLayout(details_panel);
    details_layout->setContentsMargins(0, 0, 0, 0);
    details_layout->addWidget(new QLabel(tr("The data includes:"), details_panel));
    // The session-data packets carry small patches of the picture around the
    // body, so the list names them.
    const QStringList items = {tr("Usage statistics"), tr("Body shape information"), tr("Color statistics"),
                               tr("Low-resolution image gradient measurements"),
                               tr("Small image patches around the body")};
    QString list = QStringLiteral("<ul>");
    for (const QString& item : items)
        list += QStringLiteral("<li>") + item.toHtmlEscaped() + QStringLiteral("</li>");
    list += QStringLiteral("</ul>");
    auto* list_label = new QLabel(details_panel);
    list_label->setTextFormat(Qt::RichText);
    list_label->setText(list);
    details_layout->addWidget(list_label);
    details_panel->hide();
    layout->addWidget(details_panel);

    choice = new QComboBox(this);
    choice->addItem(tr("Yes, I would like to help."));
    choice->addItem(tr("No, I would like to opt out."));
    choice->setCurrentIndex(0);
    layout->addWidget(choice);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Confirm"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &KYBodyAnalyticsPermissionDialog::process_confirmation);
    layout->addWidget(buttons);
}

void KYBodyAnalyticsPermissionDialog::process_confirmation()
{
    if (choice->currentIndex() == 0)
        accept();
    else
        reject();
}

void KYBodyAnalyticsPermissionDialog::process_details_label_click()
{
    details_link->hide();
    details_panel->show();
}
