#include "Source/Application/KYBodyAnalyticsPermissionDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QStringList>
#include <QVBoxLayout>

const QString KYBodyAnalyticsPermissionDialog::s_settings_key = QStringLiteral("AnalyticsEnabled");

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

    // Consent is an act: the list opens on a placeholder the user cannot
    // pick, and Confirm waits for a real answer.
    choice = new QComboBox(this);
    choice->addItem(tr("Please choose"));
    choice->addItem(tr("Yes, I would like to help."));
    choice->addItem(tr("No, I would like to opt out."));
    if (auto* items = qobject_cast<QStandardItemModel*>(choice->model()))
        if (QStandardItem* placeholder = items->item(s_placeholder_choice))
            placeholder->setFlags(placeholder->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    choice->setCurrentIndex(s_placeholder_choice);
    layout->addWidget(choice);

    auto* buttons = new QDialogButtonBox(this);
    confirm = buttons->addButton(tr("Confirm"), QDialogButtonBox::AcceptRole);
    confirm->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &KYBodyAnalyticsPermissionDialog::process_confirmation);
    connect(choice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { confirm->setEnabled(index == s_yes_choice || index == s_no_choice); });
    layout->addWidget(buttons);
}

void KYBodyAnalyticsPermissionDialog::process_confirmation()
{
    const int index = choice->currentIndex();
    if (index == s_yes_choice)
        accept();
    else if (index == s_no_choice)
        reject();
}

bool KYBodyAnalyticsPermissionDialog::s_ask_unless_answered(QSettings* store)
{
    if (!store || store->contains(s_settings_key))
        return false;
    KYBodyAnalyticsPermissionDialog consent;
    const bool agreed = consent.exec() == QDialog::Accepted;
    store->setValue(s_settings_key, agreed);
    store->sync();
    return true;
}

void KYBodyAnalyticsPermissionDialog::process_details_label_click()
{
    details_link->hide();
    details_panel->show();
}
