#include "Beautifier/FaceEditor/KYFaceEditor.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/FaceEditor/ZCheckboxNode.h"
#include "Beautifier/FaceProject/KYWriter.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(KYFaceEditor, ResetSlidersRestoresEveryDefault)
{
    KYSimpleFaceEditor editor(beautyculture_default);
    KYSimpleFaceEditor::Face face;
    face.rect = ZIntRect(ZIntVector2(0, 0), 10, 10);
    ASSERT_TRUE(editor.add_face(face));
    KYFaceEditor& session = editor.inq_session();
    BeautySliders* tree = session.inq_beauty_sliders();
    ASSERT_NE(tree->find_slider_with_id(1967), nullptr) << "the session's tree is built";
    ASSERT_TRUE(editor.set_slider_value(1967, -35, 0));
    ASSERT_TRUE(editor.set_slider_value(1001, 60, 0));
    dynamic_cast<ZCheckboxNode*>(tree->find_node_with_id(5000))->set_is_checked(true, 0);
    tree->set_background_is_enabled(true);

    session.reset_sliders();
    EXPECT_EQ(tree->find_slider_with_id(1967)->inq_value(), 0);
    EXPECT_EQ(tree->find_slider_with_id(1001)->inq_value(), 0);
    EXPECT_EQ(editor.inq_slider_value(1967), 0) << "the face's own value is gone";
    EXPECT_FALSE(dynamic_cast<ZCheckboxNode*>(tree->find_node_with_id(5000))->inq_is_checked());
    EXPECT_FALSE(tree->inq_background_is_enabled()) << "no background in the session";
}

TEST(KYFaceEditor, BackgroundSectionFollowsTheSession)
{
    KYSimpleFaceEditor editor(beautyculture_default);
    KYFaceEditor& session = editor.inq_session();
    BeautySliders* tree = session.inq_beauty_sliders();
    EXPECT_FALSE(tree->inq_background_is_enabled());
    session.set_background_enabled(true);
    EXPECT_TRUE(tree->inq_background_is_enabled());
    tree->set_background_is_enabled(false);
    session.update_background_section_enabled_state();
    EXPECT_TRUE(tree->inq_background_is_enabled());
    session.reset_sliders();
    EXPECT_TRUE(tree->inq_background_is_enabled()) << "a reset keeps the background";
}

ZData preset_stream()
{
    KYProject source;
    source.inq_controls()->find_slider_with_id(1001)->set_value(30);
    source.inq_controls()->find_slider_with_id(1257)->set_value(40);
    source.inq_controls()->find_slider_with_id(1974)->set_value(20);
    source.set_remove_redeye(true);
    source.set_list_value(static_cast<B3ListParamType>(1), ZUString(L"lip.png"));
    KYWriter w(&source);
    ZData out;
    ZWMemory m(&out);
    w.write_stream(&m);
    return out;
}

KYSimpleFaceEditor::Face face_at(int x)
{
    KYSimpleFaceEditor::Face f;
    f.rect = ZIntRect(ZIntVector2(x, 0), 10, 10);
    return f;
}

int face_value(const KYSimpleFaceEditor& editor, int face, int id)
{
    return editor.inq_face(face)->project->inq_controls()->find_slider_with_id(id)->inq_value();
}

