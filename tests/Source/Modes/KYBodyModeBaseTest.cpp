// The mode base and the null mode: a mode of each canvas kind binds to its
// item and lets it go again, remembering view and visibility; the left
// mode of a right mode; the zoom keys and the wheel; the greyscale dimming
// checked against OpenCV's grey conversion.
#include "Source/Modes/KYBodyModeBase.h"

#include "HLXVisionLib/Geometry/VRect.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvasController.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/KYBodyModeInitialiser.h"
#include "Source/Modes/KYBodyModeNull.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <random>

using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using modetest::MainFixture;

namespace {

// A mode of a chosen kind and handle whose left mode's end result can be set.
class TestMode : public KYBodyModeBase
{
public:
    TestMode(KYBodyMain* main, KYImageType type, QString handle, bool end_result = true)
        : KYBodyModeBase(main), m_handle(std::move(handle)), m_end_result(end_result)
    {
        // The base constructor receives just the controller, so the canvas kind is set here. It
        // has to be in place before begin_mode, which picks the item to bind by it.
        image_type = type;
    }
    QString inq_handle() const override { return m_handle; }
    bool end_mode(const VString& next) override
    {
        // The base runs first and unconditionally, so the mode is unbound even when the result
        // reported is false. The chosen result can turn a true into a false but not the reverse.
        const bool base = KYBodyModeBase::end_mode(next);
        return base && m_end_result;
    }
    void draw() override { ++draws; }
    // Call this before begin_mode, so that the given left mode is the one begun and ended together
    // with this mode.
    void set_left(KYBodyModeBase* mode) { left_mode = mode; }
    int draws = 0;

private:
    QString m_handle;
    bool m_end_result;
};

// A map of the picture (zpf_bgra8 or zpf_bgra16, rows as stored).
std::unique_ptr<ZGeneralPixelMap> map_of(const cv::Mat& bgra)
{
    // A 16-bit matrix gives zpf_bgra16 and any other depth is taken as 8-bit. The matrix must have
    // four channels, as the rows are copied byte for byte: 4 bytes a pixel, or 8 when wide.
    // Copying row by row allows the two row strides to differ.
    const bool wide = bgra.depth() == CV_16U;
    auto map = std::make_unique<ZGeneralPixelMap>(bgra.cols, bgra.rows, wide ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < bgra.rows; ++y)
        std::memcpy(map->inq_row(y), bgra.ptr(y), size_t(bgra.cols) * bgra.elemSize());
    return map;
}

// The type must match the map's sample size and channel count, since it decides how many bytes are
// read from each row. The result is a copy, independent of the map.
cv::Mat mat_of(ZGeneralPixelMap& map, int type)
{
    cv::Mat out(map.inq_height(), map.inq_width(), type);
    for (int y = 0; y < out.rows; ++y)
        std::memcpy(out.ptr(y), map.inq_row(y), size_t(out.cols) * out.elemSize());
    return out;
}

}  // namespace

