// The tutorial's prepared fit: a tutorial of session type 1 whose folder
// holds a body-model file (written by the body-model writer) replaces the
// estimator's fit with it; a missing, truncated or foreign file, an unknown
// tutorial id or no tutorial leave the fit as it was.
#include "Source/Modes/KYBodyModeMarkupViewMaybeAdjust.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelWrite.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

using namespace modetest;
using BodySculpting::BodyModel;

namespace {

// A data folder with one tutorial "fit1" of session type 1 on a small
// photograph, its prepared model a standing person 100 pixels to the right
// of the one the fit gives; the application's data folder while it lives.
struct TutorialFolder
{
    QTemporaryDir dir;
    ZFileLocation saved = ZDataPath::inq_app_folder_path();
    QString model_path;

    TutorialFolder()
    {
        const QDir root(dir.path());
        root.mkpath("TutorialData/fit1");
        write("TutorialData/tutorials.json",
              R"({"groups": [{"title": "markup", "description": "", "sequenced": true, "tutorials": ["fit1"]},
                             {"title": "edit", "description": "", "sequenced": false, "tutorials": []}]})");
        write("TutorialData/fit1/tutorial.json",
              R"({"title": "fit", "description": "", "session_type": 1, "session_filename": "photo.png",
                  "override_model": "fit.kbm", "video": "", "video_duration": 0, "new": false, "steps": []})");
        QImage photo(520, 660, QImage::Format_RGB32);
        photo.fill(QColor(90, 120, 150));
        photo.save(root.filePath("TutorialData/fit1/photo.png"));
        model_path = root.filePath("TutorialData/fit1/fit.kbm");
        const auto prepared = bodytest::standing_model_at(100.0);
        BodySculpting::BodyModelWrite(prepared.get()).write(ZFileLocation(model_path, false));
        ZDataPath::set_app_folder_path(ZFileLocation(dir.path(), true));
    }
    ~TutorialFolder() { ZDataPath::set_app_folder_path(saved); }

    void write(const QString& relative, const QByteArray& text) const
    {
        QFile f(QDir(dir.path()).filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

// The tutorial folder first, then the controller that reads it.
struct TutorialFixture
{
    TutorialFolder folder;
    MainFixture f;
    std::unique_ptr<CanvasItems> items = f.connect_items();

    KYBodyModeMarkupViewMaybeAdjust* mode() const
    {
        return qobject_cast<KYBodyModeMarkupViewMaybeAdjust*>(
            f.main->find_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), RIGHT_IMAGE));
    }
};

double forehead_x(const BodyModel& m)
{
    return m.inq_skeleton()->inq_vertex_position(0).x;
}

// The fit the override would replace: the standing person at x 0.
std::shared_ptr<BodyModel> estimator_fit()
{
    return std::shared_ptr<BodyModel>(bodytest::standing_model_at(0.0).release());
}

}  // namespace

TEST(KYBodyModeMarkupViewTutorial, PreparedModelReplacesTheFit)
{
    TutorialFixture t;
    ASSERT_TRUE(QFile::exists(t.folder.model_path));
    ASSERT_TRUE(t.f.main->inq_session()->open_tutorial(QStringLiteral("fit1")));
    ASSERT_TRUE(t.f.main->inq_session()->using_tutorial());
    auto fit = estimator_fit();
    const double own = forehead_x(*fit);
    t.mode()->handle_tutorial_override_model(fit);
    EXPECT_DOUBLE_EQ(forehead_x(*fit), own + 100.0);
    EXPECT_EQ(fit->inq_curves().size(), 18u);
}

TEST(KYBodyModeMarkupViewTutorial, BadOrMissingPreparedModelKeepsTheFit)
{
    const struct {
        const char* what;
        int keep_bytes;  // -1: remove the file, -2: a picture instead
    } cases[] = {{"missing file", -1}, {"truncated file", 40}, {"another format", -2}};
    for (const auto& c : cases) {
        TutorialFixture t;
        QFile file(t.folder.model_path);
        if (c.keep_bytes == -1) {
            ASSERT_TRUE(file.remove()) << c.what;
        } else if (c.keep_bytes == -2) {
            ASSERT_TRUE(QFile::remove(t.folder.model_path));
            ASSERT_TRUE(QFile::copy(QDir(t.folder.dir.path()).filePath("TutorialData/fit1/photo.png"),
                                    t.folder.model_path));
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray head = file.read(c.keep_bytes);
            file.close();
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(head);
            file.close();
        }
        ASSERT_TRUE(t.f.main->inq_session()->open_tutorial(QStringLiteral("fit1"))) << c.what;
        auto fit = estimator_fit();
        const double own = forehead_x(*fit);
        t.mode()->handle_tutorial_override_model(fit);
        EXPECT_DOUBLE_EQ(forehead_x(*fit), own) << c.what;
        EXPECT_EQ(fit->inq_curves().size(), 18u) << c.what;
    }
}

TEST(KYBodyModeMarkupViewTutorial, UnknownTutorialOrNoneKeepsTheFit)
{
    TutorialFixture t;
    const QString photo = QDir(t.folder.dir.path()).filePath("TutorialData/fit1/photo.png");
    // Not a tutorial at all.
    ASSERT_TRUE(t.f.main->inq_session()->open(QUrl::fromLocalFile(photo).toString(), false, QString()));
    auto fit = estimator_fit();
    const double own = forehead_x(*fit);
    t.mode()->handle_tutorial_override_model(fit);
    EXPECT_DOUBLE_EQ(forehead_x(*fit), own);
    // A tutorial id the manager does not know.
    ASSERT_TRUE(t.f.main->inq_session()->open(QUrl::fromLocalFile(photo).toString(), false, QStringLiteral("nope")));
    ASSERT_TRUE(t.f.main->inq_session()->using_tutorial());
    t.mode()->handle_tutorial_override_model(fit);
    EXPECT_DOUBLE_EQ(forehead_x(*fit), own);
    // No model at all.
    t.mode()->handle_tutorial_override_model(nullptr);
}
