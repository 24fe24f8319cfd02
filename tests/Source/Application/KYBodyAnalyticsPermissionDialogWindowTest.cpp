// The consent dialog on a real X display, driven by the mouse as a user does
// and read back from the screen: Confirm is drawn disabled until a choice is
// made, the open list is drawn in the list's own colours (not a black
// rectangle), and the answer lands in the settings file only once the
// dialog has returned. They run under Xvfb (the "window" label) and skip on
// the offscreen platform.
#include "Source/Application/KYBodyAnalyticsPermissionDialog.h"
#include "tests/Source/Application/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

bool on_window_platform()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define KY_NEEDS_WINDOW()                                                                   \
    if (!on_window_platform())                                                              \
    GTEST_SKIP() << "reads the X display: runs under Xvfb with the window test label"

// What the X server shows of the widget's window, cut to the widget.
QImage on_screen(QWidget* widget)
{
    QWidget* window = widget->window();
    QScreen* screen = window->screen();
    if (!screen)
        return QImage();
    const QImage all = screen->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return all.copy(rect);
}

// The darkest grey level inside the rectangle shrunk by the margin (the
// button's frame is left out).
int darkest(const QImage& image, int margin)
{
    int low = 255;
    for (int y = margin; y < image.height() - margin; ++y)
        for (int x = margin; x < image.width() - margin; ++x)
            low = std::min(low, qGray(image.pixel(x, y)));
    return low;
}

// The share of pixels within 8 levels of the colour in every channel.
double share_near(const QImage& image, QColor colour)
{
    if (image.isNull() || image.width() * image.height() == 0)
        return 0.0;
    long near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            near += std::abs(qRed(p) - colour.red()) <= 8 && std::abs(qGreen(p) - colour.green()) <= 8 &&
                    std::abs(qBlue(p) - colour.blue()) <= 8;
        }
    return double(near) / double(image.width() * image.height());
}

// Runs the steps one after the other from inside the dialog's exec(), each
// once its condition holds (checked every 50 ms); a step that never comes
// within 5 s fails the test and closes the dialog.
struct Driver {
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> steps;
    size_t next = 0;
    int ticks = 0;
    QTimer timer;

    void start()
    {
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (next >= steps.size()) {
                timer.stop();
                return;
            }
            if (++ticks > 100) {
                ADD_FAILURE() << "step " << next << " never came";
                timer.stop();
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
                return;
            }
            if (!steps[next].ready())
                return;
            ticks = 0;
            steps[next++].act();
        });
        timer.start();
    }
};

KYBodyAnalyticsPermissionDialog* shown_dialog()
{
    auto* dialog = qobject_cast<KYBodyAnalyticsPermissionDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed() ? dialog
                                                                                                         : nullptr;
}

}  // namespace