TEST(KYBodyModeBaseTest, ModesOfEachKindBindToTheirItem)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    f.main->new_canvas_image(items->right, VRect());
    f.main->new_canvas_image(items->left, VRect());
    f.main->new_canvas_image(items->navigator, VRect());

    const std::pair<KYImageType, KYBodyCanvas*> kinds[] = {
        {NAVIGATOR_IMAGE, items->navigator}, {LEFT_IMAGE, items->left}, {RIGHT_IMAGE, items->right}};
    for (const auto& [kind, item] : kinds) {
        SCOPED_TRACE(int(kind));
        // A fresh mode for each kind, so no view or visibility remembered from the previous round
        // can satisfy the checks.
        TestMode mode(f.main.get(), kind, QStringLiteral("TEST_MODE"));
        auto starting = modetest::spy(&mode, &KYBodyModeBase::modeStarting);
        auto ending = modetest::spy(&mode, &KYBodyModeBase::modeEnding);
        EXPECT_TRUE(mode.end_mode(VString("X")));  // inactive: nothing
        EXPECT_EQ(ending->count(), 0);

        mode.begin_mode(VString("TEST_MODE"));
        EXPECT_EQ(starting->count(), 1);
        EXPECT_EQ(mode.inq_canvas(), item);
        EXPECT_EQ(mode.inq_drawing_canvas(), item->inq_canvas());
        EXPECT_NE(mode.inq_initialiser(), nullptr);
        EXPECT_FALSE(mode.inq_initialiser()->inq_threaded());
        EXPECT_EQ(mode.inq_view_rect(), item->inq_canvas()->inq_view_rect());

        // Differs from the RIGHT_CANVAS_ONLY that reset gives back, so the check after end_mode
        // can tell a remembered value from the default.
        f.main->inq_view_manager()->change_canvas_visibility(VString("BOTH_CANVASES"));
        // Taken before end_mode, because this is the view the mode has to remember on leaving.
        const VRect bounds = f.main->inq_view_manager()->inq_view_bounds();
        ASSERT_FALSE(bounds.inq_is_empty());
        EXPECT_TRUE(mode.end_mode(VString("NEXT")));
        EXPECT_EQ(ending->count(), 1);
        EXPECT_EQ(mode.inq_canvas(), nullptr);
        EXPECT_EQ(mode.inq_drawing_canvas(), nullptr);
        EXPECT_EQ(mode.inq_previous_view_rect(), bounds);
        EXPECT_EQ(mode.inq_canvas_visibility(), VString("BOTH_CANVASES"));
        mode.reset();
        EXPECT_EQ(mode.inq_canvas_visibility(), VString("RIGHT_CANVAS_ONLY"));
        // Puts the shared view manager back, so the next kind does not start with both canvases
        // shown.
        f.main->inq_view_manager()->change_canvas_visibility(VString("RIGHT_CANVAS_ONLY"));
    }
}

TEST(KYBodyModeBaseTest, RightModeAsksForItsVisibilityAndTitles)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    // The spies are connected before begin_mode because the titles and their colour are sent
    // during that call.
    auto titles = modetest::spy(f.main->inq_signals(), &KYBodySignals::setLeftRightCanvasTitleText);
    auto colour = modetest::spy(f.main->inq_signals(), &KYBodySignals::setLeftRightCanvasTitleBackgroundColor);
    TestMode mode(f.main.get(), RIGHT_IMAGE, QStringLiteral("EDIT_SKIN"));
    mode.begin_mode(VString("EDIT_SKIN"));
    EXPECT_EQ(f.main->inq_view_manager()->inq_canvas_visibility(), VString("RIGHT_CANVAS_ONLY"));
    ASSERT_EQ(titles->count(), 1);
    EXPECT_EQ(std::get<0>(titles->calls[0]), QStringLiteral("before"));
    EXPECT_EQ(std::get<1>(titles->calls[0]), QStringLiteral("after"));
    ASSERT_EQ(colour->count(), 1);
    EXPECT_TRUE(QColor(std::get<0>(colour->calls[0])).isValid());
    // The left null mode came along on the left item.
    KYBodyModeBase* left = mode.inq_associated_left_mode();
    // No left mode was set on this one, so the base has to supply it. It is begun with the right
    // mode and, as the last check shows, released with it.
    ASSERT_NE(left, nullptr);
    EXPECT_STREQ(left->metaObject()->className(), "KYBodyModeNull");
    EXPECT_EQ(left->inq_canvas(), items->left);
    EXPECT_TRUE(mode.end_mode(VString()));
    EXPECT_EQ(left->inq_canvas(), nullptr);
}

TEST(KYBodyModeBaseTest, EndModeGivesTheLeftModesResult)
{
    MainFixture f;
    auto items = f.connect_items();
    for (bool left_result : {true, false}) {
        // The right mode keeps its default end result of true. A false can therefore come only
        // through the base call, which passes on what the left mode answered.
        TestMode mode(f.main.get(), RIGHT_IMAGE, QStringLiteral("TEST_MODE"));
        mode.set_left(new TestMode(f.main.get(), LEFT_IMAGE, QStringLiteral("TEST_LEFT"), left_result));
        mode.begin_mode(VString("TEST_MODE"));
        EXPECT_EQ(mode.end_mode(VString()), left_result);
    }
}

