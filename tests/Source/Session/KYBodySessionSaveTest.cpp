// Saving, autosave and closing: the saved path and name, a save that
// cannot be completed (a file-size limit in a forked child) leaves the old
// file as it was, the autosave threshold, and what closing clears.
#include "Source/Session/KYBodySession.h"

#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Session/KYBodySessionStreamWrite.h"
#include "Source/Session/KYBodySessionWrite.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace sessiontest;

namespace {

// Moves the file's modification time back by the given seconds, so a test can reach the autosave
// threshold without waiting. The ASSERT macros return from this helper only: the calling test goes
// on after a failure here, and its later age checks then work on an unaged file.
void age_file(const QString& path, int seconds)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}

// Age in whole seconds, measured against the clock at the time of the call. Time also passes while
// a test runs, so callers compare with a bound and a second or two of slack, not with an exact
// age.
qint64 age_of(const QString& path)
{
    return QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime());
}

}  // namespace

TEST(KYBodySessionSave, ThePathBecomesAProjectFileAndTheNameStaysAsGiven)
{
    SessionFixture s;
    ScratchHome home;
    s.make_document(write_picture(s.dir, "y.png", 400, 320, false));
    auto titles = modetest::spy(s.main()->inq_signals(), &KYBodySignals::updateTitleBarFilename);
    auto folders = modetest::spy(s.main()->inq_signals(), &KYBodySignals::setFilePath);
    s.session()->set_modified(true);
    // The name passed in ends in .png but the bytes go to y.kyw beside it, so the photograph is
    // not overwritten. The session still reports y.png as its name, while the title signal carries
    // the path really written.
    EXPECT_TRUE(s.session()->save_project(s.url("y.png")));
    EXPECT_TRUE(QFileInfo::exists(s.path("y.kyw")));
    // The name with a trailing plus is the temporary of a save; a finished save must leave none
    // behind.
    EXPECT_FALSE(QFileInfo::exists(s.path("y.kyw+")));
    EXPECT_EQ(s.session()->inq_filename(), s.url("y.png"));
    EXPECT_FALSE(s.session()->inq_modified());
    ASSERT_EQ(titles->count(), 1);
    EXPECT_EQ(std::get<0>(titles->calls.back()), s.path("y.kyw"));
    ASSERT_EQ(folders->count(), 1);
    EXPECT_EQ(std::get<0>(folders->calls.back()), QFileInfo(s.path("y.kyw")).absolutePath());
    // Paths the dialogs propose from that name.
    EXPECT_EQ(s.session()->inq_session_file_url("tif"), QUrl::fromLocalFile(s.path("y.tif")));
    EXPECT_EQ(s.session()->inq_project_filepath(), s.url("y.png"));
    // A name that is no local file writes nothing and says so.
    auto dialogs = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showMessageDialog);
    // The save above cleared the flag. It is set again so that the check below can tell a failed
    // save, which leaves it set, from a successful one.
    s.session()->set_modified(true);
    EXPECT_FALSE(s.session()->save_project("http://example.org/z.kyw"));
    ASSERT_EQ(dialogs->count(), 1);
    EXPECT_EQ(std::get<0>(dialogs->calls.back()), "Error");
    EXPECT_TRUE(std::get<1>(dialogs->calls.back()).startsWith("Failed to write project file to "));
    EXPECT_TRUE(s.session()->inq_modified());
    // The failed target is not adopted: the name of the last successful save stays.
    EXPECT_EQ(s.session()->inq_filename(), s.url("y.png"));
}

TEST(KYBodySessionSave, NewPhotographPaths)
{
    SessionFixture s;
    write_picture(s.dir, "a.jpg", 320, 320, false);
    ASSERT_TRUE(s.session()->open(s.url("a.jpg")));
    // No save has happened yet, so the project path is derived from the photograph: same folder
    // and base name, a.jpg giving a.kyw.
    EXPECT_EQ(s.session()->inq_project_filepath(), s.path("a.kyw"));
    EXPECT_EQ(s.session()->inq_project_url(), QUrl::fromLocalFile(s.path("a.kyw")));
    EXPECT_EQ(s.session()->inq_dir_url(), QUrl::fromLocalFile(s.dir.path()));
    EXPECT_EQ(s.session()->inq_session_file_url(), QUrl::fromLocalFile(s.path("a.kyw")));
    EXPECT_EQ(s.session()->inq_filedialog_folder(), s.dir.path());
    // The folder is also written to the settings, not only held by the session.
    EXPECT_EQ(QSettings().value("filedialogFolder").toString(), s.dir.path());
}

