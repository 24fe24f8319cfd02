// The program's application object and start-up path: file-open events
// posted before the controller exists, before the window is connected and
// after; the plug-in folder; command lines of options and files.
#include "Source/Application/KYBodyApplication.h"
#include "Source/Application/KYBodyFileDragDrop.h"
#include "Source/Application/KYBodyInit.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "tests/Source/Application/SettingsTestSupport.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using HLXVisionLib::VString;

namespace {

// A command line kept alive for the application object.
class CommandLine
{
public:
    // Copies the words first and takes pointers afterwards, since a vector that still grew could
    // move its strings. The pointers lead into this object's own text, so a copy of it would point
    // at the strings of the first. An empty word is fine: its pointer leads to the terminating
    // zero.
    explicit CommandLine(const std::vector<std::string>& words) : text(words)
    {
        for (std::string& word : text)
            pointers.push_back(&word[0]);
        // argv ends with a null pointer by convention; count leaves it out.
        pointers.push_back(nullptr);
        count = int(text.size());
    }
    // Qt's application classes take argc by reference and need it, like argv, for as long as the
    // application lives, so this must refer to the member and not a temporary.
    int& argc() { return count; }
    char** argv() { return pointers.data(); }

private:
    std::vector<std::string> text;
    std::vector<char*> pointers;
    int count = 0;
};

// Creates the file with its parent folders. A failed ASSERT leaves this helper alone; the calling
// test runs on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Qt takes over a posted event and deletes it, so it has to come from new. Processing events at
// once delivers it before the return, and callers can check its effect on the next line.
void post_file_open(const QString& path)
{
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(path));
    QCoreApplication::processEvents();
}

// One application object per test, over the given command line.
struct Program
{
    // Qt allows one application object at a time, so tests that loop build a Program inside the
    // loop body and let it go before the next.
    explicit Program(const std::vector<std::string>& words) : line(words), app(&init, line.argc(), line.argv())
    {
        QCoreApplication::setOrganizationName("Nimbrel");
        QCoreApplication::setApplicationName("KelvaryBody");
    }
    // Expects no export request, so command lines that carry one must call find_startup_path
    // directly, as the flag cases do.
    VString startup_path(bool* plugin = nullptr)
    {
        VString path;
        bool plugin_mode = false, flag = false, export_request = false;
        init.find_startup_path(path, plugin_mode, flag, export_request);
        if (plugin)
            *plugin = plugin_mode;
        EXPECT_FALSE(flag);
        EXPECT_FALSE(export_request);
        return path;
    }
    // The order of these members matters: app is given pointers into line and init, so both must
    // be built before it and destroyed after it.
    CommandLine line;
    KYBodyInit init;
    KYBodyApplication app;
};

class KYBodyApplicationTest : public ::testing::Test
{
protected:
    kytest::ScratchDir dir;
    // Builds a path inside the scratch folder without creating anything; touch does that.
    QString file(const char* name) const { return QString::fromStdString(dir.path()) + "/" + name; }
};

}  // namespace

// No controller is set here, so init itself has to keep the path. The command line's file exists
// too and wins until the event arrives, which shows that the event replaces it.
TEST_F(KYBodyApplicationTest, FileOpenBeforeTheControllerBecomesTheStartupPathOverTheCommandLine)
{
    const QString opened = file("opened.jpg");
    touch(opened);
    touch(file("named.jpg"));
    Program program({"/opt/kelvary/KelvaryBody", file("named.jpg").toStdString()});
    EXPECT_EQ(program.startup_path().to_q_string(), file("named.jpg"));

    post_file_open(opened);
    EXPECT_EQ(program.init.inq_path_to_open_at_startup(), opened);
    EXPECT_EQ(program.startup_path().to_q_string(), opened);
}

TEST_F(KYBodyApplicationTest, FileOpenBeforeTheWindowIsConnectedBecomesTheControllersStartupFile)
{
    kytest::ScratchSettings scratch;
    Program program({"/opt/kelvary/KelvaryBody"});
    KYBodyMain main(new KYBodySettings, nullptr, VString(""), false);
    // From here on an opened file goes to the controller and no longer into init's own path, which
    // stays empty.
    program.init.set_main(&main);
    EXPECT_FALSE(main.inqCommandLineFile());

    post_file_open(file("missing.jpg"));
    EXPECT_FALSE(main.inqCommandLineFile()) << "a file that does not exist is ignored";
    EXPECT_TRUE(program.init.inq_path_to_open_at_startup().isEmpty());

    // The capital extension checks that the case of the letters doesn't matter.
    const QString opened = file("photo.JPG");
    touch(opened);
    post_file_open(opened);
    EXPECT_TRUE(main.inqCommandLineFile());
    EXPECT_EQ(main.inq_startup_path().to_q_string(), opened);
    // main is declared after program and so is destroyed first; without this, init would be left
    // with a pointer to a dead controller.
    program.init.set_main(nullptr);
}