TEST(KYBodyModeBaseTest, PreviousViewOfANeverEndedModeIsTheCurrentView)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    f.main->new_canvas_image(items->right, VRect());
    TestMode mode(f.main.get(), RIGHT_IMAGE, QStringLiteral("NEVER_ENDED"));
    const VRect current = f.main->inq_view_manager()->inq_view_bounds();
    ASSERT_FALSE(current.inq_is_empty());
    // The recorder has to exist before the query, because the warning is logged when the missing
    // view is noticed. The fallback is the current view rather than an empty rectangle, which a
    // caller could not show.
    modetest::WarningRecorder log;
    EXPECT_EQ(mode.inq_previous_view_rect(), current);
    EXPECT_EQ(log.count(QStringLiteral("NEVER_ENDED empty")), 1);
}

TEST(KYBodyModeBaseTest, NullModeDoesNothingAndDoesNotZoom)
{
    MainFixture f;
    KYBodyModeNull null_mode(f.main.get(), NAVIGATOR_IMAGE);
    EXPECT_EQ(null_mode.inq_handle(), QStringLiteral("NULL"));
    EXPECT_EQ(null_mode.inq_image_type(), NAVIGATOR_IMAGE);
    // Left modes belong to right modes: the navigator has none, and the left mode of a right mode
    // has none of its own, so the chain ends after one step.
    EXPECT_EQ(null_mode.inq_associated_left_mode(), nullptr);
    KYBodyModeNull right(f.main.get(), RIGHT_IMAGE);
    KYBodyModeBase* left = right.inq_associated_left_mode();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->inq_image_type(), LEFT_IMAGE);
    EXPECT_EQ(left->inq_associated_left_mode(), nullptr);
}

TEST(KYBodyModeBaseTest, ZoomKeysAndWheel)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture(800, 600);
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true));
    f.main->new_canvas_image(items->right, VRect());
    KYBodyCanvasViewManager* views = f.main->inq_view_manager();
    // Start from a view inside the picture, so that zooms are not clipped.
    views->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(HLXVisionLib::VPoint2D(400, 300), 200, 150, 0.0));
    KYBodyModeBase* mode = f.main->inq_right_mode();

    struct KeyCase
    {
        int key;
        // The expected ratio of the height after the key to the height before it. A smaller view
        // means a closer zoom: 150 / 1.1 is about 136.4.
        double factor;  // of the view's height; 0: not a zoom key
        bool accepted;
    };
    const KeyCase keys[] = {
        {Qt::Key_Plus, 1 / 1.1, true}, {Qt::Key_Equal, 1 / 1.1, true}, {Qt::Key_Minus, 1.1, true},
        {Qt::Key_Underscore, 1.1, true}, {Qt::Key_A, 0.0, false},      {Qt::Key_Escape, 0.0, false},
    };
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.key);
        // Read again for each key, since the zooms build on one another. Two steps in and two
        // steps out bring the height back to 150, so the view stays inside the picture.
        const double before = views->inq_view_bounds().height;
        const int draws_before = 0;
        // A Qt event starts out accepted, so for a key that does not zoom the mode has to ignore
        // it explicitly for the check to see false.
        QKeyEvent event(QEvent::KeyPress, c.key, Qt::NoModifier);
        mode->key_press(&event);
        EXPECT_EQ(event.isAccepted(), c.accepted);
        if (c.factor > 0.0)
            EXPECT_NEAR(views->inq_view_bounds().height / before, c.factor, 1e-6);
        else
            EXPECT_DOUBLE_EQ(views->inq_view_bounds().height, before);
        (void)draws_before;
    }

    // One notch forward zooms in by 0.98, one back out by 1.02.
    for (const auto& [delta, factor] : {std::pair<int, double>{120, 0.98}, {-120, 1.02}, {240, 0.96}}) {
        const double before = views->inq_view_bounds().height;
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        mode->wheel_moved(&wheel);
        // The steps add up within one event rather than multiply. A delta of 240 is two notches
        // and gives 1 - 2 * 0.02 = 0.96, whereas 0.98 squared would be 0.9604, well outside the
        // tolerance.
        EXPECT_NEAR(views->inq_view_bounds().height / before, factor, 1e-6);
    }

    // "2" and "3" are taken by every mode but the face stage.
    for (const char* handle : {"MARKUP_SKELETON", "MARKUP_FACE"}) {
        SCOPED_TRACE(handle);
        ASSERT_TRUE(f.main->goto_right_mode(QString::fromLatin1(handle), true));
        // The face stage has to leave these two keys unaccepted, so the expected answer turns
        // round for it. Key 1 below is accepted in both stages.
        const bool face = QString::fromLatin1(handle) == QLatin1String("MARKUP_FACE");
        for (int key : {Qt::Key_2, Qt::Key_3}) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            f.main->inq_right_mode()->key_press(&event);
            EXPECT_EQ(event.isAccepted(), !face);
        }
        QKeyEvent one(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier);
        f.main->inq_right_mode()->key_press(&one);
        EXPECT_TRUE(one.isAccepted());
    }
}

