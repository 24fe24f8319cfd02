// The mode base's tutorial instructions: added to the drawing canvas while
// a tutorial runs, from "instructions.svg" beside the session's file, in
// the interface language's variant when one exists.
#include "Source/Modes/KYBodyModeBase.h"

#include "Source/Canvas/KYBodyDrawTutorialInstructions.h"
#include "Source/Canvas/VQCanvas.h"
#include "BodySculpting/Project/ImageData.h"
#include "Source/Services/LanguageManager.h"
#include "Source/Services/LanguageSpec.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Reaches the base's tutorial code without a mode activation: the constructor puts the canvas
// straight into drawing_canvas, so begin_mode is never needed here.
class InstructionsMode : public KYBodyModeBase
{
public:
    InstructionsMode(KYBodyMain* main, VQCanvas* c) : KYBodyModeBase(main) { drawing_canvas = c; }
    QString inq_handle() const override { return QStringLiteral("TEST_INSTRUCTIONS"); }
};

// Replaces a file of the same name. The QFile closes as it goes out of scope, so the text is on
// disk once this returns. A failed ASSERT leaves only this helper, and the calling test goes on.
void write(const QString& path, const char* text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Picks the instruction items by their dynamic type and skips other draws. The pointers are a
// snapshot of the canvas, so fetch them again after each remove_all.
std::vector<KYBodyDrawTutorialInstructions*> instructions_on(const VQCanvas& canvas)
{
    std::vector<KYBodyDrawTutorialInstructions*> found;
    for (VQDraw* d : canvas.inq_draws())
        if (auto* i = dynamic_cast<KYBodyDrawTutorialInstructions*>(d))
            found.push_back(i);
    return found;
}

}  // namespace

TEST(KYBodyModeBaseTutorialTest, InstructionsBesideTheTutorialsFile)
{
    LanguageManager* languages = LanguageManager::initialise("kelvarybody");
    for (LanguageSpec* spec : {LanguageSpec::EN, LanguageSpec::DE, LanguageSpec::ES, LanguageSpec::FR,
                               LanguageSpec::IT})
        languages->add_language(spec);
    languages->set_active_language_index(languages->inq_language_id(LanguageSpec::EN));

    sessiontest::SessionFixture s;
    VQCanvas canvas;
    // Declared last, so destroyed first: the mode holds pointers to both the canvas and the
    // session's main object.
    InstructionsMode mode(s.main(), &canvas);
    // No project, no tutorial: nothing.
    mode.add_tutorial_instructions_to_canvas();
    EXPECT_TRUE(canvas.inq_draws().empty());

    const QTemporaryDir& dir = s.dir;
    s.make_document(sessiontest::write_picture(s.dir, "tutorial.png", 400, 320, false));
    const QString project = dir.filePath("tutorial.kyw");
    ASSERT_TRUE(s.session()->save_project(s.url("tutorial.kyw")));
    mode.add_tutorial_instructions_to_canvas();
    EXPECT_TRUE(canvas.inq_draws().empty());

    // The 10 by 10 view box differs from the 400 by 320 picture on purpose, so the rectangle
    // checks below can't pass on the drawing's own size.
    write(dir.filePath("instructions.svg"),
          "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"5\" height=\"5\"/></svg>");
    // Opened from the home page, with no project open before.
    s.session()->close();
    ASSERT_TRUE(s.session()->open(QUrl::fromLocalFile(project).toString(), false, "some_tutorial"));
    ASSERT_TRUE(s.session()->using_tutorial());
    mode.add_tutorial_instructions_to_canvas();
    auto found = instructions_on(canvas);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0]->inq_drawable());
    EXPECT_EQ(found[0]->inq_layer(), -1);
    const HLXVisionLib::VRect picture =
        s.session()->inq_project()->inq_image_data()->inq_original_image_rect();
    EXPECT_DOUBLE_EQ(found[0]->inq_draw_rect().width, picture.width);
    EXPECT_DOUBLE_EQ(found[0]->inq_draw_rect().height, picture.height);
    EXPECT_DOUBLE_EQ(found[0]->inq_draw_rect().center.x, picture.center.x);
    EXPECT_DOUBLE_EQ(found[0]->inq_draw_rect().center.y, picture.center.y);

    // In German without a German drawing: the plain file; with one: it.
    languages->set_active_language_index(languages->inq_language_id(LanguageSpec::DE));
    // Emptied before each call, so that the single item found afterwards can only come from that
    // call.
    canvas.remove_all();
    mode.add_tutorial_instructions_to_canvas();
    found = instructions_on(canvas);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0]->inq_drawable());
    // Unparsable on purpose. Either file would give one item, so only inq_drawable tells them
    // apart: true for the valid plain file, false for this one.
    write(dir.filePath("instructions_de.svg"), "not a drawing");
    canvas.remove_all();
    mode.add_tutorial_instructions_to_canvas();
    found = instructions_on(canvas);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0]->inq_drawable());  // the German file was taken
    // Undoes the switch to German, so the manager is left with the language the test began with.
    languages->set_active_language_index(languages->inq_language_id(LanguageSpec::EN));
    canvas.remove_all();
}