TEST(KYFaceEditor, PresetChangesTheCurrentFaceOnly)
{
    KYSimpleFaceEditor editor(beautyculture_default);
    ASSERT_TRUE(editor.add_face(face_at(0)));
    ASSERT_TRUE(editor.add_face(face_at(20)));
    ASSERT_NE(editor.inq_face(0)->project, editor.inq_face(1)->project) << "a project of its own";
    KYFaceEditor& session = editor.inq_session();
    const ZData preset = preset_stream();
    bool seen = true;
    ZRMemory in(preset);
    ASSERT_TRUE(session.load_preset(in, true, &seen));
    EXPECT_FALSE(seen);
    EXPECT_EQ(face_value(editor, 1, 1001), 30);
    EXPECT_EQ(face_value(editor, 1, 1257), 40);
    EXPECT_EQ(face_value(editor, 1, 1974), 20);
    EXPECT_TRUE(editor.inq_face(1)->project->inq_remove_redeye());
    EXPECT_TRUE(editor.inq_face(1)->project->inq_list_value(static_cast<B3ListParamType>(1)) == ZUString(L"lip.png"));
    EXPECT_EQ(session.inq_beauty_sliders()->find_slider_with_id(1001)->inq_value(), 30) << "the session's tree";
    EXPECT_EQ(editor.inq_slider_value(1001), 30);
    EXPECT_EQ(face_value(editor, 0, 1001), 0) << "the other face";
    EXPECT_FALSE(editor.inq_face(0)->project->inq_remove_redeye());

    ASSERT_TRUE(session.select_face(ZVector2(5, 5)));
    EXPECT_EQ(session.inq_beauty_sliders()->find_slider_with_id(1001)->inq_value(), 0);
    ASSERT_TRUE(session.select_face(ZVector2(25, 5)));
    EXPECT_EQ(session.inq_beauty_sliders()->find_slider_with_id(1001)->inq_value(), 30);

    session.reset_sliders();
    EXPECT_EQ(face_value(editor, 1, 1001), 0);
    EXPECT_EQ(session.inq_beauty_sliders()->find_slider_with_id(1974)->inq_value(), 0);
    EXPECT_FALSE(editor.inq_face(1)->project->inq_remove_redeye());
}

TEST(KYFaceEditor, PresetWithoutShapeSections)
{
    KYSimpleFaceEditor editor(beautyculture_default);
    ASSERT_TRUE(editor.add_face(face_at(0)));
    ASSERT_TRUE(editor.set_slider_value(1257, 5, 0));
    const ZData preset = preset_stream();
    bool seen = false;
    ZRMemory in(preset);
    ASSERT_TRUE(editor.inq_session().load_preset(in, false, &seen));
    EXPECT_TRUE(seen);
    EXPECT_EQ(face_value(editor, 0, 1257), 5) << "shape kept";
    EXPECT_EQ(face_value(editor, 0, 1001), 30);
    ZRMemory again(preset);
    EXPECT_TRUE(editor.inq_session().load_preset(again, false, nullptr)) << "no out pointer";
}

TEST(KYFaceEditor, FailedPresetLeavesTheFace)
{
    KYSimpleFaceEditor editor(beautyculture_default);
    EXPECT_FALSE(editor.inq_session().load_preset(*std::make_unique<ZRMemory>().get(), true, nullptr))
        << "no face";
    ASSERT_TRUE(editor.add_face(face_at(0)));
    ASSERT_TRUE(editor.set_slider_value(1001, 3, 0));
    // The sliders and red-eye read, then an object that ends the read.
    const ZData good = preset_stream();
    ZData bad(good.inq_data(), good.inq_nbytes() - 3);  // without the end object
    ZWMemory w(&bad);
    w.put(static_cast<unsigned short>(0x1502));
    w.put_packedint(8);
    w.put(0x7fffffff);
    w.put(0);
    ZRMemory in(bad);
    EXPECT_FALSE(editor.inq_session().load_preset(in, true, nullptr));
    EXPECT_EQ(face_value(editor, 0, 1001), 3) << "put back";
    EXPECT_EQ(face_value(editor, 0, 1974), 0);
    EXPECT_FALSE(editor.inq_face(0)->project->inq_remove_redeye());
    EXPECT_TRUE(editor.inq_face(0)->project->inq_list_value(static_cast<B3ListParamType>(1)) == ZUString(""));
    EXPECT_EQ(editor.inq_session().inq_beauty_sliders()->find_slider_with_id(1001)->inq_value(), 3);
    EXPECT_EQ(editor.inq_slider_value(1001), 3);
}

TEST(KYFaceEditor, PresetFromAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/soft.kyr";
    const ZData preset = preset_stream();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(preset.inq_data()), preset.inq_nbytes()), preset.inq_nbytes());
    }
    KYSimpleFaceEditor editor(beautyculture_default);
    ASSERT_TRUE(editor.add_face(face_at(0)));
    bool seen = false;
    ASSERT_TRUE(editor.inq_session().load_preset(ZFileLocation(path, false), false, &seen));
    EXPECT_TRUE(seen);
    EXPECT_EQ(face_value(editor, 0, 1001), 30);
    EXPECT_FALSE(editor.inq_session().load_preset(ZFileLocation(dir.path() + "/missing.kyr", false), true, nullptr));
}

}  // namespace
