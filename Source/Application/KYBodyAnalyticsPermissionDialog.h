// KYBodyAnalyticsPermissionDialog: the first-run question whether usage
// statistics may be collected. The choice opens on the placeholder "Please
// choose", which cannot be picked, and Confirm stays disabled until the user
// picks "Yes" or "No": nobody agrees without choosing. exec() gives Accepted
// when the user confirms "Yes", Rejected when they confirm "No" or close the
// window; start-up stores the answer as "AnalyticsEnabled".
//
// The dialog has a title bar with a close button only, cannot be resized
// and grows when its details are shown (any link of the details label
// shows them).
#pragma once

#include <QDialog>

#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QWidget;

class KYBodyAnalyticsPermissionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KYBodyAnalyticsPermissionDialog(QWidget* parent = nullptr);

    // The rows of the choice.
    static constexpr int s_placeholder_choice = 0;
    static constexpr int s_yes_choice = 1;
    static constexpr int s_no_choice = 2;
    // The settings entry of the answer.
    static const QString s_settings_key;

    // Start-up: when the store holds no answer yet, asks and stores it
    // (true for "Yes" confirmed, false for "No" or a closed window) once
    // the dialog has returned. True when it asked.
    static bool s_ask_unless_answered(QSettings* store);

    QComboBox* inq_choice() const { return choice; }
    QPushButton* inq_confirm_button() const { return confirm; }
    QLabel* inq_details_link() const { return details_link; }
    QWidget* inq_details_panel() const { return details_panel; }

public slots:
    // Accepts with "Yes" chosen, rejects with "No"; nothing on the
    // placeholder.
    void process_confirmation();
    // Hides the link and shows the details.
    void process_details_label_click();

private:
    QComboBox* choice = nullptr;
    QPushButton* confirm = nullptr;
    QLabel* details_link = nullptr;
    QWidget* details_panel = nullptr;
};
