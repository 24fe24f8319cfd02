// The shape sliders in the project file: the shape section's slider tree is
// what a save stores, an opened project hands it back to the section
// without building it again, and an object that does not read as a tree
// keeps the project from opening.
#include "Source/Session/KYBodySession.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"

#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderControl.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace sessiontest;
using HLXVisionLib::VArray;
using HLXVisionLib::VString;

namespace {

bool has_message_containing(const visiontest::Messages& m, const std::string& part)
{
    for (const std::string& t : m.texts())
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

double slider_value(const KYBodySliderControl* control, const char* name)
{
    const KYBodySliderBase* slider = control ? control->inq_slider(VString(name)) : nullptr;
    return slider ? slider->slider_value : -1.0;
}

}  // namespace

TEST(KYBodySessionSliders, AMovedSliderIsSavedAndReadBackIntoTheShapeSection)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "sliders.png", 420, 340, false));
    KYBodySliderControl* control = s.build_sliders(0.8);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(s.session()->inq_shape_slider_control(), control);
    const double slim = slider_value(control, "slim");
    EXPECT_NEAR(slim, 0.8, 1e-6);
    const VArray offsets = control->inq_offset_vector();
    ASSERT_GT(offsets.inq_no_elements(), 0u);
    ASSERT_TRUE(s.session()->save_project(s.url("sliders.kyw")));
    const std::vector<unsigned char> stored = payload_of(file_bytes(s.path("sliders.kyw")), 0x2200);
    EXPECT_GE(stored.size(), static_cast<size_t>(KYBodySliderBase::min_record_nbytes));

    // Another picture first: its reset leaves the old tree behind, which a
    // save of that picture must not store.
    ASSERT_TRUE(s.session()->open(QUrl::fromLocalFile(QString::fromStdString(
                                      write_picture(s.dir, "other.png", 400, 320, false)))
                                      .toString()));
    EXPECT_TRUE(payload_of(s.stream(), 0x2200).empty());

    visiontest::Messages messages;
    std::vector<std::pair<QString, double>> shown;
    QObject::connect(s.main()->inq_signals(), &KYBodySignals::setSlider,
                     [&shown](QString name, double value, bool) { shown.emplace_back(name, value); });
    ASSERT_TRUE(s.session()->open(s.url("sliders.kyw")));
    EXPECT_FALSE(has_message_containing(messages, "Creating sliders")) << "the stored tree was built again";
    ASSERT_TRUE(control->inq_initialised());
    // The tree stores its numbers as float32; the values are those stored,
    // not set again from the person read beside them, and the section's
    // sliders are shown them.
    EXPECT_EQ(slider_value(control, "slim"), static_cast<double>(static_cast<float>(slim)));
    const auto slim_shown = std::find_if(shown.begin(), shown.end(),
                                         [](const std::pair<QString, double>& p) { return p.first == "slim"; });
    ASSERT_NE(slim_shown, shown.end());
    EXPECT_EQ(slim_shown->second, static_cast<double>(static_cast<float>(slim)));
    const VArray read = control->inq_offset_vector();
    ASSERT_EQ(read.inq_no_elements(), offsets.inq_no_elements());
    for (unsigned int i = 0; i < read.inq_no_elements(); ++i)
        EXPECT_NEAR(read.inq_data_ptr()[i], offsets.inq_data_ptr()[i],
                    1e-6 * std::max(1.0, std::abs(offsets.inq_data_ptr()[i])))
            << i;
    EXPECT_EQ(payload_of(s.stream(), 0x2200), stored);
}

TEST(KYBodySessionSliders, ADamagedSliderObjectKeepsTheProjectClosed)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "damaged.png", 420, 340, false));
    ASSERT_NE(s.build_sliders(0.7), nullptr);
    const std::vector<unsigned char> good = s.stream();
    const std::vector<unsigned char> tree = payload_of(good, 0x2200);
    ASSERT_GT(tree.size(), 16u);
    std::vector<unsigned char> unknown_kind = tree;
    unknown_kind[3] = 0x63;
    const struct
    {
        const char* name;
        std::vector<unsigned char> payload;
    } cases[] = {
        {"cut in the root's record", std::vector<unsigned char>(tree.begin(), tree.begin() + 12)},
        {"cut in the last child", std::vector<unsigned char>(tree.begin(), tree.end() - 3)},
        {"unknown kind", unknown_kind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(s.path("damaged.kyw"), replaced(good, 0x2200, c.payload));
        visiontest::Messages messages;
        EXPECT_FALSE(s.session()->open(s.url("damaged.kyw")));
        EXPECT_TRUE(has_message_containing(messages, "object 0x2200 does not hold its records"));
        EXPECT_EQ(s.session()->inq_project(), nullptr) << "nothing opens half";
        EXPECT_FALSE(s.session()->inq_shape_slider_control()->inq_initialised());
    }
    // The untouched stream still opens.
    write_file(s.path("good.kyw"), good);
    EXPECT_TRUE(s.session()->open(s.url("good.kyw")));
    EXPECT_TRUE(s.session()->inq_shape_slider_control()->inq_initialised());
}