TEST(KYBodyModeBaseTest, LeavingTheCanvasReturnsTheKeyboardToQml)
{
    MainFixture f;
    auto focus = modetest::spy(f.main->inq_signals(), &KYBodySignals::returnKeyboardFocusToQML);
    // The mode is never begun and no items are connected, so handing back the focus must not
    // depend on a bound canvas.
    TestMode mode(f.main.get(), RIGHT_IMAGE, QStringLiteral("TEST_MODE"));
    QEvent leave(QEvent::Leave);
    mode.leave_event(&leave);
    EXPECT_EQ(focus->count(), 1);
}

TEST(KYBodyModeBaseTest, GreyscaleOfWhiteBlackAndAlpha)
{
    struct Case
    {
        // White does not stay white. Its grey level is capped at 200, so 0.2 * 255 + 0.8 * 200 =
        // 51 + 160 = 211. At 16 bits the same sum is 13107 + 41120 = 54227, which is 211 * 257.
        zpixelformat_t format;
        unsigned value;
        unsigned grey;
    };
    const Case cases[] = {
        {zpf_bgra8, 255, 211}, {zpf_bgra8, 0, 0}, {zpf_bgrx8, 255, 211},
        {zpf_bgra16, 65535, 54227}, {zpf_bgra16, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        SCOPED_TRACE(c.value);
        ZGeneralPixelMap map(3, 2, c.format);
        const bool wide = c.format == zpf_bgra16;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int s = 0; s < 4; ++s) {
                    // The fourth sample gets a value unlike the colours, so a conversion that
                    // dimmed or overwrote it would show.
                    const unsigned v = s == 3 ? (wide ? 1234u : 77u) : c.value;
                    if (wide)
                        reinterpret_cast<uint16_t*>(map.inq_row(y))[x * 4 + s] = uint16_t(v);
                    else
                        map.inq_row(y)[x * 4 + s] = uint8_t(v);
                }
        // The arguments are the x range and then the y range, each with its end excluded, so this
        // covers the whole 3 x 2 map.
        KYBodyModeBase::convert_to_grayscale(&map, 0, 3, 0, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int s = 0; s < 4; ++s) {
                    const unsigned got = wide ? reinterpret_cast<uint16_t*>(map.inq_row(y))[x * 4 + s]
                                              : map.inq_row(y)[x * 4 + s];
                    EXPECT_EQ(got, s == 3 ? (wide ? 1234u : 77u) : c.grey);
                }
    }
}