// A save or an autosave cut short by the disk keeps the file it would
// have replaced and leaves no temporary.
TEST(KYBodySessionSave, AFailedWriteKeepsTheOldFile)
{
    SessionFixture s;
    ScratchHome home;
    s.make_document(write_picture(s.dir, "keep.png", 400, 320, false));
    ASSERT_TRUE(s.session()->save_project(s.url("keep.kyw")));
    // The save just before cleared the modified flag and the autosave is still written, so it does
    // not depend on that flag. With no autosave file present there is no age to wait for either.
    s.session()->autosave_project_if_necessary();
    s.session()->wait_for_autosave();
    const QString autosave = s.session()->inq_autosave_path(false);
    ASSERT_TRUE(QFileInfo::exists(autosave));
    const std::vector<unsigned char> old_project = file_bytes(s.path("keep.kyw"));
    const std::vector<unsigned char> old_autosave = file_bytes(autosave);
    // The limit below is half this size. A project of more than 20000 bytes leaves room for at
    // least 10000, so the write gets well under way before it is cut.
    ASSERT_GT(old_project.size(), 20000u);
    // Makes the next save differ from the files on disk. Without a change, the byte comparisons
    // below could not tell a kept file from a rewritten one.
    s.session()->set_session_value(99);
    const rlim_t limit = static_cast<rlim_t>(old_project.size() / 2);
    auto dialogs = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showMessageDialog);
    // 1000 seconds is well past the threshold of 300, so the autosave below is due and really
    // tries to write.
    age_file(autosave, 1000);
    {
        // The limit holds for this block only. The autosave must be waited for inside it, or the
        // worker could still be writing once the limit is lifted.
        FileSizeLimit cut(limit);
        ASSERT_TRUE(cut.ok);
        s.session()->set_modified(true);
        EXPECT_FALSE(s.session()->save_project(s.url("keep.kyw")));
        s.session()->autosave_project_if_necessary();
        s.session()->wait_for_autosave();
    }
    // One dialog for each failed write, in call order: the user's save first, then the autosave.
    ASSERT_EQ(dialogs->count(), 2);
    // The user's save names the file and the writer's cause.
    const QString head = "Failed to write project file to " + s.path("keep.kyw") + "\n";
    EXPECT_TRUE(std::get<1>(dialogs->calls[0]).startsWith(head)) << std::get<1>(dialogs->calls[0]).toStdString();
    EXPECT_TRUE(std::get<1>(dialogs->calls[0]).mid(head.size()).startsWith("Z"))
        << std::get<1>(dialogs->calls[0]).toStdString();
    // Unlike the user's save, the autosave's message ends after the line break and names no cause.
    EXPECT_EQ(std::get<1>(dialogs->calls[1]), "Failed to write project file to " + autosave + "\n");
    EXPECT_TRUE(s.session()->inq_modified());
    EXPECT_EQ(s.session()->inq_filename(), s.url("keep.kyw"));
    // The old autosave keeps its age as well as its bytes; a replaced file would be only seconds
    // old.
    EXPECT_GE(age_of(autosave), 999);
    EXPECT_TRUE(file_bytes(s.path("keep.kyw")) == old_project);
    EXPECT_TRUE(file_bytes(autosave) == old_autosave);
    EXPECT_FALSE(QFileInfo::exists(s.path("keep.kyw+")));
    EXPECT_FALSE(QFileInfo::exists(autosave + "+"));
    // Without the limit the same save goes through.
    EXPECT_TRUE(s.session()->save_project(s.url("keep.kyw")));
    EXPECT_FALSE(file_bytes(s.path("keep.kyw")) == old_project);
}

