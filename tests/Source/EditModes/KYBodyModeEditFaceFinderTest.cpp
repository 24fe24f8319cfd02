// The face section on astronaut.png's found face without painting (the
// offscreen platform): with "smooth skin" at its end the right canvas shows
// the retouch again when the section is left and entered again; saved and
// opened again, the face editor gets the picture it had, the face renders
// over the region it rendered over, and the right canvas shows what it
// showed.
#include "Source/EditModes/KYBodyModeEditFace.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "Source/Application/KYBodySignals.h"
#include "tests/Source/EditModes/EditModesWindowSupport.h"
#include "tests/Source/EditModes/FaceFinderSceneSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QUndoStack>

#include <cstring>
#include <memory>

using facescenetest::max_channel_difference;
using facescenetest::RetouchScene;
using HLXVisionLib::VRect;

namespace {

// A copy of the face editor's picture.
std::unique_ptr<ZGeneralPixelMap> editor_picture(const RetouchScene& s)
{
    const std::shared_ptr<ZGeneralPixelMap> picture = s.manipulator()->inq_face_editor()->inq_original_image();
    return picture ? std::make_unique<ZGeneralPixelMap>(*picture) : nullptr;
}

bool same_pixels(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    if (a.inq_width() != b.inq_width() || a.inq_height() != b.inq_height() ||
        a.inq_pixelformat() != b.inq_pixelformat())
        return false;
    for (int y = 0; y < a.inq_height(); ++y)
        if (std::memcmp(a.inq_row(y), b.inq_row(y), static_cast<size_t>(a.inq_row_bytes())) != 0)
            return false;
    return true;
}

}  // namespace

TEST(KYBodyModeEditFaceFinder, SavedAndReopenedTheRetouchedFaceRendersAsBefore)
{
    REQUIRE_FACE_SCENE();
    RetouchScene s;
    QImage first, smooth;
    s.open_and_smooth_skin(false, &first, &smooth);
    if (HasFatalFailure())
        return;
    // The retouch shows on the canvas.
    ASSERT_GT(editmodestest::changed_pixels(first, smooth, s.box), s.box.width() * s.box.height() / 20);
    const auto picture = editor_picture(s);
    ASSERT_NE(picture, nullptr);
    const VRect region = s.manipulator()->inq_face_region(0);
    ASSERT_FALSE(region.inq_is_empty());
    // Left and entered again, the section shows the retouch as it was.
    s.main()->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    s.enter();
    if (HasFatalFailure())
        return;
    EXPECT_LE(max_channel_difference(smooth, s.right_canvas_image(), s.canvas), 1) << "entered again";

    s.save_and_reopen();
    if (HasFatalFailure())
        return;
    // The engine's picture is the one it retouched before, byte for byte.
    const auto reopened_picture = editor_picture(s);
    ASSERT_NE(reopened_picture, nullptr);
    EXPECT_TRUE(same_pixels(*picture, *reopened_picture));
    // The face renders over the same region.
    const VRect reopened_region = s.manipulator()->inq_face_region(0);
    EXPECT_NEAR(reopened_region.center.x, region.center.x, 1e-9);
    EXPECT_NEAR(reopened_region.center.y, region.center.y, 1e-9);
    EXPECT_NEAR(reopened_region.width, region.width, 1e-9);
    EXPECT_NEAR(reopened_region.height, region.height, 1e-9);
    // The canvas shows the retouched face again, within a level.
    const QImage reopened = s.right_canvas_image();
    EXPECT_LE(max_channel_difference(smooth, reopened, s.canvas), 1);
    EXPECT_GT(editmodestest::changed_pixels(first, reopened, s.box), s.box.width() * s.box.height() / 20)
        << "the reopened face is not retouched";
}
