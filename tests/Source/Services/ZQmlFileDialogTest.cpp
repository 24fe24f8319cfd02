// The QML file dialog: open() returns only after the modal dialog was
// answered, with the chosen file as fileUrl; the dialog is set up from the
// element's properties.
#include "Source/Services/ZQmlFileDialog.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Answers the dialog of the next open() once it shows, and again every
// 200 ms while it stays up (on a busy machine the dialog may not take its
// first answer yet); a message box the dialog puts up over itself is
// closed, so a refused answer ends the test instead of waiting for a user.
void answer_when_shown(ZQmlFileDialog& element, std::function<void(QFileDialog*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto last = std::make_shared<QElapsedTimer>();
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, &element, answer, last, tries] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the file dialog asked: " << box->text().toStdString();
            box->reject();
            return;
        }
        QFileDialog* box = element.inq_dialog();
        if (!box || !box->isVisible())
            return;
        if (last->isValid() && last->elapsed() < 200)
            return;
        last->start();
        // An answer the dialog never takes fails the test instead of
        // holding it for ever.
        if (++*tries > 50) {
            ADD_FAILURE() << "the file dialog took none of 50 answers";
            box->reject();
            return;
        }
        answer(box);
    });
    // One open is answered: the answering ends with the dialog's answer (or
    // with the element).
    auto done = [timer] {
        timer->stop();
        timer->deleteLater();
    };
    QObject::connect(&element, &ZQmlFileDialog::accepted, timer, done);
    QObject::connect(&element, &ZQmlFileDialog::rejected, timer, done);
    QObject::connect(&element, &QObject::destroyed, timer, done);
    timer->start();
}

// Types the name into the dialog's file name field, as a user does.
// (QFileDialog::selectFile leaves the field alone while it has the
// keyboard, and an empty field accepts the folder itself.)
void type_name(QFileDialog* box, const QString& name)
{
    auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

}  // namespace