// Every 8-bit sample against a spread of grey levels, and a seeded random
// picture: the dimmed sample is trunc(0.2 s + 0.8 grey) in doubles, the grey
// level the scaled luminance of its pixel.
TEST(KYBodyModeBaseTest, GreyscaleOfEverySampleAndGreyLevel)
{
    // One pixel for each (sample, other two channels) pairing: blue takes
    // every value while green and red run through a spread of levels, and
    // the same with the channels turned round.
    const int levels[] = {0, 1, 2, 17, 63, 64, 127, 128, 199, 200, 201, 254, 255};
    // Must equal the number of entries in levels, as it is both the modulus for indexing them and
    // the factor in the map's height.
    const int n = 13;
    // One column for each sample value and one row for each pair of levels in each of the three
    // channel turns: 3 * 13 * 13 = 507 rows.
    const int width = 256, height = 3 * n * n;
    ZGeneralPixelMap map(width, height, zpf_bgra8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = map.inq_row(y) + x * 4;
            // The row number is split into turn, first level and second level. Row 200 gives turn
            // 1, a = levels[2] = 2 and b = levels[5] = 64, so green runs through all values while
            // red is 2 and blue is 64.
            const int turn = y / (n * n), a = levels[(y / n) % n], b = levels[y % n];
            p[turn] = uint8_t(x);
            p[(turn + 1) % 3] = uint8_t(a);
            p[(turn + 2) % 3] = uint8_t(b);
            // Varies from pixel to pixel, so a constant written into the fourth byte would be
            // caught.
            p[3] = uint8_t(x ^ y);
        }
    ZGeneralPixelMap noise(301, 203, zpf_bgrx8);
    // The fixed seed makes a failure repeatable. The loop fills the fourth bytes too, although the
    // format gives them no meaning, because they also have to come through unchanged.
    std::mt19937 rng(7);
    for (int y = 0; y < noise.inq_height(); ++y)
        for (int x = 0; x < noise.inq_row_bytes(); ++x)
            noise.inq_row(y)[x] = uint8_t(rng());
    for (ZGeneralPixelMap* m : {&map, &noise}) {
        // The conversion works in place, so the original samples have to be copied first to
        // compute the expected values.
        ZGeneralPixelMap before(*m);
        KYBodyModeBase::convert_to_grayscale(m, 0, m->inq_width(), 0, m->inq_height());
        for (int y = 0; y < m->inq_height(); ++y)
            for (int x = 0; x < m->inq_width(); ++x) {
                const uint8_t* q = before.inq_row(y) + x * 4;
                const uint8_t* p = m->inq_row(y) + x * 4;
                // The weights for blue, green and red sum to 256, and 65280 is 255 * 256, so white
                // gives exactly 200. Pure blue gives 25 * 255 * 200 / 65280 = 19.5, cut to 19, and
                // its blue sample becomes trunc(51 + 15.2) = 66. The largest product, about 13
                // million, fits an unsigned int.
                const unsigned grey = ((25u * q[0] + 154u * q[1] + 77u * q[2]) * 200u) / 65280u;
                ASSERT_LE(grey, 200u);
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(p[c], uint8_t(std::trunc(0.2 * q[c] + 0.8 * double(grey)))) << x << "," << y << "," << c;
                ASSERT_EQ(p[3], q[3]);
            }
    }
}

TEST(KYBodyModeBaseTest, GreyscaleTouchesOnlyItsRegionAndRefusesOtherFormats)
{
    ZGeneralPixelMap map(5, 4, zpf_bgra8);
    // With every byte at 255 a dimmed pixel reads 211 and an untouched one 255, so the edge of the
    // region is visible in a single channel.
    std::memset(map.inq_data(), 255, size_t(map.inq_bytes_per_row()) * 4);
    // Clipped to the map: columns 3-4 of rows 2-3.
    KYBodyModeBase::convert_to_grayscale(&map, 3, 99, 2, 99);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(map.inq_row(y)[x * 4], (x >= 3 && y >= 2) ? 211 : 255) << x << "," << y;
    // A range that ends before column 0 is empty once clipped, and the null map after it must be
    // turned away without being read.
    KYBodyModeBase::convert_to_grayscale(&map, -5, -1, 0, 4);  // nothing inside
    KYBodyModeBase::convert_to_grayscale(nullptr, 0, 1, 0, 1);

    for (zpixelformat_t format : {zpf_y8, zpf_y16, zpf_rgb16, zpf_yf, zpf_bgraf}) {
        ZGeneralPixelMap other(7, 3, format);
        std::memset(other.inq_data(), 200, size_t(other.inq_bytes_per_row()) * 3);
        modetest::WarningRecorder warnings;
        KYBodyModeBase::convert_to_grayscale(&other, 0, 7, 0, 3);
        // Exactly one warning for the call, not one for each row or pixel. The bytes must stay at
        // 200, since a refused format may not be partly converted.
        EXPECT_EQ(warnings.messages.size(), 1);
        for (int i = 0; i < other.inq_row_bytes(); ++i)
            ASSERT_EQ(other.inq_row(2)[i], 200);
    }
}

