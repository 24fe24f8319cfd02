#include "Beautifier/FaceEditor/KYFaceEditor.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/FaceEditor/ZCheckboxNode.h"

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

}  // namespace