// The autosave's two parts, the GUI thread's copy and the worker's
// encoding, give the bytes of a save in one go; what changes in the
// document after the copy is not in them.
TEST(KYBodySessionSave, AutosaveCopiesTheDocumentAndEncodesTheSameStream)
{
    SessionFixture s;
    ScratchHome home;
    s.make_document(write_picture(s.dir, "parts.png", 400, 320, false));
    // Reference bytes, taken before the copy and before any change to the document.
    const std::vector<unsigned char> whole = s.stream();
    std::shared_ptr<KYBodySessionWrite::Prepared> prepared = KYBodySessionWrite::prepare(s.session(), true);
    // Two blocks are left for the worker to encode. Their order is checked too, as the changes
    // below aim at the data behind them.
    ASSERT_EQ(prepared->deferred.size(), 2u);
    EXPECT_EQ(prepared->deferred[0].type, 0x1603);
    EXPECT_EQ(prepared->deferred[1].type, 0x1701);
    // The copies stand alone: the skin map and the brushed layer change
    // under them.
    BodySculpting::BodyModel* first = s.session()->inq_project()->inq_body_model(0);
    ASSERT_TRUE(first->inq_has_skin_map());
    first->inq_skin_map()->threshold = 17;
    BodySculpting::ImageRetexturer* r = s.session()->inq_image_manipulator()->inq_image_retexturer();
    ASSERT_NE(r, nullptr);
    ZGeneralPixelMap patch(8, 8, r->inq_p_brushed_image()->inq_pixelformat());
    patch.fill(static_cast<unsigned char>(200));
    r->set_brushed_rect(&patch, ZIntRect(ZIntVector2(100, 100), 8, 8));
    // Shows that the two changes do reach a new save. Otherwise the match below would prove
    // nothing about the copies.
    EXPECT_FALSE(s.stream() == whole);
    const ZData finished = KYBodySessionStreamWrite::finish(prepared->written, prepared->deferred);
    EXPECT_TRUE(bytes_of(finished) == whole);

    // Written by the worker, the autosave file is those bytes too.
    first->inq_skin_map()->threshold = 128;
    // Taken right before the autosave with no change in between, so both describe the same
    // document. It still holds the brushed patch and so differs from the first reference.
    const std::vector<unsigned char> now = s.stream();
    s.session()->autosave_project_if_necessary();
    s.session()->wait_for_autosave();
    EXPECT_FALSE(s.session()->inq_autosave_running());
    EXPECT_TRUE(file_bytes(s.session()->inq_autosave_path(false)) == now);
}

TEST(KYBodySessionSave, AutosaveAtItsThreshold)
{
    SessionFixture s;
    ScratchHome home;
    const QString autosave = s.session()->inq_autosave_path(true);
    ASSERT_FALSE(autosave.isEmpty());
    EXPECT_TRUE(autosave.startsWith(home.dir.path()));
    EXPECT_TRUE(autosave.endsWith("/autosave.kyw"));
    // The ages of 299 and 300 seconds used below are the two sides of this value; a new default
    // needs new ages there.
    ASSERT_EQ(s.main()->inq_settings()->inq_autosave_threshold(), 300);
    // No project: nothing is written and the autosave counts as done.
    s.session()->autosave_project_if_necessary();
    s.session()->wait_for_autosave();
    EXPECT_FALSE(QFileInfo::exists(autosave));

    s.make_document(write_picture(s.dir, "auto.png", 400, 320, false));
    s.session()->set_modified(true);
    s.session()->autosave_project_if_necessary();
    s.session()->wait_for_autosave();
    ASSERT_TRUE(s.session()->autosave_file_exists());
    EXPECT_LE(age_of(autosave), 2);
    // An autosave is not a save by the user: the document still counts as unsaved.
    EXPECT_TRUE(s.session()->inq_modified());
    const std::vector<unsigned char> first = file_bytes(autosave);

    // The value 41 marks the later state. At 299 seconds the file is one short of the threshold
    // and must keep the earlier bytes.
    s.session()->set_session_value(41);
    age_file(autosave, 299);
    s.session()->autosave_project_if_necessary();
    s.session()->wait_for_autosave();
    EXPECT_GE(age_of(autosave), 298);
    EXPECT_TRUE(file_bytes(autosave) == first);

    // Exactly 300 seconds is enough, so the threshold itself is included. The value set before the
    // skipped autosave now gets written.
    age_file(autosave, 300);
    s.session()->autosave_project_if_necessary();
    s.session()->wait_for_autosave();
    EXPECT_LE(age_of(autosave), 2);
    // The session value is the last four bytes, high byte first: 0, 0, 0, 41.
    EXPECT_EQ(payload_of(file_bytes(autosave), 0x1200), (std::vector<unsigned char>{0, 0, 0, 1, 0, 0, 0, 41}));

    // A reopened autosave is unsaved work without a name.
    const QString before_folder = s.session()->inq_filedialog_folder();
    s.session()->open_autosaved_project();
    ASSERT_TRUE(s.session()->inq_file_is_open());
    EXPECT_TRUE(s.session()->inq_modified());
    EXPECT_TRUE(s.session()->inq_filename().isEmpty());
    EXPECT_EQ(s.session()->inq_session_value(), 41);
    EXPECT_EQ(s.session()->inq_filedialog_folder(), before_folder);

    // A successful save removes it.
    EXPECT_TRUE(s.session()->save_project(s.url("named.kyw")));
    EXPECT_FALSE(s.session()->autosave_file_exists());
}