TEST(ZQmlFileDialogTest, OpenReturnsAfterAcceptWithTheChosenFile)
{
    kytest::ScratchDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString file = folder + "/picture.jpg";
    touch(file);
    touch(folder + "/notes.txt");

    ZQmlFileDialog element;
    element.set_title("Open Photograph");
    element.set_name_filters({"Images (*.jpg *.png)", "All files (*)"});
    element.set_folder(QUrl::fromLocalFile(folder));
    QSignalSpy accepted(&element, &ZQmlFileDialog::accepted);
    QSignalSpy rejected(&element, &ZQmlFileDialog::rejected);

    QString seen_title;
    QStringList seen_filters;
    QString seen_directory;
    bool seen_open = false;
    bool seen_modal = false;
    answer_when_shown(element, [&](QFileDialog* box) {
        seen_title = box->windowTitle();
        seen_filters = box->nameFilters();
        seen_directory = box->directory().absolutePath();
        seen_open = box->acceptMode() == QFileDialog::AcceptOpen && box->fileMode() == QFileDialog::ExistingFile;
        seen_modal = QApplication::activeModalWidget() == box || box->isModal();
        type_name(box, file);
        static_cast<QDialog*>(box)->accept();
    });
    element.open();

    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_EQ(element.inq_file_url(), QUrl::fromLocalFile(file));
    ASSERT_EQ(element.inq_file_urls().size(), 1);
    EXPECT_EQ(seen_title, "Open Photograph");
    EXPECT_EQ(seen_filters, QStringList({"Images (*.jpg *.png)", "All files (*)"}));
    EXPECT_EQ(QFileInfo(seen_directory).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    EXPECT_TRUE(seen_open);
    EXPECT_TRUE(seen_modal);
    EXPECT_EQ(element.inq_dialog(), nullptr);
}

TEST(ZQmlFileDialogTest, CancelEmitsRejectedAndKeepsTheLastFile)
{
    kytest::ScratchDir dir;
    const QString file = QString::fromStdString(dir.path()) + "/a.png";
    touch(file);
    ZQmlFileDialog element;
    answer_when_shown(element, [&](QFileDialog* box) {
        type_name(box, file);
        static_cast<QDialog*>(box)->accept();
    });
    element.open();
    ASSERT_EQ(element.inq_file_url(), QUrl::fromLocalFile(file));

    QSignalSpy accepted(&element, &ZQmlFileDialog::accepted);
    QSignalSpy rejected(&element, &ZQmlFileDialog::rejected);
    answer_when_shown(element, [](QFileDialog* box) { box->reject(); });
    element.open();
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(element.inq_file_url(), QUrl::fromLocalFile(file));
}

TEST(ZQmlFileDialogTest, SaveDialogAcceptsANewNameAndMultipleSelectionOpensMany)
{
    kytest::ScratchDir dir;
    const QString folder = QString::fromStdString(dir.path());
    {
        ZQmlFileDialog element;
        element.set_select_existing(false);
        bool save_mode = false;
        answer_when_shown(element, [&](QFileDialog* box) {
            save_mode = box->acceptMode() == QFileDialog::AcceptSave && box->fileMode() == QFileDialog::AnyFile;
            type_name(box, folder + "/new project.kyw");
            static_cast<QDialog*>(box)->accept();
        });
        element.open();
        EXPECT_TRUE(save_mode);
        EXPECT_EQ(element.inq_file_url(), QUrl::fromLocalFile(folder + "/new project.kyw"));
    }
    {
        touch(folder + "/one.jpg");
        touch(folder + "/two.jpg");
        ZQmlFileDialog element;
        element.set_select_multiple(true);
        element.set_folder(QUrl::fromLocalFile(folder));
        bool many = false;
        answer_when_shown(element, [&](QFileDialog* box) {
            many = box->fileMode() == QFileDialog::ExistingFiles;
            type_name(box, "\"one.jpg\" \"two.jpg\"");
            static_cast<QDialog*>(box)->accept();
        });
        element.open();
        EXPECT_TRUE(many);
        EXPECT_EQ(element.inq_file_urls().size(), 2);
    }
}

TEST(ZQmlFileDialogTest, PropertyChangesAreAnnouncedOnlyWhenTheyChange)
{
    ZQmlFileDialog element;
    QSignalSpy title(&element, &ZQmlFileDialog::titleChanged);
    QSignalSpy existing(&element, &ZQmlFileDialog::selectExistingChanged);
    element.set_title("A");
    element.set_title("A");
    element.set_select_existing(true);  // the default
    element.set_select_existing(false);
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(existing.count(), 1);
}

// A folder property naming a file (an export's proposed picture, a project
// not written yet) opens the dialog in that file's folder with its name in
// the name field; a plain folder keeps the field empty. Accepting as
// proposed gives that file.
TEST(ZQmlFileDialogTest, AFileAddressStartsInItsFolderWithItsName)
{
    kytest::ScratchDir dir;
    const QString folder = QString::fromStdString(dir.path());
    touch(folder + "/messi5.kyw");
    const struct {
        const char* what;
        QString start;
        QString name;  // proposed in the name field
        bool accept;   // else cancelled (a save over an existing file asks first)
    } rows[] = {{"a picture not written yet", folder + "/messi5.jpg", "messi5.jpg", true},
                {"an existing project", folder + "/messi5.kyw", "messi5.kyw", false},
                {"a folder", folder, "", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ZQmlFileDialog element;
        element.set_select_existing(false);
        element.set_folder(QUrl::fromLocalFile(row.start));
        QString seen_directory, seen_name;
        answer_when_shown(element, [&](QFileDialog* box) {
            seen_directory = box->directory().absolutePath();
            auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen_name = edit ? edit->text() : QStringLiteral("<no name field>");
            if (row.accept)
                static_cast<QDialog*>(box)->accept();
            else
                static_cast<QDialog*>(box)->reject();
        });
        element.open();
        EXPECT_EQ(QFileInfo(seen_directory).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
        EXPECT_EQ(seen_name, row.name);
        if (row.accept) {
            EXPECT_EQ(element.inq_file_url(), QUrl::fromLocalFile(row.start));
        }
    }
}