TEST(KYBodyModeBaseTest, GreyscaleMatchesOpenCvOnAPhotograph)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    cv::Mat bgr = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
    KYTEST_REQUIRE(!bgr.empty(), "messi5.jpg (opencv-doc) is missing");
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);

    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        // These headers share the loaded 8-bit pixels. In the wide pass convertTo changes the type
        // and so allocates new buffers, which leaves bgra and bgr as they were.
        cv::Mat source = bgra, colour = bgr;
        if (wide) {
            // 257 is 65535 / 255, so the 8-bit range is spread over the full 16-bit range: 255
            // becomes 65535 and 1 becomes 257.
            bgra.convertTo(source, CV_16UC4, 257.0);
            bgr.convertTo(colour, CV_16UC3, 257.0);
        }
        // Reference: OpenCV's luminance at 200/255 of full scale, mixed 0.2 / 0.8.
        cv::Mat grey;
        cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
        cv::Mat grey_f;
        grey.convertTo(grey_f, CV_64F, 200.0 / 255.0);
        cv::Mat colour_f;
        colour.convertTo(colour_f, CV_64FC3);
        std::vector<cv::Mat> planes;
        cv::split(colour_f, planes);
        for (cv::Mat& p : planes)
            p = 0.2 * p + 0.8 * grey_f;

        // The map receives a copy of the pixels, so source keeps its original alpha for the
        // comparison at the end.
        auto map = map_of(source);
        KYBodyModeBase::convert_to_grayscale(map.get(), 0, map->inq_width(), 0, map->inq_height());
        cv::Mat result = mat_of(*map, source.type());
        std::vector<cv::Mat> got;
        cv::split(result, got);
        // The size of one 8-bit step in the samples being compared, which lets a single tolerance
        // serve both depths.
        const double level = wide ? 257.0 : 1.0;
        for (int c = 0; c < 3; ++c) {
            cv::Mat g;
            got[c].convertTo(g, CV_64F);
            double worst = 0;
            cv::minMaxLoc(cv::abs(g - planes[c]), nullptr, &worst);
            // Equality cannot be expected. 25, 154 and 77 parts of 256 are about 0.098, 0.602 and
            // 0.301, against OpenCV's 0.114, 0.587 and 0.299, and the conversion also truncates.
            // Four 8-bit steps are allowed, which is 1028 at 16 bits.
            EXPECT_LE(worst, 4.0 * level) << "channel " << c;
        }
        // Alpha untouched.
        std::vector<cv::Mat> original;
        cv::split(source, original);
        EXPECT_EQ(cv::countNonZero(got[3] != original[3]), 0);
    }
}

