// The controller's start-up file and plug-in members: the start-up file
// opened once the window is ready and announced as a recent file outside
// plug-in mode, the plug-in write-back only from an edit section, and the
// installer's warning when its folder is missing.
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "tests/Source/Application/SettingsTestSupport.h"
#include "tests/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using HLXVisionLib::VString;

namespace {

// The hash is taken from the bytes passed in, not from the disk, so it states what the file should
// hold. The QFile closes when it leaves scope, so the content is flushed before the caller uses
// the path.
QByteArray write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// An unreadable or vanished file gives an empty array. That cannot equal a 20-byte SHA-1, so a
// comparison with write_file()'s result fails instead of passing by accident.
QByteArray hash_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

class KYBodyMainPluginTest : public ::testing::Test
{
protected:
    // Fixture members outlive the locals of a test body, so each KYBodyMain made in a test is
    // destroyed before the settings and the folder it was used with.
    kytest::ScratchSettings scratch;
    kytest::ScratchDir dir;
    QString file(const char* name) const { return QString::fromStdString(dir.path()) + "/" + name; }
};

}  // namespace

TEST_F(KYBodyMainPluginTest, StartupFileIsAnnouncedAsRecentOutsidePluginModeOnly)
{
    // The space in the name tells the string forms of a URL apart: toString() shows it as a space,
    // an encoded form as %20. The signal must carry the toString() form, not the bare path.
    const QString photo = file("start up.png");
    write_file(photo, "not really a picture");
    const QString url = QUrl::fromLocalFile(photo).toString();
    for (bool plugin : {false, true}) {
        KYBodyMain main(new KYBodySettings, nullptr, VString(photo), plugin);
        // A QSignalSpy records only what is emitted after it is built, so it has to be attached
        // before loadCommandLineFile(). Each round has a new controller and spy, and its count
        // starts at 0.
        QSignalSpy recent(main.inq_signals(), &KYBodySignals::addRecentFile);
        ASSERT_TRUE(main.inqCommandLineFile());
        EXPECT_TRUE(main.loadCommandLineFile()) << "true whether or not the file opened";
        if (plugin) {
            EXPECT_EQ(recent.count(), 0);
        } else {
            ASSERT_EQ(recent.count(), 1);
            EXPECT_EQ(recent[0][0].toString(), url);
        }
        EXPECT_TRUE(main.inqCommandLineFile()) << "the start-up file is kept for the run";
    }
    KYBodyMain none(new KYBodySettings, nullptr, VString(""), false);
    QSignalSpy recent(none.inq_signals(), &KYBodySignals::addRecentFile);
    EXPECT_FALSE(none.loadCommandLineFile());
    EXPECT_EQ(recent.count(), 0);
}

TEST_F(KYBodyMainPluginTest, WriteBackOnlyInPluginModeAndFromAnEditSection)
{
    const QString photo = file("plugin.jpg");
    const QByteArray before = write_file(photo, "the plug-in's file");

    KYBodyMain normal(new KYBodySettings, nullptr, VString(photo), false);
    EXPECT_FALSE(normal.savePluginImage()) << "outside plug-in mode nothing is written";

    KYBodyMain plugin(new KYBodySettings, nullptr, VString(photo), true);
    EXPECT_EQ(plugin.inq_right_mode(), nullptr);
    EXPECT_TRUE(plugin.savePluginImage()) << "before any section there is nothing to write: the plug-in may return";
    // The markup sections report success although they write nothing, so the return value means
    // that the plug-in may return, not that a file was saved.
    for (const char* markup : {"MARKUP_VIEW", "MARKUP_FACE", "MARKUP_SKELETON"}) {
        ASSERT_TRUE(plugin.goto_right_mode(markup, false)) << markup;
        EXPECT_TRUE(plugin.savePluginImage()) << markup;
    }
    EXPECT_EQ(hash_of(photo), before) << "markup writes nothing back";

    // An edit section without an open photograph: the export fails, so the
    // window must stay open (false) and the file is untouched.
    ASSERT_TRUE(plugin.goto_right_mode("EDIT_SHAPE", false));
    EXPECT_FALSE(plugin.savePluginImage());
    EXPECT_EQ(hash_of(photo), before);
}

TEST_F(KYBodyMainPluginTest, MissingInstallerFolderIsReported)
{
    KYBodyMain main(new KYBodySettings, nullptr, VString(""), false);
    const QString folder = KYBodyMain::inq_plugin_installer_path();
    EXPECT_EQ(folder, QCoreApplication::applicationDirPath() + "/Vantage Filter Plugin");
    // A folder of this name beside the test program would make the rest of the test meaningless,
    // so it stops here.
    ASSERT_FALSE(QFile::exists(folder));

    QString text;
    QTimer timer;
    // The text is compared right after run_plugin_installer() returns, so the box must be read and
    // closed while that call is still waiting on it. The timer, started beforehand, does this from
    // the box's own event loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick that comes before the box is on screen returns with the timer still running, and
        // the next one tries again 20 ms later.
        if (!box || !box->isVisible())
            return;
        text = box->text();
        timer.stop();
        box->close();
    });
    timer.start(20);
    main.run_plugin_installer();
    EXPECT_EQ(main.inq_plugin_installer_message(), "Could not find plug-in installer:");
    EXPECT_EQ(text, "<p>Could not find plug-in installer:<br>" + folder +
                        "</p><p>Please try re-installing the application.</p>");
}