TEST(KYBodySessionSave, NoAutosaveInPluginModeOrATutorial)
{
    ScratchHome home;
    SessionFixture s;
    s.make_document(write_picture(s.dir, "tut.png", 400, 320, false));
    ASSERT_TRUE(s.session()->save_project(s.url("tut.kyw")));
    // Reopened under a tutorial name, the document would otherwise be due for an autosave, since
    // no autosave file is present.
    ASSERT_TRUE(s.session()->open(s.url("tut.kyw"), false, "some_tutorial"));
    EXPECT_TRUE(s.session()->using_tutorial());
    s.session()->autosave_project_if_necessary();
    s.session()->wait_for_autosave();
    EXPECT_FALSE(s.session()->autosave_file_exists());

    modetest::MainFixture plugin_store;
    KYBodyMain plugin(new KYBodySettings(), nullptr, HLXVisionLib::VString(), true);
    plugin.inq_session()->set_project(std::make_unique<BodySculpting::BodyModelProject>(
        HLXVisionLib::VString(s.path("tut.png").toStdString())));
    // Without an open project the autosave would be skipped for that reason alone, and the check
    // below would pass without testing plugin mode.
    ASSERT_TRUE(plugin.inq_session()->inq_file_is_open());
    plugin.inq_session()->autosave_project_if_necessary();
    plugin.inq_session()->wait_for_autosave();
    EXPECT_FALSE(plugin.inq_session()->autosave_file_exists());
}

TEST(KYBodySessionSave, CloseEndsTheDocument)
{
    SessionFixture s;
    ScratchHome home;
    s.make_document(write_picture(s.dir, "close.png", 400, 320, false));
    ASSERT_TRUE(s.session()->save_project(s.url("close.kyw")));
    ASSERT_TRUE(s.session()->open(s.url("close.kyw")));
    s.session()->set_modified(true);
    s.session()->autosave_project_if_necessary();
    s.session()->wait_for_autosave();
    // The file has to exist here, or its absence after closing would say nothing.
    ASSERT_TRUE(s.session()->autosave_file_exists());
    // The spies are attached after the open, so each count of one belongs to the close alone.
    auto opened_closed = modetest::spy(s.main()->inq_signals(), &KYBodySignals::projectOpenedOrClosed);
    auto tutorials = modetest::spy(s.main()->inq_signals(), &KYBodySignals::setTutorial);
    s.session()->close();
    EXPECT_FALSE(s.session()->inq_file_is_open());
    EXPECT_FALSE(s.session()->inq_modified());
    EXPECT_TRUE(s.session()->inq_filename().isEmpty());
    EXPECT_TRUE(s.session()->inq_image_path().inq_is_empty());
    EXPECT_EQ(s.session()->inq_image_manipulator(), nullptr);
    EXPECT_FALSE(s.session()->autosave_file_exists());
    EXPECT_EQ(opened_closed->count(), 1);
    EXPECT_EQ(tutorials->count(), 1);
    EXPECT_EQ(s.main()->inq_right_mode()->inq_handle(), "NULL");
    EXPECT_EQ(s.session()->inq_project_filepath(), QString());
    // Saving without a document writes nothing and succeeds.
    EXPECT_TRUE(s.session()->save_project(s.url("none.kyw")));
    EXPECT_FALSE(QFileInfo::exists(s.path("none.kyw")));
}