TEST(KYBodyModeBaseTest, CanvasImageIsRenderedForTheShownCanvasOnly)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture(400, 300);
    for (KYBodyCanvas* item : {items->right, items->left, items->navigator})
        f.main->new_canvas_image(item, VRect());

    // A mode that shows its colours, then the skeleton stage that dims them
    // by the same formula as the maps (the face stage shows the photograph
    // in colour until a subject is chosen).
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW"), false));
    EXPECT_FALSE(f.main->inq_right_mode()->inq_greyscale());
    f.main->inq_right_mode()->update_canvas_image();
    // The undimmed picture is saved before the stage changes, because the same item is rendered
    // again below and serves as its own reference.
    const QImage plain = items->right_image->inq_pixmap().toImage();
    ASSERT_FALSE(plain.isNull());
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), false));
    ASSERT_TRUE(f.main->inq_right_mode()->inq_greyscale());
    f.main->inq_right_mode()->update_canvas_image();
    const QImage dimmed = items->right_image->inq_pixmap().toImage();
    // The pixels are compared at equal coordinates, which makes sense only while both renderings
    // have the same size.
    ASSERT_EQ(dimmed.size(), plain.size());
    int checked = 0;
    // Samples a coarse grid in the middle half of the picture, away from its borders.
    for (int y = plain.height() / 4; y < plain.height() * 3 / 4; y += 7)
        for (int x = plain.width() / 4; x < plain.width() * 3 / 4; x += 11) {
            const QColor p = plain.pixelColor(x, y);
            const QColor d = dimmed.pixelColor(x, y);
            const unsigned grey = ((25u * p.blue() + 154u * p.green() + 77u * p.red()) * 200u) / 65280u;
            for (auto [got, was] : {std::pair{d.red(), p.red()}, {d.green(), p.green()}, {d.blue(), p.blue()}})
                EXPECT_NEAR(got, std::trunc(0.2 * was + 0.8 * grey), 2.0) << x << "," << y;
            ++checked;
        }
    // Guards against an empty pass: with a tiny image the loops would compare next to nothing and
    // still succeed.
    EXPECT_GT(checked, 100);

    // The left canvas renders nothing while only the right one is shown.
    KYBodyModeBase* left = f.main->inq_left_mode();
    ASSERT_NE(left, nullptr);
    TestMode left_mode(f.main.get(), LEFT_IMAGE, QStringLiteral("TEST_LEFT"));
    left_mode.begin_mode(VString("TEST_LEFT"));
    f.main->inq_view_manager()->change_canvas_visibility(VString("RIGHT_CANVAS_ONLY"));
    // A hidden canvas yields a null map, so callers of render_canvas_image have to expect one.
    // Showing both canvases makes the same mode render again.
    EXPECT_EQ(left_mode.render_canvas_image(), nullptr);
    f.main->inq_view_manager()->change_canvas_visibility(VString("BOTH_CANVASES"));
    EXPECT_NE(left_mode.render_canvas_image(), nullptr);
    // Nor does a null mode, on any canvas.
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("NULL"), false));
    // The cache key of a QPixmap changes when its content is replaced, so an equal key afterwards
    // shows that the null mode left the item's picture alone. It must be non-zero first, as a null
    // pixmap would prove nothing.
    const qint64 before = items->right_image->inq_pixmap().cacheKey();
    ASSERT_NE(before, 0);
    f.main->inq_right_mode()->update_canvas_image();
    EXPECT_EQ(items->right_image->inq_pixmap().cacheKey(), before);

    // The navigator renders the whole picture into its own map.
    TestMode navigator(f.main.get(), NAVIGATOR_IMAGE, QStringLiteral("TEST_NAVIGATOR"));
    navigator.begin_mode(VString("TEST_NAVIGATOR"));
    ZGeneralPixelMap* small = navigator.render_canvas_image();
    ASSERT_NE(small, nullptr);
    EXPECT_GT(small->inq_width(), 0);
}

TEST(KYBodyModeBaseTest, MoveMouseLandsOnThePictureInsideTheScreen)
{
    MainFixture f;
    auto items = f.connect_items();
    f.open_picture(400, 300);
    f.main->new_canvas_image(items->right, VRect());
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), false));
    KYBodyModeBase* mode = f.main->inq_right_mode();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();

    f.main->setMainWindowPosition(100, 50);
    const HLXVisionLib::VPoint2D point(200, 150);
    // This position does not include the window's offset. The expected pointer position is this
    // plus the window position of (100, 50), rounded to whole pixels.
    const HLXVisionLib::VPoint2D on_item = mode->inq_drawing_canvas()->inq_screen_position(point);
    mode->move_mouse(point);
    // On a platform without a movable pointer it stays at the origin. The second condition keeps
    // the skip from hiding a case where the origin could be the right answer.
    if (QCursor::pos() == QPoint(0, 0) && on_item.x + 100 > 1)
        GTEST_SKIP() << "the platform does not move the pointer";
    EXPECT_EQ(QCursor::pos(), QPoint(int(std::lround(on_item.x + 100)), int(std::lround(on_item.y + 50))));

    // Far outside the screen: the nearest point two pixels inside its edge.
    f.main->setMainWindowPosition(area.right() + 5000, area.bottom() + 5000);
    mode->move_mouse(point);
    // The last pixel column is x + width - 1, so two pixels further in is x + width - 3. On an
    // area 1920 wide starting at 0 that is 1917. The same holds for the rows.
    EXPECT_EQ(QCursor::pos(), QPoint(area.x() + area.width() - 3, area.y() + area.height() - 3));
}