TEST_F(KYBodyApplicationTest, FileOpenAfterTheWindowIsConnectedIsDroppedOnTheWindow)
{
    kytest::ScratchSettings scratch;
    Program program({"/opt/kelvary/KelvaryBody"});
    KYBodyMain main(new KYBodySettings, nullptr, VString(""), false);
    program.init.set_main(&main);

    QObject root;
    auto* drop = new KYBodyFileDragDrop;
    drop->setObjectName("drag_drop");
    drop->setParent(&root);
    // The controller is handed the root alone and has to find the drop object among its children,
    // so the name and the parent must be set before this call.
    main.init_qml_connections(&root);
    ASSERT_EQ(main.inq_drag_drop(), drop);

    // The spy must listen before the event is posted, as it doesn't see earlier signals.
    QSignalSpy dropped(drop, &KYBodyFileDragDrop::dropped);
    const QString opened = file("with space.kyw");
    touch(opened);
    post_file_open(opened);
    // An ASSERT, because the next lines index the first signal, which has to exist.
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped[0][0].toString(), QUrl::fromLocalFile(opened).toString());
    EXPECT_TRUE(dropped[0][0].toString().startsWith("file:///"));
    EXPECT_FALSE(main.inqCommandLineFile()) << "the window opens it, not the start-up path";
    EXPECT_TRUE(program.init.inq_path_to_open_at_startup().isEmpty());
    program.init.set_main(nullptr);
}

// Plug-in mode here follows from the program's own path, with no option given. The last case shows
// that the bundle's name is matched with its capitals.
TEST_F(KYBodyApplicationTest, ProgramInsideThePluginBundleStartsPluginMode)
{
    kytest::ScratchSettings scratch;
    const QString photo = file("plugin input.tif");
    touch(photo);
    const QString bundle_program = file("KelvaryBodyVantagePlugin.app/Contents/MacOS/KelvaryBody");
    touch(bundle_program);
    struct Case
    {
        QString program;
        bool plugin;
    };
    for (const Case& c : {Case{bundle_program, true}, Case{file("KelvaryBody"), false},
                          Case{file("kelvarybodyvantageplugin.app/KelvaryBody"), false}}) {
        Program program({c.program.toStdString(), photo.toStdString()});
        // Starts at the opposite of the expected value, so a result that was never written fails.
        bool plugin = !c.plugin;
        const VString path = program.startup_path(&plugin);
        EXPECT_EQ(plugin, c.plugin) << c.program.toStdString();
        EXPECT_EQ(path.to_q_string(), photo);
        KYBodyMain main(new KYBodySettings, nullptr, path, plugin);
        EXPECT_EQ(main.inqPluginMode(), c.plugin);
        EXPECT_TRUE(main.inqCommandLineFile());
    }
}

// Words that begin with a dash are passed over, and the first other word is the path, whether or
// not such a file exists.
TEST_F(KYBodyApplicationTest, CommandLinesOfOptionsAndFiles)
{
    kytest::ScratchSettings scratch;
    const QString first = file("first.png"), second = file("second.png");
    touch(first);
    touch(second);
    struct Case
    {
        std::vector<std::string> words;
        QString path;
    };
    const std::string p = "/opt/kelvary/KelvaryBody";
    const std::vector<Case> cases = {
        {{p, "--maximised", first.toStdString(), second.toStdString()}, first},
        {{p, "--verbose", "-x"}, QString()},
        {{p}, QString()},
        {{p, "-a", "", first.toStdString()}, QString()},  // an empty argument counts as the path
    };
    for (const Case& c : cases) {
        Program program(c.words);
        EXPECT_EQ(program.startup_path().to_q_string(), c.path) << c.words.size();
    }

    // The plug-in's options: plug-in mode, and the export request (which is
    // the plug-in's too), wherever they stand; the path is still the first
    // word that is no option.
    struct FlagCase
    {
        std::vector<std::string> words;
        QString path;
        bool plugin;
        bool export_request;
    };
    // "--plugins" and "--export" resemble real options but must switch nothing on. An export
    // request brings plug-in mode with it, even without a path.
    const std::vector<FlagCase> flag_cases = {
        {{p, "--plugin-mode", first.toStdString()}, first, true, false},
        {{p, first.toStdString(), "--plugin-mode"}, first, true, false},
        {{p, "--plugin-export", first.toStdString()}, first, true, true},
        {{p, "--plugins", first.toStdString()}, first, false, false},
        {{p, "--export", second.toStdString(), first.toStdString()}, second, false, false},
        {{p, "--plugin-export"}, QString(), true, true},
    };
    for (const FlagCase& c : flag_cases) {
        Program program(c.words);
        VString path;
        bool plugin_mode = false, flag = false, export_request = false;
        program.init.find_startup_path(path, plugin_mode, flag, export_request);
        // Every row has at least two words, so words[1] can serve as its label.
        EXPECT_EQ(path.to_q_string(), c.path) << c.words[1];
        EXPECT_EQ(plugin_mode, c.plugin) << c.words[1];
        EXPECT_EQ(export_request, c.export_request) << c.words[1];
        EXPECT_FALSE(flag) << c.words[1];
    }

    // A start-up path that does not exist leaves no start-up file: the home
    // page shows.
    Program program({p, file("does not exist.jpg").toStdString()});
    // The path is still reported as it was typed; it is the controller that checks for the file
    // and then has nothing to load.
    const VString path = program.startup_path();
    EXPECT_EQ(path.to_q_string(), file("does not exist.jpg"));
    KYBodyMain main(new KYBodySettings, nullptr, path, false);
    EXPECT_FALSE(main.inqCommandLineFile());
    EXPECT_FALSE(main.loadCommandLineFile());
}
