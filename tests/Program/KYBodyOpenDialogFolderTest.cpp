// The shell's four open dialogs as the program shows them: with a widget
// application object, Qt Quick's file dialog is a QFileDialog of its own,
// and the folder a user sees in it is that dialog's directory. Each must
// show the folder the shell gave it, the first time it opens too.
#include "Source/Application/KYBodyInit.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The dialogs over stand-ins of the window, the session and the settings
// (the names the dialogs look up in their context).
QByteArray dialogs_document(const QString& source_dir)
{
    const QString folder = QUrl::fromLocalFile(source_dir + "/Qml/Dialogs").toString();
    const QString main = QUrl::fromLocalFile(source_dir + "/Qml/Main").toString();
    return QStringLiteral(
               "import QtQuick 2.15\n"
               "import \"%1\"\n"
               "import \"%2\"\n"
               "Item {\n"
               "  ApplicationProperties { id: properties }\n"
               "  KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }\n"
               "  QtObject { id: settings; property url dialog_path: \"\"; property bool doneMarkupTutorial: false;"
               "             property int jpeg_quality: 90 }\n"
               "  QtObject { id: mainWindow; property bool plugin_mode: false; property bool force_close: false;"
               "             function hide_home_page() {} function show_home_page() {} function close() {} }\n"
               "  QtObject { id: session; function using_tutorial() { return false }"
               "             function inq_filename() { return \"\" } function open(url) { return true }"
               "             function open_lite(url) { return true } function url_to_local_path(url) { return \"\" + url }"
               "             function local_path_to_url(path) { return \"file://\" + path } }\n"
               "  QtObject { id: ky_signals; signal sessionStarted(); signal showMessageDialog(string message_title, string message_text);"
               "             signal showMessageAfterFirstMarkup(); signal showMissedFaceBox(); signal showWarpFixerRightCanvasDialog();"
               "             signal setFilePath(string file_path_from_core); signal addRecentFile(string file_url) }\n"
               "  ListModel { id: recentFilesModelImage; function add(p, n) {} }\n"
               "  KYBodyDialogs { objectName: \"dialogs\" }\n"
               "}\n")
        .arg(folder, main)
        .toUtf8();
}

// The file dialog widget on the screen now, if any.
QFileDialog* shown_file_dialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget))
            if (dialog->isVisible())
                return dialog;
    return nullptr;
}

}  // namespace

TEST(KYBodyOpenDialogFolder, EachOpenDialogShowsItsFolderTheFirstTimeItOpens)
{
    static int argc = 1;
    static char name[] = "KYBodyOpenDialogFolderTest";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    KYBodyInit::register_qml_types();

    QTemporaryDir chosen;
    ASSERT_TRUE(chosen.isValid());
    ASSERT_NE(QDir(chosen.path()).canonicalPath(), QDir::current().canonicalPath());

    const struct
    {
        const char* function;
        const char* dialog;
    } opens[] = {
        {"open_file_dialog_open", "dialog_open"},
        {"open_file_dialog_open_image", "dialog_open_image"},
        {"open_file_dialog_open_image_lite", "dialog_open_image_lite"},
        {"open_file_dialog_open_project", "dialog_open_project"},
    };
    for (const auto& open : opens) {
        SCOPED_TRACE(open.function);
        // A new set of dialogs for each, so each dialog opens for the first time.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(dialogs_document(QString::fromStdString(kytest::source_dir())), QUrl("file:///dialogs.qml"));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        QObject* dialogs = root->findChild<QObject*>("dialogs");
        ASSERT_NE(dialogs, nullptr);
        QObject* dialog = dialogs->findChild<QObject*>(open.dialog);
        ASSERT_NE(dialog, nullptr);

        ASSERT_TRUE(QMetaObject::invokeMethod(dialogs, "set_open_dialog_folders",
                                              Q_ARG(QVariant, QUrl::fromLocalFile(chosen.path()).toString())));
        ASSERT_TRUE(QMetaObject::invokeMethod(dialogs, open.function));
        QFileDialog* shown = nullptr;
        for (int i = 0; i < 50 && !shown; ++i) {
            QTest::qWait(20);
            shown = shown_file_dialog();
        }
        KYTEST_REQUIRE(shown != nullptr, "Qt Quick's file dialog is not a widget dialog on this platform");
        EXPECT_EQ(QDir(shown->directory()).canonicalPath().toStdString(),
                  QDir(chosen.path()).canonicalPath().toStdString());
        QMetaObject::invokeMethod(dialog, "close");
        QTest::qWait(20);
    }
}