// A user opens the list with the mouse, picks an answer in it and confirms;
// a user who closes the window says no. Before the pick Confirm is drawn in
// the disabled text colour and a click on it does nothing; the open list
// shows the list's base or window colour over most of it and hardly any
// black; after the pick Confirm's
// text is drawn dark. The settings file holds the answer only afterwards.
TEST(KYBodyAnalyticsPermissionDialogWindow, ConsentIsChosenWithTheMouse)
{
    KY_NEEDS_WINDOW();
    struct Row {
        const char* what;
        int pick;  // the row picked in the list; the placeholder: none
        bool confirm;
        const char* stored;
    };
    const Row rows[] = {{"yes confirmed", KYBodyAnalyticsPermissionDialog::s_yes_choice, true, "true"},
                        {"no confirmed", KYBodyAnalyticsPermissionDialog::s_no_choice, true, "false"},
                        {"window closed unanswered", KYBodyAnalyticsPermissionDialog::s_placeholder_choice, false,
                         "false"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kytest::ScratchSettings scratch;
        QSettings store;
        const QString file = store.fileName();
        KYBodyAnalyticsPermissionDialog* dialog = nullptr;
        int disabled_dark = -1, enabled_dark = -1;
        double list_base = -1.0, list_black = -1.0;
        bool stored_while_open = true, open_after_early_click = false;
        QPalette palette;

        Driver driver;
        driver.steps.push_back({[&] { return (dialog = shown_dialog()) != nullptr; }, [&] {
            QTest::qWait(100);
            palette = dialog->inq_confirm_button()->palette();
            disabled_dark = darkest(on_screen(dialog->inq_confirm_button()), 4);
            QTest::mouseClick(dialog->inq_confirm_button(), Qt::LeftButton);
            open_after_early_click = dialog->isVisible();
            stored_while_open = QFile::exists(file) || store.contains(KYBodyAnalyticsPermissionDialog::s_settings_key);
            if (row.pick != KYBodyAnalyticsPermissionDialog::s_placeholder_choice)
                QTest::mouseClick(dialog->inq_choice(), Qt::LeftButton);
        }});
        if (row.pick != KYBodyAnalyticsPermissionDialog::s_placeholder_choice) {
            driver.steps.push_back({[&] {
                QWidget* list = dialog->inq_choice()->view()->window();
                return list->isVisible() && list->windowHandle() && list->windowHandle()->isExposed();
            }, [&] {
                // A release sooner than a double-click's interval after the
                // list opened is taken as the end of the opening click.
                QTest::qWait(QApplication::doubleClickInterval() + 200);
                QAbstractItemView* view = dialog->inq_choice()->view();
                const QImage list = on_screen(view->window());
                if (qEnvironmentVariableIsSet("KY_SAVE_SCREENS"))
                    list.save(QString::fromLocal8Bit(qgetenv("KY_SAVE_SCREENS")) + "/consent_list.png");
                // The list paints its rows over the base or the window
                // colour, as the style has it.
                list_base = std::max(share_near(list, view->palette().color(QPalette::Base)),
                                     share_near(list, view->palette().color(QPalette::Window)));
                list_black = share_near(list, QColor(0, 0, 0));
                const QRect cell = view->visualRect(view->model()->index(row.pick, 0));
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            }});
            driver.steps.push_back({[&] { return !dialog->inq_choice()->view()->window()->isVisible(); }, [&] {
                QTest::qWait(150);
                enabled_dark = darkest(on_screen(dialog->inq_confirm_button()), 4);
                if (row.confirm)
                    QTest::mouseClick(dialog->inq_confirm_button(), Qt::LeftButton);
                else
                    dialog->close();
            }});
        } else {
            driver.steps.push_back({[] { return true; }, [&] { dialog->close(); }});
        }
        driver.start();
        EXPECT_TRUE(KYBodyAnalyticsPermissionDialog::s_ask_unless_answered(&store));
        EXPECT_EQ(driver.next, driver.steps.size());

        EXPECT_TRUE(open_after_early_click) << "Confirm answered before a choice";
        EXPECT_FALSE(stored_while_open);
        // Drawn disabled: nothing darker than the disabled text colour
        // (less a margin for the text's smoothing).
        const int disabled_text = qGray(palette.color(QPalette::Disabled, QPalette::ButtonText).rgb());
        const int enabled_text = qGray(palette.color(QPalette::Active, QPalette::ButtonText).rgb());
        ASSERT_GT(disabled_text - enabled_text, 60) << "the style draws both states alike";
        EXPECT_GE(disabled_dark, disabled_text - 30);
        if (row.pick != KYBodyAnalyticsPermissionDialog::s_placeholder_choice) {
            EXPECT_LE(enabled_dark, enabled_text + 60);
            EXPECT_GT(list_base, 0.5) << "the open list is not drawn in its colours";
            EXPECT_LT(list_black, 0.1) << "the open list is black";
        }
        store.sync();
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_TRUE(text.readAll().contains(QByteArray("AnalyticsEnabled=") + row.stored));
    }
}