// Undoing every shape change (the markup stages' hand-over to editing after
// the markup changed) leaves the document as the same markup freshly taken
// to the shape section: the saved project equal byte for byte, no slider
// offsets, the sliders at the values the person gives, the same warped
// picture.
TEST(KYBodySessionSliders, ResettingTheShapeChangesSavesAsAFreshMarkup)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "reset.png", 420, 340, false));
    auto enter_shape_section = [&s]() -> KYBodySliderControl* {
        s.main()->goto_right_mode(QStringLiteral("EDIT_PICTURE"), true);
        s.main()->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
        s.main()->new_canvas_image(s.items->right, HLXVisionLib::VRect());
        auto* shape = qobject_cast<KYBodyModeEditShape*>(s.main()->inq_right_mode());
        return shape && shape->inq_slider_control()->inq_initialised() ? shape->inq_slider_control() : nullptr;
    };
    auto warped_picture = [&s]() {
        BodySculpting::ImageWarper* w = s.session()->inq_image_manipulator()->inq_image_warper();
        return w ? w->transform_and_warp_image(1.0) : HLXVisionLib::VImage();
    };

    // The fresh markup: the fixture's bulges and brush offsets undone, then
    // the shape section entered.
    s.session()->reset_all_shape_changes();
    KYBodySliderControl* control = enter_shape_section();
    ASSERT_NE(control, nullptr);
    const std::vector<unsigned char> fresh = s.stream();
    const VArray fresh_offsets = control->inq_offset_vector();
    ASSERT_GT(fresh_offsets.inq_no_elements(), 1u);
    for (unsigned int i = 0; i < fresh_offsets.inq_no_elements(); ++i)
        ASSERT_EQ(fresh_offsets.inq_data_ptr()[i], 0.0) << i;
    const double fresh_slim = slider_value(control, "slim");
    const HLXVisionLib::VImage fresh_picture = warped_picture();
    ASSERT_GT(fresh_picture.inq_no_elements(), 0u);

    // Shape changes: a slider moved and offsets on every slider.
    auto* shape = qobject_cast<KYBodyModeEditShape*>(s.main()->inq_right_mode());
    ASSERT_NE(shape, nullptr);
    shape->slider_changed(QStringLiteral("slim"), 0.85);
    VArray offsets(1, fresh_offsets.inq_no_elements());
    for (unsigned int i = 0; i < offsets.inq_no_elements(); ++i)
        offsets.inq_data_ptr()[i] = 0.05 * (1 + i % 3);
    control->set_offset_vector(offsets);
    ASSERT_NE(slider_value(control, "slim"), fresh_slim);
    ASSERT_TRUE(s.stream() != fresh) << "the shape changes changed nothing saved";

    s.session()->reset_all_shape_changes();
    const VArray reset_offsets = control->inq_offset_vector();
    ASSERT_EQ(reset_offsets.inq_no_elements(), fresh_offsets.inq_no_elements());
    for (unsigned int i = 0; i < reset_offsets.inq_no_elements(); ++i)
        EXPECT_EQ(reset_offsets.inq_data_ptr()[i], 0.0) << i;
    EXPECT_EQ(slider_value(control, "slim"), fresh_slim);

    ASSERT_EQ(enter_shape_section(), control);
    EXPECT_EQ(slider_value(control, "slim"), fresh_slim);
    EXPECT_TRUE(payload_of(s.stream(), 0x2200) == payload_of(fresh, 0x2200)) << "the saved sliders differ";
    EXPECT_TRUE(s.stream() == fresh) << "the saved project differs from the fresh markup's";
    const HLXVisionLib::VImage picture = warped_picture();
    ASSERT_EQ(picture.inq_no_elements(), fresh_picture.inq_no_elements());
    EXPECT_EQ(std::memcmp(picture.inq_data_ptr(), fresh_picture.inq_data_ptr(), picture.inq_no_elements()), 0);
}

// Going back to the markup from an edit section (the header's "Lose edits?"
// answered Yes, then an edit section chosen again) erases every edit: the
// sliders read back as the fresh markup has them, as the picture does.
// Before, only the warped models were rebuilt, so the sliders showed the
// old slim value over an unslimmed picture until the next slider move.
TEST(KYBodySessionSliders, ReturningFromTheMarkupErasesTheSliderChanges)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "return.png", 420, 340, false));
    auto enter_shape_section = [&s]() -> KYBodySliderControl* {
        s.main()->goto_right_mode(QStringLiteral("EDIT_PICTURE"), true);
        s.main()->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
        s.main()->new_canvas_image(s.items->right, HLXVisionLib::VRect());
        auto* shape = qobject_cast<KYBodyModeEditShape*>(s.main()->inq_right_mode());
        return shape && shape->inq_slider_control()->inq_initialised() ? shape->inq_slider_control() : nullptr;
    };
    s.session()->reset_all_shape_changes();
    KYBodySliderControl* control = enter_shape_section();
    ASSERT_NE(control, nullptr);
    const double fresh_slim = slider_value(control, "slim");
    const double fresh_curvy = slider_value(control, "curvy");

    auto* shape = qobject_cast<KYBodyModeEditShape*>(s.main()->inq_right_mode());
    ASSERT_NE(shape, nullptr);
    shape->slider_changed(QStringLiteral("slim"), 0.85);
    ASSERT_NE(slider_value(control, "slim"), fresh_slim);

    s.main()->returnToEdit(QStringLiteral("EDIT_SHAPE"));
    const VArray after = control->inq_offset_vector();
    for (unsigned int i = 0; i < after.inq_no_elements(); ++i)
        EXPECT_EQ(after.inq_data_ptr()[i], 0.0) << i;
    EXPECT_EQ(slider_value(control, "slim"), fresh_slim);
    EXPECT_EQ(slider_value(control, "curvy"), fresh_curvy);

    ASSERT_EQ(enter_shape_section(), control);
    EXPECT_EQ(slider_value(control, "slim"), fresh_slim);
    EXPECT_EQ(slider_value(control, "curvy"), fresh_curvy);
}
