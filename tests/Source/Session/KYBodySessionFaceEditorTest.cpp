// The face editor's data in the project file: a document with a retouched
// face is saved, opened and saved again as the same file, with the face
// and its values back in the face editor; face data the editor refuses
// keeps the project from opening, and nothing of it stays open.
#include "Source/Session/KYBodySession.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace sessiontest;

namespace {

constexpr int smooth_skin = 1001;
constexpr int smile = 1801;

KYSimpleFaceEditor* face_editor(const SessionFixture& s)
{
    BodySculpting::ImageManipulator* m = s.session()->inq_image_manipulator();
    BodySculpting::FaceManipulator* face = m ? m->inq_face_manipulator() : nullptr;
    return face ? face->inq_face_editor() : nullptr;
}

// A face over the first person's face rectangle, in the face editor's
// coordinates (rows from the bottom of a picture of the height given),
// with two retouch values.
KYSimpleFaceEditor::Face editor_face(const SessionFixture& s, int picture_height)
{
    const HLXVisionLib::VRect r = s.session()->inq_project()->inq_body_model(0)->inq_face()->inq_face_rect();
    const double h = picture_height;
    KYSimpleFaceEditor::Face f;
    f.rect = ZIntRect(ZIntVector2(int(r.center.x - r.width / 2), int(h - r.center.y - r.height / 2)),
                      ZIntVector2(int(r.center.x + r.width / 2), int(h - r.center.y + r.height / 2)));
    for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p)
        f.points[p] = ZVector2(r.center.x - 0.3 * r.width + (p % 7) * 0.1 * r.width,
                               h - (r.center.y - 0.25 * r.height + (p / 7) * 0.2 * r.height));
    f.mesh_points = {ZVector2(r.center.x - 5, h - r.center.y), ZVector2(r.center.x + 5, h - r.center.y),
                     ZVector2(r.center.x, h - r.center.y - 8), ZVector2(r.center.x, h - r.center.y + 8)};
    f.nonrigid = {true, false, true, true};
    f.inner_mouth = {0, 1};
    f.outer_mouth = {2};
    f.slider_values = {{smooth_skin, 60}, {smile, 40}};
    f.is_female = true;
    return f;
}

bool has_message_containing(const visiontest::Messages& m, const std::string& part)
{
    for (const std::string& t : m.texts())
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST(KYBodySessionFaceEditor, ARetouchedFaceSavesOpensAndSavesAgainTheSame)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "face.png", 420, 340, false));
    // The sliders built before the first save, as the round trip of the
    // stream tests has them: a tree first built while a project opens
    // stores values from its unrounded targets, and the next open sets them
    // again from the stored (float32) ones.
    ASSERT_NE(s.build_sliders(0.6), nullptr);
    KYSimpleFaceEditor* editor = face_editor(s);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->add_face(editor_face(s, 340)));
    ASSERT_TRUE(s.session()->save_project(s.url("first.kyw")));
    const std::vector<unsigned char> first = file_bytes(s.path("first.kyw"));
    const std::vector<unsigned char> stored = payload_of(first, 0x1900);
    ASSERT_GT(stored.size(), 8u);
    // The block is the editor's own stored state.
    ZData own;
    editor->store(&own);
    EXPECT_EQ(stored, bytes_of(own));

    ASSERT_TRUE(s.session()->open(s.url("first.kyw")));
    editor = face_editor(s);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->inq_no_faces(), 1);
    EXPECT_EQ(editor->inq_current_face(), 0);
    EXPECT_EQ(editor->inq_slider_value(smooth_skin), 60);
    EXPECT_EQ(editor->inq_slider_value(smile), 40);
    EXPECT_TRUE(editor->inq_face(0)->is_female);
    EXPECT_NE(editor->inq_original_image(), nullptr) << "the photograph is handed over after the load";
    ASSERT_TRUE(s.session()->save_project(s.url("second.kyw")));
    ASSERT_TRUE(s.session()->open(s.url("second.kyw")));
    ASSERT_TRUE(s.session()->save_project(s.url("third.kyw")));
    const std::vector<unsigned char> second = file_bytes(s.path("second.kyw"));
    EXPECT_EQ(payload_of(second, 0x1900), stored);
    const std::vector<unsigned char> third = file_bytes(s.path("third.kyw"));
    const auto a = objects_of(second), b = objects_of(third);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].first, b[i].first);
        size_t at = 0;
        while (at < a[i].second.size() && at < b[i].second.size() && a[i].second[at] == b[i].second[at])
            ++at;
        EXPECT_TRUE(a[i].second == b[i].second) << "object 0x" << std::hex << a[i].first << std::dec << " of "
                                                << a[i].second.size() << " and " << b[i].second.size()
                                                << " bytes differs from byte " << at;
    }
    EXPECT_TRUE(second == third);
}

TEST(KYBodySessionFaceEditor, FaceDataTheEditorRefusesOpensNothing)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "refused.png", 420, 340, false));
    ASSERT_NE(face_editor(s), nullptr);
    ASSERT_TRUE(face_editor(s)->add_face(editor_face(s, 340)));
    const std::vector<unsigned char> good = s.stream();
    const std::vector<unsigned char> block = payload_of(good, 0x1900);
    ASSERT_GT(block.size(), 40u);
    std::vector<unsigned char> other_magic = block;
    other_magic[0] ^= 0xff;
    std::vector<unsigned char> other_version = block;
    other_version[7] = 9;
    const struct
    {
        const char* name;
        std::vector<unsigned char> payload;
    } cases[] = {
        {"another magic", other_magic},
        {"another version", other_version},
        {"cut inside the face", std::vector<unsigned char>(block.begin(), block.begin() + 40)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An open document first: the refused project must not leave it
        // half replaced either.
        write_file(s.path("good.kyw"), good);
        ASSERT_TRUE(s.session()->open(s.url("good.kyw")));
        write_file(s.path("refused.kyw"), replaced(good, 0x1900, c.payload));
        visiontest::Messages messages;
        EXPECT_FALSE(s.session()->open(s.url("refused.kyw")));
        EXPECT_TRUE(has_message_containing(messages, "the face editor refuses its data"));
        EXPECT_EQ(s.session()->inq_project(), nullptr);
        EXPECT_EQ(s.session()->inq_image_manipulator(), nullptr);
    }
}
