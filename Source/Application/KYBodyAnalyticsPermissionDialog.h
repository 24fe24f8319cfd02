// KYBodyAnalyticsPermissionDialog: the first-run question whether usage
// statistics may be collected. exec() gives Accepted when the user confirms
// the first choice ("Yes"), Rejected for the second or when the window is
// closed; start-up stores the answer as "AnalyticsEnabled".
//
// The dialog has a title bar with a close button only, cannot be resized
// and grows when its details are shown (any link of the details label
// shows them).
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QWidget;

class KYBodyAnalyticsPermissionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KYBodyAnalyticsPermissionDialog(QWidget* parent = nullptr);

    QComboBox* inq_choice() const { return choice; }
    QLabel* inq_details_link() const { return details_link; }
    QWidget* inq_details_panel() const { return details_panel; }

public slots:
    // Accepts with the first choice selected, rejects otherwise.
    void process_confirmation();
    // Hides the link and shows the details.
    void process_details_label_click();

private:
    QComboBox* choice = nullptr;
    QLabel* details_link = nullptr;
    QWidget* details_panel = nullptr;
};
