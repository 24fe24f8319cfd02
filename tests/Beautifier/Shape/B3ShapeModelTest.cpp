/*
 * Builds a face model from fixture data and checks each stage of reshaping a face: point lookup by
 * name, mouth state, shape prediction, warp points with their triangles, and completion of a
 * partly placed markup. Most tests start from load(), which feeds one face in as both the markup
 * shape and the base shape; run() then turns parameters into a target and a current shape, and
 * calc_warp_points() turns base and current shape into source and destination points. A test that
 * edits the training data has to call load_shape_data1() and then set_shape_data() again before it
 * reshapes. Two tests compare results with a Python script, and two change a static setting of the
 * model class and put it back before they end.
 */
#include "Beautifier/Shape/B3ShapeModel.h"

#include "tests/Beautifier/Shape/ShapeModelFixture.h"
#include "tests/Beautifier/Shape/ShapeTestSupport.h"

#include "Beautifier/MarkupData.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZShapeAligner.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>

using shapetest::face_without;
using shapetest::index_of;
using shapetest::ModelOptions;
using shapetest::pname;

namespace {

// Keeps the model together with the data it was loaded from, so a test can alter the data and load
// it again. Members are destroyed in reverse order, so the model goes before the data. The face
// lists the markup points in index order; its positions are the point indexes used throughout.
struct Loaded {
    std::unique_ptr<ZbData> data;
    std::unique_ptr<B3ShapeModel> model;
    std::vector<shapetest::FacePoint> face;
};

// The model data comes first, then the two sizes, then the shapes. Names in opt.without are
// dropped from the face, so the indexes of later points shift. The image is 1000 pixels wide; its
// height is a parameter because the face height factor depends on it.
Loaded load(const ModelOptions& opt = ModelOptions(), int image_height = 800)
{
    Loaded l;
    l.data = shapetest::make_model(opt);
    l.model = std::make_unique<B3ShapeModel>();
    l.model->load_shape_data1(*l.data);
    l.model->load_meshdata(*l.data);
    l.model->set_face_places_size(768, 960);
    l.model->set_image_size(1000, image_height);
    l.face = face_without(opt.without);
    // Markup shape and base shape are separate inputs: mouth state and markup queries read the
    // first, reshaping and warping start from the second. Here both get the same points, so a test
    // that changes only one must know which one its check reads.
    l.model->set_markup_shape(shapetest::to_shape(l.face), false);
    l.model->set_shape_data(shapetest::to_shape(l.face), true);
    return l;
}

// Turns a point name into its index in this particular face. Tests go through it instead of fixed
// indexes because leaving out a name moves the points behind it.
int idx(const Loaded& l, int name)
{
    return index_of(l.face, name);
}

// Declared ahead of its definition because the mouth rectangle test uses it earlier in the file.
ZVector raw_delta(const Loaded& l, int e);

// Shapes are flat lists with x at 2 * i and y at 2 * i + 1, so point 3 is made of elements 6 and
// 7. Code that changes only a height writes to the odd element directly.
ZVector2 at(const ZVector& s, int i)
{
    return s.inq_point(i);
}

// --- Index tables ------------------------------------------------------------

TEST(B3ShapeModel, CompleteFrontalMarkupTables)
{
    Loaded l = load();
    const B3ShapeModel& m = *l.model;
    EXPECT_TRUE(m.inq_indexes_loaded());
    EXPECT_FALSE(m.inq_lips_incomplete());
    EXPECT_FALSE(m.inq_lips_forward_filled());
    // Both rows run from corner 356 to corner 359 and differ only in the five entries between.
    // Later checks rely on this: entries 0 and 6 of the upper and lower row are the same point.
    const int upper[7] = {356, 389, 388, 387, 390, 391, 359}, lower[7] = {356, 357, 362, 360, 361, 358, 359};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(m.inq_inner_lip(0, k), idx(l, upper[k]));
        EXPECT_EQ(m.inq_inner_lip(1, k), idx(l, lower[k]));
        // The inner contour is index 1 for the upper lip but index 0 for the lower one. The two
        // inner contours are therefore the middle two of the four lip lines.
        EXPECT_EQ(m.inq_lip(0, 1, k), idx(l, upper[k]));
        EXPECT_EQ(m.inq_lip(1, 0, k), idx(l, lower[k]));
    }
    EXPECT_EQ(m.inq_lip(0, 0, 3), idx(l, 394));
    EXPECT_EQ(m.inq_lip(1, 1, 2), idx(l, 363));
    EXPECT_EQ(m.inq_nose_line(0, 1), idx(l, 401));
    EXPECT_EQ(m.inq_nose_line(1, 3), idx(l, 399));
    EXPECT_EQ(m.inq_eye(1, 1, 4), idx(l, 438));
    // This entry and the one checked next are two different line ends that share point 414, so a
    // change to that name has to be made in both tables.
    EXPECT_EQ(m.inq_eye_region_line(0, 1, 1, 6), idx(l, 414));
    EXPECT_EQ(m.inq_eye_region_line(0, 0, 0, 6), idx(l, 414));
    EXPECT_EQ(m.inq_eye_region_line(1, 1, 1, 1), idx(l, 408));
    EXPECT_EQ(m.inq_brow(1, 1, 5), idx(l, 455));
    EXPECT_EQ(m.inq_cheek(1, 0), idx(l, 422));
    EXPECT_EQ(m.inq_head_loop(8), idx(l, 496));
    EXPECT_EQ(m.inq_cheek_point(3), idx(l, 351));
    EXPECT_EQ(m.inq_nose_tip_index(), idx(l, 398));
    EXPECT_EQ(m.inq_nose_base_index(), idx(l, 397));
    // A name the markup lacks keeps -1 in the tables that do not fill.
    EXPECT_EQ(m.inq_temple_line(0, 0), idx(l, 478));

    // 24-point head outline, read from the base shape in list order.
    const ZVector head = m.inq_head_positions();
    // 24 points of two coordinates each. The assertion stops the test before the loop below could
    // read past the end of a shorter list.
    ASSERT_EQ(head.inq_size(), 48);
    const auto& names = shapetest::outline_names();
    for (int k = 0; k < 24; ++k) {
        const int i = idx(l, names[static_cast<size_t>(k)]);
        EXPECT_EQ(head[2 * k], l.face[static_cast<size_t>(i)].x);
        EXPECT_EQ(head[2 * k + 1], l.face[static_cast<size_t>(i)].y);
    }
    EXPECT_EQ(m.inq_center_point(), ZVector2(500, 400));
    // The unit is the distance between points 489 and 345 divided by 25. On this face that is 625
    // pixels from y 725 down to y 100, so 625 / 25 = 25 pixels.
    EXPECT_DOUBLE_EQ(m.inq_one_cm_in_pixels(), 25.0);
    // The inner lip middles lie at y 268 and y 232, which is 36 pixels apart. Their midpoint, y
    // 250, is the mouth centre expected in the next line.
    EXPECT_DOUBLE_EQ(m.inq_mouth_open_dist_cm(), 36.0 / 25.0);
    EXPECT_EQ(m.inq_markup_mouth_center(), ZVector2(500, 250));
    EXPECT_NEAR(m.inq_markup_eye_center(0).x, 430.0, 1e-12);
    EXPECT_NEAR(m.inq_markup_eye_center(1).y, 480.0, 1e-12);
    EXPECT_EQ(m.inq_original_nose_tip(), ZVector2(500, 350));
    EXPECT_EQ(m.inq_original_chin_center(), ZVector2(500, 100));
}

// Covers the two directions in which gaps in the inner lips are filled. The direction also decides
// which point serves as the face centre and in which order the head outline is listed.
TEST(B3ShapeModel, ProfileMarkupsFillTheInnerLips)
{
    struct Case {
        std::set<int> without;
        bool forward;
        int centre;
        int first_head, last_head;
    };
    const Case cases[] = {
        // Upper inner lip without its end: filled forward from 390.
        {{391, 359}, true, 418, 496, 489},
        // Without the first corner: filled backward from the second entries.
        {{356}, false, 420, 496, 489},
    };
    for (const Case& c : cases) {
        ModelOptions opt;
        opt.without = c.without;
        Loaded l = load(opt);
        const B3ShapeModel& m = *l.model;
        EXPECT_TRUE(m.inq_lips_incomplete());
        EXPECT_EQ(m.inq_lips_forward_filled(), c.forward);
        if (c.forward) {
            // The upper row is 356, 389, 388, 387, 390, 391, 359. With the last two names gone,
            // entry 4 (390) is the last one found and is copied into entries 5 and 6.
            EXPECT_EQ(m.inq_inner_lip(0, 5), idx(l, 390));
            EXPECT_EQ(m.inq_inner_lip(0, 6), idx(l, 390));
            // The lower row lacks only its last name, 359, so entry 6 repeats entry 5, which is
            // 358. Each row is filled from its own last point, not from the other lip.
            EXPECT_EQ(m.inq_inner_lip(1, 6), idx(l, 358));
            // The outer contours fill too, without touching the flags.
            EXPECT_EQ(m.inq_lip(0, 0, 6), idx(l, 392));
        } else {
            // Only entry 0 is missing in both rows, so each takes its own entry 1: 389 above and
            // 357 below. The two rows then no longer share a first corner.
            EXPECT_EQ(m.inq_inner_lip(0, 0), idx(l, 389));
            EXPECT_EQ(m.inq_inner_lip(1, 0), idx(l, 357));
            EXPECT_EQ(m.inq_lip(1, 1, 0), idx(l, 367));
        }
        const int ci = idx(l, c.centre);
        EXPECT_EQ(m.inq_center_point(), ZVector2(l.face[static_cast<size_t>(ci)].x, l.face[static_cast<size_t>(ci)].y));
        // The 28-point profile outline; all its names are in the face.
        const ZVector head = m.inq_head_positions();
        // 28 points make 56 values, so the last point sits at elements 54 and 55 and the second
        // one starts at element 2.
        ASSERT_EQ(head.inq_size(), 56);
        const int last = idx(l, c.last_head);
        EXPECT_EQ(head[54], l.face[static_cast<size_t>(last)].x);
        EXPECT_EQ(head[55], l.face[static_cast<size_t>(last)].y);
        // The forward-filled outline runs the other way round: 495 second.
        const int second = idx(l, c.forward ? 495 : 497);
        EXPECT_EQ(head[2], l.face[static_cast<size_t>(second)].x);
    }
}

// The point set number in the model data selects which names the nose and eye region lines look
// up. With set 1 the second entry of the first nose line is 398, where the default face gives 401.
TEST(B3ShapeModel, NoseLinesByPointSetAndTheirFill)
{
    ModelOptions turned;
    turned.point_set = 1;
    Loaded t = load(turned);
    EXPECT_EQ(t.model->inq_nose_line(0, 1), idx(t, 398));
    EXPECT_EQ(t.model->inq_eye_region_line(0, 0, 1, 6), idx(t, 405));
    EXPECT_EQ(t.model->inq_eye_region_line(0, 1, 1, 4), idx(t, 403));
    ModelOptions no412;
    // 412 is the first entry of both nose lines. Each line then repeats its own second entry, so
    // the first line begins with 401 and the second with 400.
    no412.without = {412};
    Loaded n = load(no412);
    // Backward first: entry 0 takes entry 1.
    EXPECT_EQ(n.model->inq_nose_line(0, 0), idx(n, 401));
    EXPECT_EQ(n.model->inq_nose_line(1, 0), idx(n, 400));
    // Filling a nose line must not mark the lips as incomplete, since that flag also switches the
    // head outline and the centre point to their profile versions.
    EXPECT_FALSE(n.model->inq_lips_incomplete());
    // Tables that do not fill keep -1.
    EXPECT_EQ(n.model->inq_cheek(0, 0), idx(n, 416));
    ModelOptions no416;
    no416.without = {416};
    Loaded e = load(no416);
    EXPECT_EQ(e.model->inq_cheek(0, 0), -1);
    e.model->delete_point_indexes();
    EXPECT_FALSE(e.model->inq_indexes_loaded());
    // After the tables are deleted, a query answers -1 instead of reading freed storage. The
    // repeated delete below checks that deleting with nothing loaded does no harm.
    EXPECT_EQ(e.model->inq_inner_lip(0, 0), -1);
    e.model->delete_point_indexes();
}

// --- Mouth state ----------------------------------------------------------------

TEST(B3ShapeModel, MouthShutTests)
{
    // One row per mouth, given by the heights of the inner lip middles 387 and 360. The last two
    // fields hold the expected answer with the lenient and with the strict limit.
    struct Case {
        const char* what;
        double upper_y, lower_y;
        bool lenient, strict;
    };
    // One centimetre is 25 pixels: 0.35 cm is 8.75 pixels.
    const Case cases[] = {
        {"open 1.44 cm", 268, 232, false, false},
        {"0.35 cm apart", 254.375, 245.625, true, false},
        {"0.25 cm apart", 253.125, 246.875, true, true},
        {"lips crossed, 1.52 cm apart", 231, 269, true, true},
        {"lips touching", 250, 250, true, true},
    };
    // A gap of 254.375 - 245.625 = 8.75 pixels is 0.35 cm: shut by the lenient limit, open by the
    // strict one. The crossed lips are 38 pixels apart, well over both limits, yet count as shut
    // because the lower lip lies above the upper one.
    for (const Case& c : cases) {
        Loaded l = load();
        ZVector s = shapetest::to_shape(l.face);
        s[2 * idx(l, 387) + 1] = c.upper_y;
        s[2 * idx(l, 360) + 1] = c.lower_y;
        l.model->set_markup_shape(s, true);
        EXPECT_EQ(l.model->find_if_mouth_shut(true), c.lenient) << c.what;
        EXPECT_EQ(l.model->find_if_mouth_shut(false), c.strict) << c.what;
    }
    // Without a corner only the distance decides.
    ModelOptions opt;
    // Dropping corner 359 leaves the inner lips incomplete, and the crossing test is then not
    // applied. The same crossed lips as above, 1.52 cm apart, are reported as open.
    opt.without = {359};
    Loaded l = load(opt);
    ZVector s = shapetest::to_shape(l.face);
    s[2 * idx(l, 387) + 1] = 231;
    s[2 * idx(l, 360) + 1] = 269;
    l.model->set_markup_shape(s, true);
    EXPECT_FALSE(l.model->find_if_mouth_shut(true));
}

// The lenient limit is the double one step below 0.45: with the scale at
// 7 / 9 the limit's product is exactly the 0.35 cm opening (not shut), where
// 0.45 times the scale would lie above it (shut).
TEST(B3ShapeModel, LenientMouthLimitIsOneStepBelowPointFourFive)
{
    Loaded l = load();
    ZVector s = shapetest::to_shape(l.face);
    s[2 * idx(l, 387) + 1] = 254.375;
    s[2 * idx(l, 360) + 1] = 245.625;
    l.model->set_markup_shape(s, true);
    // The next three assertions check the floating point ground the test stands on: the opening,
    // the limit times the scale, and the product with plain 0.45. If one did not hold exactly, the
    // two results below would say nothing about the limit.
    ASSERT_EQ(l.model->inq_mouth_open_dist_cm(), 0.35);
    const double scale = 7.0 / 9.0;
    ASSERT_EQ(std::nextafter(0.45, 0.0) * scale, 0.35);
    ASSERT_GT(0.45 * scale, 0.35);
    // The scale is static and shared by every model in the program. It is changed only after the
    // last assertion that can leave the function, and both answers are stored and the old value
    // put back before they are checked, so no other test sees the changed scale.
    const double kept = B3ShapeModel::s_mouth_shut_scale;
    B3ShapeModel::s_mouth_shut_scale = scale;
    const bool at_limit = l.model->find_if_mouth_shut(true);
    // One double step up in the scale lifts the product just above 0.35. The opening is then below
    // the limit and the mouth counts as shut, which shows that the comparison is a strict
    // less-than.
    B3ShapeModel::s_mouth_shut_scale = std::nextafter(scale, 1.0);
    const bool above_limit = l.model->find_if_mouth_shut(true);
    B3ShapeModel::s_mouth_shut_scale = kept;
    EXPECT_FALSE(at_limit);
    EXPECT_TRUE(above_limit);
}

TEST(B3ShapeModel, ShuttingTheMouthCollapsesTheInnerLipsOntoTheUpperOne)
{
    Loaded l = load();
    ZVector s = shapetest::to_shape(l.face);
    // The call below rewrites the shape passed to it, so the expected positions have to come from
    // a copy taken first.
    const ZVector before(s);
    l.model->set_mouth_shut(s);
    // Entry k of the three lists belongs together: the lower point and the middle point both land
    // on the upper point. With k = 2, points 360 and 384 move to where 387 was. The corners are
    // left out because both lips share them.
    const int upper[5] = {389, 388, 387, 390, 391}, lower[5] = {357, 362, 360, 361, 358};
    const int middle[5] = {382, 383, 384, 385, 386};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(at(s, idx(l, lower[k])), at(before, idx(l, upper[k])));
        EXPECT_EQ(at(s, idx(l, middle[k])), at(before, idx(l, upper[k])));
        EXPECT_EQ(at(s, idx(l, upper[k])), at(before, idx(l, upper[k])));
    }
    EXPECT_EQ(at(s, idx(l, 356)), at(before, idx(l, 356)));
    EXPECT_EQ(at(s, idx(l, 359)), at(before, idx(l, 359)));
    // 364 is not an inner lip point, so closing the mouth must leave it where it was.
    EXPECT_EQ(at(s, idx(l, 364)), at(before, idx(l, 364)));

    // A markup entered shut is collapsed at once.
    ZVector shut = shapetest::to_shape(l.face);
    // 251 over 249 is an opening of 2 pixels, or 0.08 cm. The lower middle is expected at y 251,
    // the height of the upper one, and not halfway between them.
    shut[2 * idx(l, 387) + 1] = 251;
    shut[2 * idx(l, 360) + 1] = 249;
    l.model->set_markup_shape(shut, false);
    EXPECT_TRUE(l.model->inq_mouth_shut());
    EXPECT_EQ(at(l.model->inq_markup_shape(), idx(l, 360)), ZVector2(500, 251));
    l.model->reset();
    EXPECT_FALSE(l.model->inq_mouth_shut());
}

TEST(B3ShapeModel, MouthInteriorRectangle)
{
    Loaded l = load();
    bool changed = false;
    double p[25] = {};
    p[10] = 1.0;
    // Parameter 10 adds the edit of example shape 11. The special copy offset is how far that edit
    // alone moves markup point 0, cut to whole pixels.
    l.model->set_params(false, p, changed, true, false, false);
    const ZIntVector2 o = l.model->inq_special_copy_offset();
    // E11 lifts the corner (markup point 0) 0.01 in normalised units:
    // 3 pixels at scale 300, truncated.
    const ZVector d10 = raw_delta(l, 11);
    // The expected value is computed from the delta rather than written as 3, because the cast
    // truncates: a delta of 2.9999999 would give 2.
    EXPECT_EQ(o.x, static_cast<int>(d10[0]));
    EXPECT_EQ(o.y, static_cast<int>(d10[1]));
    EXPECT_NEAR(d10[1], 3.0, 1e-9);
    const ZVector& cur = l.model->inq_current_shape();
    // The starting bounds lie far outside the 1000 by 800 image, so the first lip point replaces
    // all four of them.
    int x0 = 100000, y0 = 100000, x1 = -100000, y1 = -100000;
    for (int lid = 0; lid < 2; ++lid)
        for (int k = 0; k < 7; ++k) {
            const ZVector2 q = at(cur, l.model->inq_inner_lip(lid, k));
            x0 = std::min(x0, static_cast<int>(q.x));
            y0 = std::min(y0, static_cast<int>(q.y));
            x1 = std::max(x1, static_cast<int>(q.x));
            y1 = std::max(y1, static_cast<int>(q.y));
        }
    const ZIntRect r = l.model->inq_special_copy_rect();
    // The rectangle is the box of the reshaped inner lips, shifted back by the offset and widened
    // by 2 pixels on each side. With a left bound of 440 and an offset of 0 the rectangle would
    // start at 438.
    EXPECT_EQ(r.x0, x0 - o.x - 2);
    EXPECT_EQ(r.y0, y0 - o.y - 2);
    EXPECT_EQ(r.x1, x1 - o.x + 2);
    EXPECT_EQ(r.y1, y1 - o.y + 2);
    // A shut mouth has no interior to copy, so the rectangle must turn null as soon as the mouth
    // is shut, without another call of set_params().
    l.model->set_mouth_shut();
    EXPECT_TRUE(l.model->inq_special_copy_rect().inq_is_null());
}

// The result depends on the distance between the eyes divided by the distance of the nose from the
// line through them. With the eyes 100 apart, 70 gives a ratio of 1.43, below 1.6, and result 1;
// 40 gives 2.5 and result 0; 1 gives 100, above 60, and result 2. The last two cases lie just past
// the limits 1.6 and 60.
TEST(B3ShapeModel, EyesAndNoseCheck)
{
    struct Case {
        double nose_distance;
        int expected;
    };
    for (const Case c : {Case{70, 1}, Case{1, 2}, Case{40, 0}, Case{100.0 / 1.6 - 0.01, 0}, Case{100.0 / 60 - 0.01, 2}})
        EXPECT_EQ(B3ShapeModel::check_eyes_and_nose(ZVector2(0, 0), ZVector2(100, 0), ZVector2(30, -c.nose_distance)),
                  c.expected)
            << c.nose_distance;
}

TEST(B3ShapeModel, CentimetreWithoutItsPoints)
{
    struct Case {
        std::set<int> without;
        double cm;
    };
    // Missing points read as the origin; at least one pixel.
    const Case cases[] = {{{}, 25.0}, {{489}, std::hypot(500.0, 100.0) / 25.0},
                          {{489, 345}, 1.0}};
    // Without 489 the distance runs from the origin to the chin at (500, 100): 509.9 / 25 is about
    // 20.4 pixels. Without both points it is 0, and the lower bound of 1 keeps later divisions by
    // the centimetre finite.
    for (const Case& c : cases) {
        ModelOptions opt;
        opt.without = c.without;
        Loaded l = load(opt);
        EXPECT_NEAR(l.model->inq_one_cm_in_pixels(), c.cm, 1e-12);
        EXPECT_TRUE(std::isfinite(l.model->inq_mouth_open_dist_cm()));
    }
}

// --- Shape parameters -----------------------------------------------------------

void run(Loaded& l, std::initializer_list<std::pair<int, double>> values, bool* changed_out = nullptr, bool hold = false)
{
    // Parameters not listed stay 0, so each call describes the complete state and does not add to
    // the call before it. The flags passed on select the thorough prediction, reshaping enabled,
    // the caller's choice for held points, and a full rather than a pose-only update.
    double p[25] = {};
    for (auto& v : values)
        p[v.first] = v.second;
    bool changed = false;
    l.model->set_params(false, p, changed, true, hold, false);
    if (changed_out)
        *changed_out = changed;
}

// The linear part of the fit of the mean onto the face, applied to the
// edit of example shape e: the delta before any factor.
ZVector raw_delta(const Loaded& l, int e)
{
    // Example shape 14 is the mean, and the other example shapes are the mean with one edit
    // applied. An edit is therefore always a difference from shape 14.
    const ZVector& mean = l.data->example_shapes[14];
    const ZVector& face = l.model->inq_shape_data();
    ZVector ra, rb;
    // Point 523 is left out of both lists, as the model leaves it out of its own fit. Including it
    // here would change the scale slightly and break the comparisons at 1e-9.
    const int ex = idx(l, 523);
    for (int i = 0; i < face.inq_size() / 2; ++i)
        if (i != ex) {
            ra.insert_element_at_end(face[2 * i]);
            ra.insert_element_at_end(face[2 * i + 1]);
            rb.insert_element_at_end(mean[2 * i]);
            rb.insert_element_at_end(mean[2 * i + 1]);
        }
    ZVector t;
    double cx, cy;
    // Fits the second argument onto the first, so t takes the mean to the face. The check is
    // EXPECT because ASSERT can only be used in functions returning void.
    EXPECT_TRUE(ZShapeAligner::find_transform(ra, rb, 7, t, cx, cy));
    // In a difference of two shapes the shift and the centre cancel out. Only the turn and scale
    // in t[2] and t[3] are needed below: with t[2] = 300 and t[3] = 0, an edit of (0, 0.01)
    // becomes (0, 3) pixels.
    ZVector d = l.data->example_shapes[e] - mean;
    // (a, b) turn and scale: x' = a x + b y, y' = -b x + a y.
    ZVector out(d.inq_size());
    for (int i = 0; i < d.inq_size(); i += 2) {
        out[i] = t[2] * d[i] + t[3] * d[i + 1];
        out[i + 1] = -t[3] * d[i] + t[2] * d[i + 1];
    }
    return out;
}

// mouth_free has its setter only: loading, placing, reshaping, completing
// and warping leave it false.
TEST(B3ShapeModel, MouthFreeStaysFalseUnlessSet)
{
    Loaded l = load();
    EXPECT_FALSE(l.model->inq_mouth_free());
    // The parameters set here cover a region blend, two deltas, one of which opens the mouth, and
    // the exaggeration, so that several paths through the reshaping get the chance to change the
    // flag.
    run(l, {{0, 1.0}, {10, 0.5}, {15, 1.0}, {21, 1.0}});
    l.model->regularise(1000, 800);
    l.model->calc_warp_points();
    EXPECT_FALSE(l.model->inq_mouth_free());
    l.model->set_mouth_free(true);
    EXPECT_TRUE(l.model->inq_mouth_free());
}

// Two different reasons lead to the same result: all parameters are zero, or reshaping is disabled
// while a parameter is set. In both cases the current shape must equal the base shape exactly,
// without rounding from a transform there and back.
TEST(B3ShapeModel, AllParametersZeroKeepTheBaseShape)
{
    Loaded l = load();
    for (bool enabled : {true, false}) {
        // Starts as true so that the check below proves the call wrote false and did not just
        // leave the variable alone.
        bool changed = true;
        double p[25] = {};
        if (!enabled)
            p[3] = 1.0;
        l.model->set_params(true, p, changed, enabled, true, true);
        EXPECT_FALSE(changed);
        EXPECT_EQ(l.model->inq_current_shape().inq_size(), l.model->inq_shape_data().inq_size());
        for (int k = 0; k < l.model->inq_shape_data().inq_size(); ++k)
            EXPECT_EQ(l.model->inq_current_shape()[k], l.model->inq_shape_data()[k]);
        EXPECT_EQ(l.model->inq_special_copy_offset(), ZIntVector2(0, 0));
    }
}

TEST(B3ShapeModel, RegionBlendsTowardsThePrediction)
{
    Loaded l = load();
    // Frees the mouth so that the limit on its opening cannot hold lip points back and hide the
    // plain blend checked here.
    l.model->set_mouth_free(true);
    bool changed = false;
    run(l, {{0, 1.0}}, &changed);
    EXPECT_TRUE(changed);
    // Target and first result are copied, since the second run overwrites the model's shapes.
    const ZVector target = l.model->inq_target_shape();
    const ZVector base = l.model->inq_shape_data();
    ASSERT_EQ(target.inq_size(), base.inq_size());
    const ZVector full = l.model->inq_current_shape();
    run(l, {{0, 0.5}});
    const ZVector half = l.model->inq_current_shape();
    const int tip = idx(l, 398);
    double moved = 0.0;
    for (int i = 0; i < base.inq_size() / 2; ++i) {
        // Row 0 of the region flags tells which points follow parameter 0. Such a point goes to
        // base + p * (target - base): from 500 towards 510 it reaches 510 at p = 1 and 505 at p =
        // 0.5. At p = 1 the match must be exact.
        const bool r0 = l.data->region_flags[0][i] != 0;
        for (int c = 0; c < 2; ++c) {
            const int u = 2 * i + c;
            if (r0 && i != tip) {
                EXPECT_EQ(full[u], target[u]) << i;
                EXPECT_NEAR(half[u], 0.5 * (base[u] + target[u]), 1e-12) << i;
                moved += std::fabs(target[u] - base[u]);
            } else {
                // Outside R0, and the nose tip (also in R3, p3 = 0).
                EXPECT_EQ(full[u], base[u]) << i;
                EXPECT_EQ(half[u], base[u]) << i;
            }
        }
    }
    // Guards against an empty test: if the prediction equalled the base shape, all the comparisons
    // above would hold without any blending.
    EXPECT_GT(moved, 0.0);
    for (int k = 0; k < target.inq_size(); ++k)
        ASSERT_TRUE(std::isfinite(target[k]));
    // The excluded point never moves under the prediction.
    EXPECT_EQ(at(target, idx(l, 523)), at(base, idx(l, 523)));
}

TEST(B3ShapeModel, LocalFramesDampTheDepartureAlongTheirDirection)
{
    // Direction (0, 1) everywhere: the frame swaps x and y, so the damping
    // (0.6 along the direction) scales the prediction's y departure by 0.6
    // and keeps its x departure; the smoothing after it is linear and the
    // face is the mean scaled without a turn.
    Loaded plain = load();
    Loaded framed = load();
    for (int i = 0; i < framed.data->direction_vectors.inq_size(); i += 2)
        framed.data->direction_vectors[i + 1] = 1.0;
    // The model picks up the changed directions only through load_shape_data1(). The base shape is
    // then set again so that the next run works out its prediction from the reloaded data.
    framed.model->load_shape_data1(*framed.data);
    framed.model->set_shape_data(shapetest::to_shape(framed.face), true);
    run(plain, {{5, 1.0}});
    run(framed, {{5, 1.0}});
    const ZVector& base = plain.model->inq_shape_data();
    double departure = 0.0;
    for (int k = 0; k < base.inq_size(); ++k) {
        const double dp = plain.model->inq_target_shape()[k] - base[k];
        const double df = framed.model->inq_target_shape()[k] - base[k];
        // Odd elements are y values. A departure of 10 pixels in y shrinks to 6, while the x
        // values have to match the undamped model.
        EXPECT_NEAR(df, k % 2 ? 0.6 * dp : dp, 1e-9) << k;
        departure += std::fabs(dp);
    }
    EXPECT_GT(departure, 1.0);
    // Direction (1, 0) gives a frame whose first entry is 1: no damping.
    Loaded level = load();
    for (int i = 0; i < level.data->direction_vectors.inq_size(); i += 2)
        level.data->direction_vectors[i] = 1.0;
    level.model->load_shape_data1(*level.data);
    level.model->set_shape_data(shapetest::to_shape(level.face), true);
    run(level, {{5, 1.0}});
    for (int k = 0; k < base.inq_size(); ++k)
        EXPECT_NEAR(level.model->inq_target_shape()[k], plain.model->inq_target_shape()[k], 1e-9);
    // The markup's box: visible points, rounded outwards.
    const ZIntRect box = plain.model->inq_markup_bounding_box();
    EXPECT_EQ(box.y0, 100);
    EXPECT_EQ(box.y1, 725);
    EXPECT_EQ(box.x0, 300);
    EXPECT_EQ(box.x1, 700);
}

// Parameter 21 doubles how far the prediction leaves the base shape: a departure of 4 pixels
// becomes 8. Two separate models are used so that neither run starts from the state of the other.
TEST(B3ShapeModel, ExaggerationDoublesTheDeparture)
{
    Loaded a = load();
    Loaded b = load();
    run(a, {{5, 1.0}});
    run(b, {{5, 1.0}, {21, 1.0}});
    const ZVector& base = a.model->inq_shape_data();
    double departure = 0.0;
    for (int k = 0; k < base.inq_size(); ++k) {
        EXPECT_NEAR(b.model->inq_target_shape()[k] - base[k], 2 * (a.model->inq_target_shape()[k] - base[k]), 1e-9);
        departure += std::fabs(a.model->inq_target_shape()[k] - base[k]);
    }
    EXPECT_GT(departure, 0.0);
}

TEST(B3ShapeModel, DeltaParametersAddTheirDeltas)
{
    struct Case {
        int param, example;
        double factor;
    };
    // p17 enters with -2; E0/E1 deltas carry the eye factor (1 for eyes
    // 1.12 cm open); D16 the face height factor -2 min(h / H, 0.75).
    const Case cases[] = {{10, 11, 1.0}, {17, 6, -2.0}, {13, 2, 1.0}, {18, 9, 1.0},
                          {19, 12, 1.0}, {20, 13, 1.0}, {11, 0, 1.0}, {12, 1, 1.0},
                          {23, 10, 1.0}, {16, 5, -1.5}};
    // With a single delta parameter set, no region is blended, so the current shape minus the base
    // shape is exactly that parameter's delta. Every coordinate is compared, which would also
    // reveal a second example being mixed in.
    for (const Case& c : cases) {
        Loaded l = load();
        // Without this, a delta that opens the mouth would be limited to the opening of the source
        // face and the lips would miss their expected places.
        l.model->set_mouth_free(true);
        run(l, {{c.param, 1.0}});
        const ZVector expect = raw_delta(l, c.example) * c.factor;
        const ZVector& base = l.model->inq_shape_data();
        const ZVector& cur = l.model->inq_current_shape();
        double worst = 0.0, size = 0.0;
        for (int k = 0; k < base.inq_size(); ++k) {
            worst = std::max(worst, std::fabs(cur[k] - base[k] - expect[k]));
            size = std::max(size, std::fabs(expect[k]));
        }
        EXPECT_LT(worst, 1e-9) << "p" << c.param;
        // Requires an expected move of more than one pixel somewhere, so that a zero delta on both
        // sides cannot pass.
        EXPECT_GT(size, 1.0) << "p" << c.param;
    }
}

// The expected factors fit 2.5 minus the opening in centimetres, held between 0.1 and 1: 2.0 cm
// gives 0.5, 1.0 cm would give 1.5 and is held at 1, and 3.0 cm would be negative and is held at
// 0.1.
TEST(B3ShapeModel, EyeFactorsFadeTheEyeDeltas)
{
    struct Case {
        double open_cm, factor;
    };
    for (const Case c : {Case{2.0, 0.5}, Case{1.5, 1.0}, Case{1.0, 1.0}, Case{2.4, 0.1}, Case{3.0, 0.1}}) {
        Loaded l = load();
        ZVector s = shapetest::to_shape(l.face);
        // First eye: middle of the upper and lower lids.
        s[2 * idx(l, 427) + 1] = 480 + 12.5 * c.open_cm;
        // The lids are set 12.5 pixels per centimetre above and below y 480. At 25 pixels to the
        // centimetre the eye is then open by exactly open_cm.
        s[2 * idx(l, 425) + 1] = 480 - 12.5 * c.open_cm;
        l.model->set_shape_data(s, true);
        l.model->set_mouth_free(true);
        run(l, {{11, 1.0}});
        const ZVector expect = raw_delta(l, 0) * c.factor;
        const int i = idx(l, 427);
        // The same value is checked at two stages, in the finished shape and in the stored delta.
        // The index of the stored delta is not the parameter number: 11 is kept in slot 1, 16 in
        // slot 6 and 22 in slot 11.
        EXPECT_NEAR(l.model->inq_current_shape()[2 * i + 1] - s[2 * i + 1], expect[2 * i + 1], 1e-9) << c.open_cm;
        EXPECT_NEAR(l.model->inq_param_delta(1)[2 * i + 1], expect[2 * i + 1], 1e-9) << c.open_cm;
    }
}

TEST(B3ShapeModel, FaceHeightAndPitchFactors)
{
    // Face 625 pixels high (chin 100 to head top 725).
    struct Height {
        int image_height;
        double factor;
    };
    // The factor is -2 times the share of the image height the face takes up, at most 0.75. 625 /
    // 800 = 0.78 is capped and gives -1.5; 625 / 1000 gives -1.25; 625 / 2500 gives -0.5.
    for (const Height h : {Height{800, -1.5}, Height{1000, -1.25}, Height{2500, -0.5}}) {
        Loaded l = load(ModelOptions(), h.image_height);
        run(l, {{16, 1.0}});
        const ZVector expect = raw_delta(l, 5) * h.factor;
        const int i = idx(l, 345);
        EXPECT_NEAR(l.model->inq_param_delta(6)[2 * i + 1], expect[2 * i + 1], 1e-9) << h.image_height;
    }
    // Pitch: s is the nose tip's place on the chin (y 100) to forehead
    // (y 700) line; q = clamp((s - 0.4) 10 + 1, 0, 0.999).
    struct Pitch {
        double s, q;
    };
    // 0.35 gives (-0.05) * 10 + 1 = 0.5 and 0.38 gives 0.8. 0.25 would give -0.5 and is held at 0,
    // and 0.6 would give 3 and is held at 0.999.
    for (const Pitch c : {Pitch{0.25, 0.0}, Pitch{0.3, 0.0}, Pitch{0.35, 0.5}, Pitch{0.38, 0.8}, Pitch{0.6, 0.999}}) {
        Loaded l = load();
        ZVector s = shapetest::to_shape(l.face);
        // Places the nose tip at the wanted fraction of the way from y 100 to y 700; s = 0.35 puts
        // it at y 310. Both shapes receive it, so markup and base shape agree on the pitch.
        s[2 * idx(l, 398) + 1] = 100 + 600 * c.s;
        l.model->set_markup_shape(s, false);
        l.model->set_shape_data(s, true);
        run(l, {{22, 1.0}});
        // The weight moves from example 7 to example 8 as q grows. At q = 0.8 the tip is expected
        // to move by 6 * (1 - 1.6) = -3.6 pixels.
        const ZVector expect = zvector_lerp(raw_delta(l, 7), raw_delta(l, 8), c.q);
        const int i = idx(l, 398);
        EXPECT_NEAR(l.model->inq_param_delta(11)[2 * i + 1], expect[2 * i + 1], 1e-9) << c.s;
        // E7 and E8 move the tip by +-0.02 normalised, about 6 pixels (the
        // moved nose tip changes the fit's scale by well under 1 %):
        // halfway is about no move.
        EXPECT_NEAR(expect[2 * i + 1], 6.0 * (1 - 2 * c.q), 0.05);
    }
}

TEST(B3ShapeModel, TrainingShapeTiesKeepTheLowerColumn)
{
    // 128 training shapes in 64 identical pairs: the selection (S / 4 = 32,
    // at least 64) takes both of a pair in column order.
    ModelOptions opt;
    opt.training = 128;
    Loaded l = load(opt);
    ZbData& d = *l.data;
    // Copies each even column over the odd one after it. Both columns of a pair then have the same
    // error, and only the tie rule decides their order.
    for (int c = 1; c < 128; c += 2)
        d.training_shapes.set_col(c, d.training_shapes.inq_col(c - 1));
    l.model->load_shape_data1(d);
    l.model->set_shape_data(shapetest::to_shape(l.face), true);
    run(l, {{1, 1.0}});
    const std::vector<int>& sel = l.model->inq_selected_columns();
    ASSERT_EQ(sel.size(), 64u);
    // Each pair has to appear as an even column directly followed by its odd twin. An order that
    // broke ties differently could swap the two or put another pair between them.
    for (size_t k = 0; k + 1 < sel.size(); k += 2) {
        EXPECT_EQ(sel[k] % 2, 0);
        EXPECT_EQ(sel[k + 1], sel[k] + 1);
    }
    // Fast: S / 32 = 4, at least 64.
    l.model->set_shape_data(shapetest::to_shape(l.face), true);
    // Sets the first flag of set_params(), which selects the fast prediction. Its smaller share of
    // the training shapes is raised to the same minimum of 64.
    double p[25] = {};
    p[1] = 1;
    bool changed;
    l.model->set_params(true, p, changed, true, false, false);
    EXPECT_EQ(l.model->inq_selected_columns().size(), 64u);
    // 3-D rebuild: one column per selected shape and the face's own.
    EXPECT_EQ(l.model->inq_shapes_3d().inq_cols(), 65);
    // Three rows per point, for x, y and z. The projected shapes checked next have 64 columns, one
    // fewer, because the face's own column is not among them.
    EXPECT_EQ(l.model->inq_shapes_3d().inq_rows(), 3 * static_cast<int>(l.face.size()));
    EXPECT_EQ(l.model->inq_projected_shapes().inq_cols(), 64);
    // A pose-only update keeps the 3-D shapes.
    l.model->set_shape_data(shapetest::to_shape(l.face), true);
    l.model->set_params(false, p, changed, true, false, true);
    EXPECT_EQ(l.model->inq_projected_shapes().inq_cols(), 64);
    for (int k = 0; k < l.model->inq_current_shape().inq_size(); ++k)
        ASSERT_TRUE(std::isfinite(l.model->inq_current_shape()[k]));
}

TEST(B3ShapeModel, ShapeAlignerInverseUndoesTheFit)
{
    // The convention the prediction maps back with: invert about the
    // mapped centre undoes, invert_about_centre about the original one.
    const ZVector a{0, 0, 4, 1, 3, 5, -1, 2};
    const ZVector b{10, 10, 18, 12, 16, 20, 8, 14};
    // The fit moves the second list onto the first, so x below is b after the move and both
    // inverses have to give b back.
    ZVector t, inv, inv2;
    double cx, cy;
    ASSERT_TRUE(ZShapeAligner::find_transform(a, b, 7, t, cx, cy));
    ZVector x(b);
    ZShapeAligner::apply_transform(x, t, cx, cy);
    ZShapeAligner::invert(t, inv);
    ZVector y(x);
    // The mapped centre is the original centre plus the shift in t[0] and t[1]. The regularisation
    // test uses this same pairing to bring the rebuilt shape back into pixels.
    ZShapeAligner::apply_transform(y, inv, cx + t[0], cy + t[1]);
    ZShapeAligner::invert_about_centre(t, inv2);
    ZVector z(x);
    ZShapeAligner::apply_transform(z, inv2, cx, cy);
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(y[k], b[k], 1e-9);
        EXPECT_NEAR(z[k], b[k], 1e-9);
    }
}

TEST(B3ShapeModel, LerpAndMatrixHelpers)
{
    const ZVector a{1, 2, 3}, b{3, 6, 11};
    // A quarter of the way from a to b: 1 + 0.25 * (3 - 1) = 1.5 and 3 + 0.25 * (11 - 3) = 5.
    const ZVector m = zvector_lerp(a, b, 0.25);
    EXPECT_DOUBLE_EQ(m[0], 1.5);
    EXPECT_DOUBLE_EQ(m[2], 5.0);
    // The first nine of the eleven elements are the matrix, so m[5] is v[5] = 6. Converting back
    // takes those nine from the matrix and the rest from the second argument, which is why element
    // 9 comes back as 0 and not as the 10 it held in v.
    ZVector v(11);
    for (int k = 0; k < 11; ++k)
        v[k] = k + 1;
    const ZMatrix33 r = B3ShapeModel::to_matrix33(v);
    EXPECT_EQ(r.m[5], 6.0);
    const ZVector back = B3ShapeModel::to_vector(r, ZVector(11));
    EXPECT_EQ(back[8], 9.0);
    EXPECT_EQ(back[9], 0.0);
}

// Opening the mouth further than in the source face is refused unless mouth_free is set, while
// closing it is allowed either way. In the refused case the lower lip has to stay exactly on the
// base shape.
TEST(B3ShapeModel, MouthOpeningIsLimitedToTheSourceOpening)
{
    struct Case {
        double p15;
        bool free;
        bool moves;
    };
    // D15 (E4) moves the lower inner middle down 6 pixels: the mouth opens.
    const Case cases[] = {{1.0, false, false}, {1.0, true, true}, {-1.0, false, true}};
    for (const Case& c : cases) {
        Loaded l = load();
        // A nonzero parameter 15 would otherwise turn the teeth triangulation on; the block has to
        // win over it in all three cases.
        l.model->set_block_teeth_triangulation(true);
        l.model->set_mouth_free(c.free);
        run(l, {{15, c.p15}});
        EXPECT_FALSE(l.model->inq_triangulate_teeth());
        const int i = idx(l, 360);
        const double base = l.model->inq_shape_data()[2 * i + 1];
        const double now = l.model->inq_current_shape()[2 * i + 1];
        const double d = raw_delta(l, 4)[2 * i + 1] * c.p15;
        if (c.moves)
            EXPECT_NEAR(now - base, d, 1e-9) << c.p15 << " " << c.free;
        else
            EXPECT_EQ(now, base) << c.p15 << " " << c.free;
    }
}

TEST(B3ShapeModel, ShutMouthStaysShutUnderReshaping)
{
    Loaded l = load();
    // Shuts the mouth before reshaping. The run then asks for an opening through parameter 15,
    // which must not part the lips again.
    l.model->set_mouth_shut();
    run(l, {{15, 1.0}, {2, 1.0}});
    const ZVector& cur = l.model->inq_current_shape();
    // Entries 0 and 6 are skipped because the two rows share those corners and would compare equal
    // in any case.
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(at(cur, l.model->inq_inner_lip(1, k)), at(cur, l.model->inq_inner_lip(0, k)));
    // The warp points collapse the base shape's mouth too.
    l.model->calc_warp_points();
    // Calculating the warp points changes the base shape itself. Code that needs the lips where
    // they were placed has to read them before that call.
    const ZVector& base = l.model->inq_shape_data();
    EXPECT_EQ(at(base, idx(l, 360)), at(base, idx(l, 387)));
    EXPECT_FALSE(l.model->inq_mouth_hole_made());
}

TEST(B3ShapeModel, HeldPointsKeepTheirBasePosition)
{
    ModelOptions opt;
    Loaded l = load(opt);
    // The hold flag belongs to a single point and takes effect only when the run also asks for
    // holding. Point 413 has no flag and moves all the way to the target in the same run.
    l.data->hold_flags[idx(l, 412)] = 1;
    l.model->load_shape_data1(*l.data);
    l.model->set_shape_data(shapetest::to_shape(l.face), true);
    run(l, {{0, 1.0}}, nullptr, true);
    const ZVector& base = l.model->inq_shape_data();
    EXPECT_EQ(at(l.model->inq_current_shape(), idx(l, 412)), at(base, idx(l, 412)));
    EXPECT_EQ(at(l.model->inq_current_shape(), idx(l, 413)), at(l.model->inq_target_shape(), idx(l, 413)));
    // Without hold it blends like the others.
    run(l, {{0, 1.0}}, nullptr, false);
    EXPECT_EQ(at(l.model->inq_current_shape(), idx(l, 412)), at(l.model->inq_target_shape(), idx(l, 412)));
}

TEST(B3ShapeModel, LandmarkQueriesReadTheCurrentShape)
{
    Loaded l = load();
    l.model->set_mouth_free(true);
    run(l, {{19, 1.0}, {17, 1.0}});
    const ZVector& cur = l.model->inq_current_shape();
    ZVector2 eye;
    for (int lid = 0; lid < 2; ++lid)
        for (int k = 0; k < 5; ++k)
            eye += at(cur, l.model->inq_eye(1, lid, k));
    // The centre is the plain average of the ten lid entries, five per lid, taken after reshaping.
    EXPECT_NEAR(l.model->inq_eye_center(1).x, eye.x / 10, 1e-12);
    EXPECT_EQ(l.model->inq_chin_center(), at(cur, idx(l, 345)));
    EXPECT_EQ(l.model->inq_forehead_center(), at(cur, idx(l, 496)));
    EXPECT_EQ(l.model->inq_mouth_center(), (at(cur, idx(l, 387)) + at(cur, idx(l, 360))) / 2.0);
    // The queries with original in their name keep answering from the face before reshaping, while
    // the ones above follow the current shape.
    EXPECT_EQ(l.model->inq_original_forehead_center(), at(shapetest::to_shape(l.face), idx(l, 496)));
}

// Detected points replace the markup points of the same meaning and are flagged with 2; names
// without a detected point have flag 0. Since y is turned over, row 703 of the 800 high image
// becomes y 97.
TEST(B3ShapeModel, ShapeFromVisionPoints)
{
    Loaded l = load();
    l.model->reset();
    HLXVisionLib::VPoint2DVec v(51);
    // Feature 0 is "##00426", 22 "##00398", 37 "##00345"; y counts down in
    // an 800-high image.
    v.set(0, HLXVisionLib::VPoint2D(401.4, 319.6));
    v.set(22, HLXVisionLib::VPoint2D(502, 452));
    v.set(37, HLXVisionLib::VPoint2D(499, 703));
    // The returned box covers the three detected points cut to whole pixels: 401.4 becomes 401,
    // and the top at 800 - 319.6 = 480.4 becomes 480.
    const ZIntRect r = l.model->set_shape_from_vpoints(v, 1000, 800);
    EXPECT_EQ(r.x0, 401);
    EXPECT_EQ(r.x1, 502);
    EXPECT_EQ(r.y0, 97);
    EXPECT_EQ(r.y1, 480);
    const MarkupData& mk = *l.model->inq_markup();
    EXPECT_EQ(mk.find_point(ZString("##00426"))->position, ZVector2(401.4, 800 - 319.6));
    EXPECT_EQ(mk.find_point(ZString("##00426"))->inq_is_set(), 2);
    EXPECT_EQ(mk.find_point(ZString("##00398"))->position, ZVector2(502, 348));
    EXPECT_EQ(mk.find_point(ZString("##00427"))->inq_is_set(), 0);
    EXPECT_EQ(l.model->inq_image_height(), 800);
    // Three usable points: the rest of the markup is completed.
    EXPECT_NE(mk.find_point(ZString("##00427"))->position, ZVector2(430, 494));
    for (int k = 0; k < l.model->inq_markup_shape().inq_size(); ++k)
        ASSERT_TRUE(std::isfinite(l.model->inq_markup_shape()[k]));
}

TEST(B3ShapeModel, HairPointsJoinTheWarp)
{
    Loaded l = load();
    // Hair above the face: rows 0-139 of an 8-bit mask.
    ZGeneralPixelMap mask(1000, 800, zpf_y8);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1000; ++x)
            mask.inq_row_as<uint8_t>(y)[x] = y < 140 ? 255 : 0;
    // Parameter 24 is the hair amount. It is set while there is no mask yet, and the check further
    // down shows that the amount survives the later arrival of one.
    run(l, {{24, 2.0}});
    l.model->calc_warp_points();
    EXPECT_FALSE(l.model->inq_warp_points_dirty());
    // A new mask makes the existing warp points out of date. It only marks them dirty, so
    // calc_warp_points() has to run again before the hair shows up in the lists.
    l.model->set_hair_mask(&mask);
    EXPECT_TRUE(l.model->inq_warp_points_dirty());
    const int hair = l.model->inq_hair().inq_points().inq_size();
    ASSERT_GT(hair, 0);
    EXPECT_EQ(l.model->inq_hair_amount(), 2.0);
    l.model->calc_warp_points();
    const ZVector& s = l.model->inq_source_warp_points();
    const ZVector& d = l.model->inq_dest_warp_points();
    // Both numbers count coordinates, not points. Hair is appended after the border and face
    // points, so this is the element where its part begins.
    const int face = s.inq_size() - hair;
    ASSERT_EQ(d.inq_size(), s.inq_size());
    // The distance passed in is in pixels: 25 to the centimetre times the amount of 2 makes 50.
    const ZVector moved = l.model->inq_hair().calc_transformed_hair(25.0 * 2.0);
    for (int k = 0; k < hair; ++k) {
        EXPECT_EQ(s[face + k], l.model->inq_hair().inq_points()[k]);
        EXPECT_EQ(d[face + k], moved[k]);
    }
    // The face rectangle is the base shape's (non-excluded) bounding box.
    EXPECT_EQ(l.model->inq_hair().inq_rect().y0, 100);
    EXPECT_EQ(l.model->inq_hair().inq_rect().y1, 725);
}

// --- Warp points -----------------------------------------------------------------------

TEST(B3ShapeModel, WarpPointsBorderFacePointsAndExclusion)
{
    Loaded l = load();
    run(l, {{2, 1.0}});
    l.model->calc_warp_points();
    const ZVector& s = l.model->inq_source_warp_points();
    const ZVector& d = l.model->inq_dest_warp_points();
    const ZVector& pl = l.model->inq_places_warp_points();
    // The border comes in groups of four, one point per side, each group a tenth of a side further
    // on. Group 0 is the four corners; group 1 is (100, 0), (1000, 80), (900, 800) and (0, 720),
    // so two sides run up and two run down.
    const double first8[16] = {0, 0, 1000, 0, 1000, 800, 0, 800, 100, 0, 1000, 80, 900, 800, 0, 720};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(s[k], first8[k]) << k;
    // Ten groups of four points make 80 values. They are the same in source and destination, which
    // pins the image edge during the warp.
    for (int k = 0; k < 80; ++k)
        EXPECT_EQ(d[k], s[k]) << k;
    // Places: the same border in the 768 x 960 frame; f = 3 gives
    // (230, 0), (768, 288), (538, 960), (0, 672).
    const double places3[8] = {230, 0, 768, 288, 538, 960, 0, 672};
    // Group 3 starts at element 3 * 8 = 24. 768 * 0.3 = 230.4 is cut to 230, and the opposite side
    // uses 768 - 230 = 538.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(pl[24 + k], places3[k]);
    const int n = static_cast<int>(l.face.size());
    // 40 border points plus all face points except the excluded one, with two values for each.
    ASSERT_EQ(s.inq_size(), 2 * (40 + n - 1));
    ASSERT_EQ(d.inq_size(), s.inq_size());
    const ZShortVectorN& w = l.model->inq_point_warp_index();
    ASSERT_EQ(w.inq_size(), n);
    const int ex = idx(l, 523);
    EXPECT_EQ(w[ex], -1);
    // Face points follow the border without gaps, so after the excluded point the warp index lags
    // one further behind the point index. Use this table to convert and never add 40 to a point
    // index.
    int next = 40;
    for (int i = 0; i < n; ++i) {
        if (i == ex)
            continue;
        EXPECT_EQ(w[i], next);
        EXPECT_EQ(at(s, next), at(l.model->inq_shape_data(), i));
        EXPECT_EQ(at(d, next), at(l.model->inq_current_shape(), i));
        // The places list takes its face points from the mean shape, not from this face. The three
        // lists share the same indexes, so one triangle list fits them all.
        EXPECT_EQ(at(pl, next), at(l.data->example_shapes[14], i));
        ++next;
    }
}

// The triangles and the mouth polygon, for the checks below.
struct Mesh {
    // Triangles hold indexes into the source warp points, not markup indexes.
    std::vector<std::array<int, 3>> tris;
    std::vector<ZVector2> points;
};

Mesh mesh_of(const B3ShapeModel& m, const ZIntVector& t)
{
    Mesh out;
    const ZVector& s = m.inq_source_warp_points();
    for (int k = 0; k < s.inq_size() / 2; ++k)
        out.points.push_back(s.inq_point(k));
    for (int k = 0; k + 2 < t.inq_size(); k += 3)
        out.tris.push_back({t[k], t[k + 1], t[k + 2]});
    return out;
}

// Walks the upper inner lip from corner to corner and returns along the lower one without its
// ends. That gives a closed ring of 7 + 5 = 12 warp indexes with no corner listed twice.
std::vector<int> mouth_contour(const Loaded& l)
{
    std::vector<int> c;
    const ZShortVectorN& w = l.model->inq_point_warp_index();
    for (int k = 0; k <= 6; ++k)
        c.push_back(w[l.model->inq_inner_lip(0, k)]);
    for (int k = 5; k >= 1; --k)
        c.push_back(w[l.model->inq_inner_lip(1, k)]);
    return c;
}

// Compares without regard to direction, since neighbouring triangles may run along a shared edge
// in opposite ways.
bool has_edge(const Mesh& m, int a, int b)
{
    for (const auto& t : m.tris)
        for (int e = 0; e < 3; ++e) {
            const int p = t[static_cast<size_t>(e)], q = t[static_cast<size_t>((e + 1) % 3)];
            if ((p == a && q == b) || (p == b && q == a))
                return true;
        }
    return false;
}

TEST(B3ShapeModel, OpenMouthTriangulationLeavesTheMouthOut)
{
    Loaded l = load();
    // p15 sets the teeth triangulation: the mouth hole and its triangles.
    run(l, {{15, 0.5}});
    // The triangles are made here and not in set_params(), so the hole can only be checked after
    // this call.
    l.model->calc_warp_points();
    ASSERT_TRUE(l.model->inq_triangulate_teeth());
    ASSERT_TRUE(l.model->inq_mouth_hole_made());
    const Mesh m = mesh_of(*l.model, l.model->inq_triangles());
    const std::vector<int> contour = mouth_contour(l);
    for (size_t k = 0; k < contour.size(); ++k)
        EXPECT_TRUE(has_edge(m, contour[k], contour[(k + 1) % contour.size()])) << k;
    // Corners always used; every index valid; areas tile the image.
    std::set<int> used;
    double area = 0.0;
    // Adds up the triangle areas, taking each as half the absolute cross product of two edges, so
    // the winding does not matter. The sum is compared with the Python result further down.
    for (const auto& t : m.tris) {
        for (int i : t) {
            ASSERT_GE(i, 0);
            ASSERT_LT(i, static_cast<int>(m.points.size()));
            used.insert(i);
        }
        area += std::fabs((m.points[static_cast<size_t>(t[1])] - m.points[static_cast<size_t>(t[0])])
                              .inq_cross_product(m.points[static_cast<size_t>(t[2])] - m.points[static_cast<size_t>(t[0])]))
                / 2;
    }
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(used.count(c)) << c;

    // Outside reference: shapely's polygon of the mouth opening holds no
    // triangle centroid, and the triangles with the mouth cover the image.
    std::ostringstream in;
    in << std::setprecision(17);
    for (int i : contour)
        in << m.points[static_cast<size_t>(i)].x << " " << m.points[static_cast<size_t>(i)].y << " ";
    in << "\n";
    // Input format of the script: the mouth ring on the first line, then all triangles on the
    // second with six numbers each. Seventeen digits carry every double over without loss.
    for (const auto& t : m.tris)
        for (int i : t)
            in << m.points[static_cast<size_t>(i)].x << " " << m.points[static_cast<size_t>(i)].y << " ";
    in << "\n";
    // Prints four numbers: the triangles whose centroid lies in the mouth, the area of the union
    // of triangles and mouth, the mouth area, and the plain sum of the triangle areas. The checks
    // below depend on that order.
    const std::string script =
        "import sys\n"
        "from shapely.geometry import Polygon, Point\n"
        "from shapely.ops import unary_union\n"
        "lines = sys.stdin.read().split('\\n')\n"
        "c = [float(v) for v in lines[0].split()]\n"
        "mouth = Polygon(list(zip(c[0::2], c[1::2])))\n"
        "t = [float(v) for v in lines[1].split()]\n"
        "tris = [Polygon([(t[k], t[k+1]), (t[k+2], t[k+3]), (t[k+4], t[k+5])]) for k in range(0, len(t), 6)]\n"
        "inside = sum(1 for p in tris if mouth.contains(p.centroid))\n"
        "cover = unary_union(tris + [mouth]).area\n"
        "print(inside, cover, mouth.area, sum(p.area for p in tris))\n";
    std::string err;
    const std::vector<double> r = shapetest::run_python(script, in.str(), &err);
    SHAPETEST_REQUIRE(r.size() == 4, err);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_NEAR(r[1], 1000.0 * 800.0, 1e-6);
    // The union and the plain sum both equal the image area. Together this means that nothing is
    // left uncovered and nothing overlaps; either check alone could miss an overlap or a gap.
    EXPECT_NEAR(r[3] + r[2], 1000.0 * 800.0, 1e-6);
    EXPECT_NEAR(area, r[3], 1e-6);

    // 12 mouth triangles follow in the warp list.
    const ZIntVector& wt = l.model->inq_warp_triangles();
    // The warp list repeats the plain triangles unchanged and then adds 12 * 3 = 36 indexes that
    // close the mouth. The hole therefore exists only in the plain list.
    ASSERT_EQ(wt.inq_size(), l.model->inq_triangles().inq_size() + 36);
    const ZShortVectorN& w = l.model->inq_point_warp_index();
    auto u = [&](int k) { return w[l.model->inq_inner_lip(0, k)]; };
    auto lo = [&](int k) { return w[l.model->inq_inner_lip(1, k)]; };
    const int base = l.model->inq_triangles().inq_size();
    for (int k = 0; k < base; ++k)
        ASSERT_EQ(wt[k], l.model->inq_triangles()[k]) << k;
    EXPECT_EQ(wt[base], u(0));
    EXPECT_EQ(wt[base + 1], u(1));
    EXPECT_EQ(wt[base + 2], lo(1));
    EXPECT_EQ(wt[base + 3], u(1));
    EXPECT_EQ(wt[base + 4], u(2));
    EXPECT_EQ(wt[base + 5], lo(2));
    EXPECT_EQ(wt[base + 6], u(1));
    EXPECT_EQ(wt[base + 7], lo(1));
    EXPECT_EQ(wt[base + 8], lo(2));
    EXPECT_EQ(wt[base + 33], u(5));
    EXPECT_EQ(wt[base + 34], lo(5));
    EXPECT_EQ(wt[base + 35], lo(6));
}

TEST(B3ShapeModel, ShutMouthAndNoTeethGiveNoHole)
{
    for (bool shut : {true, false}) {
        Loaded l = load();
        if (shut)
            l.model->set_mouth_shut();
        // Two ways to end up without a hole: the mouth is shut although parameter 15 asks for an
        // opening, or the mouth is open but parameter 15 is zero. Parameter 2 is set in both so
        // that there is something to reshape.
        run(l, {{15, shut ? 1.0 : 0.0}, {2, 1.0}});
        l.model->calc_warp_points();
        EXPECT_FALSE(l.model->inq_mouth_hole_made());
        EXPECT_EQ(l.model->inq_warp_triangles(), l.model->inq_triangles());
        const Mesh m = mesh_of(*l.model, l.model->inq_triangles());
        double area = 0.0;
        for (const auto& t : m.tris)
            area += std::fabs((m.points[static_cast<size_t>(t[1])] - m.points[static_cast<size_t>(t[0])])
                                  .inq_cross_product(m.points[static_cast<size_t>(t[2])] - m.points[static_cast<size_t>(t[0])]))
                    / 2;
        EXPECT_NEAR(area, 1000.0 * 800.0, 1e-6) << shut;
        // Something covers the mouth's middle.
        const ZVector2 mid(500, shut ? 268 : 250);
        // The point tested is y 268 for the shut mouth, because its lips collapse onto the upper
        // one, and y 250, midway between the lips, for the open mouth.
        bool covered = false;
        for (const auto& t : m.tris) {
            const ZVector2 a = m.points[static_cast<size_t>(t[0])], b = m.points[static_cast<size_t>(t[1])],
                           c = m.points[static_cast<size_t>(t[2])];
            const double d1 = (b - a).inq_cross_product(mid - a), d2 = (c - b).inq_cross_product(mid - b),
                         d3 = (a - c).inq_cross_product(mid - c);
            // The point is inside when the three cross products agree in sign. Accepting zero and
            // either sign allows points on an edge and triangles of either winding.
            if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0))
                covered = true;
        }
        EXPECT_TRUE(covered) << shut;
    }
}

TEST(B3ShapeModel, MergedPointsMapToTheFirstWarpPoint)
{
    Loaded l = load();
    ZVector s = shapetest::to_shape(l.face);
    // Two brow points on one place (1e-7 apart).
    const int a = idx(l, 466), b = idx(l, 450);
    s[2 * b] = s[2 * a] + 1e-7;
    s[2 * b + 1] = s[2 * a + 1];
    l.model->set_shape_data(s, true);
    run(l, {{2, 1.0}});
    l.model->calc_warp_points();
    const ZShortVectorN& w = l.model->inq_point_warp_index();
    const ZIntVector& t = l.model->inq_triangles();
    bool first_used = false;
    for (int k = 0; k < t.inq_size(); ++k) {
        // The second point keeps a warp index of its own, but the triangles refer to the first one
        // instead. Code that looks for a merged point among the triangles will not find its index.
        EXPECT_NE(t[k], w[b]);
        first_used = first_used || t[k] == w[a];
    }
    EXPECT_TRUE(first_used);
}

TEST(B3ShapeModel, CrossingOutlineKeepsThePreviousTriangles)
{
    Loaded l = load();
    run(l, {{2, 1.0}});
    l.model->calc_warp_points();
    // A copy, because the later calls work on the model's own list.
    const ZIntVector before = l.model->inq_triangles();
    ASSERT_GT(before.inq_size(), 0);
    EXPECT_EQ(B3ShapeModel::inq_n_boundry_points_per_side(), 10);
    // Two outline points swapped across the face: the outline's own edges
    // cross, the triangulation makes points of its own with either hole.
    ZVector s = shapetest::to_shape(l.face);
    const int a = idx(l, 497), b = idx(l, 344);
    const ZVector2 pa = at(s, a), pb = at(s, b);
    s.set_point(a, pb);
    s.set_point(b, pa);
    l.model->set_shape_data(s, true);
    // Both variants, with and without the mouth hole, have to report failure. calc_warp_points()
    // then goes on with the old triangles.
    EXPECT_FALSE(l.model->initialise_triangles(false));
    EXPECT_FALSE(l.model->initialise_triangles(true));
    l.model->calc_warp_points();
    EXPECT_EQ(l.model->inq_triangles(), before);
    // Only the triangles are kept. The source points do follow the crossed outline, so triangles
    // and points come from different shapes after such a failure.
    EXPECT_EQ(at(l.model->inq_source_warp_points(), l.model->inq_point_warp_index()[a]), pb);
}

TEST(B3ShapeModel, TrainingShapesEqualToTheFaceGiveTheFaceBack)
{
    // Every training shape is the mean and the face is the mean scaled by
    // 300: the errors of the prediction vanish (a zero best error counts as
    // one), and the prediction is the face itself.
    Loaded l = load();
    for (int c = 0; c < l.data->training_shapes.inq_cols(); ++c)
        l.data->training_shapes.set_col(c, l.data->example_shapes[14]);
    // The shapes were replaced in the data behind the model's back, so they are loaded again, and
    // the base shape is set again for a fresh prediction.
    l.model->load_shape_data1(*l.data);
    l.model->set_shape_data(shapetest::to_shape(l.face), true);
    run(l, {{5, 1.0}});
    const ZVector& t = l.model->inq_target_shape();
    const ZVector& base = l.model->inq_shape_data();
    ASSERT_EQ(t.inq_size(), base.inq_size());
    double worst = 0.0;
    for (int k = 0; k < t.inq_size(); ++k) {
        ASSERT_TRUE(std::isfinite(t[k]));
        worst = std::max(worst, std::fabs(t[k] - base[k]));
    }
    EXPECT_LT(worst, 1e-6);
}

// --- Regularisation ----------------------------------------------------------------------

TEST(B3ShapeModel, RegularisationCompletesTheMarkupLikeNumpy)
{
    Loaded l = load();
    MarkupData& mk = *l.model->inq_markup();
    // A face: training column 5 in pixels, twice as large, turned a little.
    const ZVector col = l.data->training_shapes.inq_col(5);
    const int n = static_cast<int>(l.face.size());
    ZVector face(2 * n);
    const double a = 0.1, sc = 280;
    for (int i = 0; i < n; ++i) {
        // Turns the column by 0.1 radians, scales it by 280 and centres it on (500, 400). A set of
        // points the training data can reproduce is what lets the last check expect a close
        // completion.
        face[2 * i] = 500 + sc * (std::cos(a) * col[2 * i] - std::sin(a) * col[2 * i + 1]);
        face[2 * i + 1] = 400 + sc * (std::sin(a) * col[2 * i] + std::cos(a) * col[2 * i + 1]);
    }
    mk.set_points(face);
    // Set: every third point.
    std::vector<char> set(static_cast<size_t>(n));
    // The flags are cleared after the points are set, then every third point is marked as placed.
    // Only marked points steer the completion; the others are to be rebuilt.
    mk.set_all_points_set(0);
    for (int i = 0; i < n; i += 3) {
        MarkupPoint* mp = mk.find_point(ZString(pname(l.face[static_cast<size_t>(i)].name).c_str()));
        mp->set_is_set(1);
        set[static_cast<size_t>(i)] = 1;
    }
    const int ex = idx(l, 523);
    l.model->regularise(1000, 800);
    EXPECT_EQ(l.model->inq_image_width(), 1000);
    EXPECT_TRUE(l.model->inq_rebuild_3d());
    const ZMatrix& pinv = l.model->inq_shape_pseudo_inverse();
    // The pseudo inverse has one row per training shape and one column per coordinate used, so it
    // turns placed points into weights for the training shapes.
    ASSERT_EQ(pinv.inq_rows(), l.data->training_shapes.inq_cols());

    // numpy: pinv of the training rows of the usable points, and the
    // rebuilt shape from the points mapped into the model frame.
    ZVector q, z;
    for (int i = 0; i < n; ++i)
        if (set[static_cast<size_t>(i)] && i != ex) {
            // The lists hold the same points in the same order, q from the face and z from the
            // mean. Point 523 is skipped even when it is marked as placed.
            q.insert_element_at_end(face[2 * i]);
            q.insert_element_at_end(face[2 * i + 1]);
            z.insert_element_at_end(l.data->example_shapes[14][2 * i]);
            z.insert_element_at_end(l.data->example_shapes[14][2 * i + 1]);
        }
    ZVector t, inv;
    double cx, cy;
    ASSERT_TRUE(ZShapeAligner::find_transform(z, q, 7, t, cx, cy));
    ZShapeAligner::apply_transform(q, t, cx, cy);
    std::ostringstream in;
    in << std::setprecision(17) << 2 * n << " " << l.data->training_shapes.inq_cols() << "\n";
    for (int r = 0; r < 2 * n; ++r)
        for (int c = 0; c < l.data->training_shapes.inq_cols(); ++c)
            in << l.data->training_shapes(r, c) << " ";
    in << "\n";
    for (int i = 0; i < n; ++i)
        in << ((set[static_cast<size_t>(i)] && i != ex) ? 1 : 0) << " ";
    in << "\n";
    for (int k = 0; k < q.inq_size(); ++k)
        in << q[k] << " ";
    in << "\n";
    // The usable flags are doubled to pick both the x and the y row of a point. The rebuilt shape
    // is the full training matrix times the weights found from the usable rows, so it also has
    // values for points that were not placed.
    const std::string script =
        "import sys, numpy as np\n"
        "l = sys.stdin.read().split('\\n')\n"
        "r, c = map(int, l[0].split())\n"
        "T = np.array(l[1].split(), dtype=float).reshape(r, c)\n"
        "use = np.repeat(np.array(l[2].split(), dtype=int) != 0, 2)\n"
        "q = np.array(l[3].split(), dtype=float)\n"
        "P = np.linalg.pinv(T[use])\n"
        "rebuilt = T @ (P @ q)\n"
        "print(' '.join(repr(v) for v in P.ravel()), ' '.join(repr(v) for v in rebuilt))\n";
    std::string err;
    const std::vector<double> ref = shapetest::run_python(script, in.str(), &err);
    SHAPETEST_REQUIRE(!ref.empty(), err);
    const int cols = pinv.inq_cols();
    // The script prints the inverse row by row and the rebuilt shape after it, in one flat list.
    // The offset rows * cols used below depends on this.
    ASSERT_EQ(ref.size(), static_cast<size_t>(pinv.inq_rows() * cols + 2 * n));
    double worst_pinv = 0.0;
    for (int r = 0; r < pinv.inq_rows(); ++r)
        for (int c = 0; c < cols; ++c)
            worst_pinv = std::max(worst_pinv, std::fabs(pinv(r, c) - ref[static_cast<size_t>(r * cols + c)]));
    EXPECT_LT(worst_pinv, 1e-9);
    ZVector rebuilt(2 * n);
    for (int k = 0; k < 2 * n; ++k)
        rebuilt[k] = ref[static_cast<size_t>(pinv.inq_rows() * cols + k)];
    ZShapeAligner::invert(t, inv);
    // The rebuilt shape is in the frame of the mean. The inverse is applied about the mapped
    // centre to bring it back into pixels.
    ZShapeAligner::apply_transform(rebuilt, inv, cx + t[0], cy + t[1]);
    const ZVector after = l.model->inq_markup_shape();
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        // Placed points have to stay exactly where they were put. Only the others are compared
        // with the rebuilt shape.
        if (set[static_cast<size_t>(i)]) {
            EXPECT_EQ(at(after, i), at(face, i)) << i;
        } else {
            worst = std::max(worst, at(after, i).inq_distance(at(rebuilt, i)));
        }
    }
    EXPECT_LT(worst, 1e-9);
    // The completion lands near the face it came from (within 2 % of the
    // eye distance: the training shapes carry noise).
    double far = 0.0;
    for (int i = 0; i < n; ++i)
        far = std::max(far, at(after, i).inq_distance(at(face, i)));
    // At a scale of 280 the limit is 0.02 * 200 * 280 / 300, about 3.7 pixels.
    EXPECT_LT(far, 0.02 * 200 * sc / 300);
}

TEST(B3ShapeModel, RegularisationAsksForANewPrediction)
{
    Loaded l = load();
    run(l, {{4, 1.0}});
    // The run has used up the request for a rebuild. It has to be clear here, or the check after
    // regularise() would not show who raised it.
    EXPECT_FALSE(l.model->inq_rebuild_3d());
    const ZVector before = l.model->inq_target_shape();
    // Half the markup placed, moved 20 pixels up: the completion moves the
    // rest, and the next reshaping rebuilds from the new base shape.
    MarkupData& mk = *l.model->inq_markup();
    ZVector moved = shapetest::to_shape(l.face);
    for (int i = 1; i < moved.inq_size(); i += 2)
        moved[i] += 20;
    mk.set_points(moved);
    for (size_t i = 0; i < l.face.size(); i += 2)
        mk.find_point(ZString(pname(l.face[i].name).c_str()))->set_is_set(1);
    l.model->regularise(1000, 800);
    EXPECT_TRUE(l.model->inq_rebuild_3d());
    // The rebuild runs even though a prediction exists.
    run(l, {{4, 1.0}});
    EXPECT_FALSE(l.model->inq_rebuild_3d());
    // regularise() completes the markup only. The base shape must be set from it by hand before
    // the prediction can follow the moved face.
    l.model->set_shape_data(l.model->inq_markup_shape(), true);
    run(l, {{4, 1.0}});
    EXPECT_FALSE(l.model->inq_rebuild_3d());
    const ZVector after = l.model->inq_target_shape();
    // The prediction follows the face up.
    const int i = idx(l, 345);
    EXPECT_NEAR(after[2 * i + 1] - before[2 * i + 1], 20.0, 1.0);
}

TEST(B3ShapeModel, RegularisationNeedsTwoUsablePointsAndSlidesTheOutline)
{
    Loaded l = load();
    MarkupData& mk = *l.model->inq_markup();
    const ZVector before = l.model->inq_markup_shape();
    mk.set_all_points_set(0);
    // One point cannot fix shift, turn and scale together, so the call leaves the shape alone. It
    // still takes over the new image size, as the next check shows.
    mk.find_point(ZString("##00496"))->set_is_set(1);
    l.model->regularise(640, 480);
    EXPECT_EQ(l.model->inq_image_height(), 480);
    EXPECT_EQ(l.model->inq_markup_shape(), before);

    // Half the points set, then a sideways move of the top of the face
    // with constrain_markup on: back onto its ray from the markup centre.
    const int n = static_cast<int>(l.face.size());
    for (int i = 0; i < n; i += 2)
        mk.find_point(ZString(pname(l.face[static_cast<size_t>(i)].name).c_str()))->set_is_set(1);
    // Both ears are marked as placed explicitly, since their indexes may be odd. Otherwise the
    // completion would move them and hide what the sliding does.
    mk.find_point(ZString("##00416"))->set_is_set(1);
    mk.find_point(ZString("##00422"))->set_is_set(1);
    l.model->regularise(1000, 800);
    const ZVector settled = l.model->inq_markup_shape();
    ZVector2 centre;
    for (int i = 0; i < n; ++i)
        centre += at(settled, i);
    // A static switch that affects every model; it is turned off again at the end so that later
    // tests run without it.
    B3ShapeModel::set_constrain_markup(true);
    // The second ear is on the sliding list, the first ear is not.
    for (int name : {496, 422, 416}) {
        const int i = idx(l, name);
        ZVector moved = l.model->inq_markup_shape();
        const ZVector2 last = at(moved, i);
        moved.set_point(i, last + ZVector2(30, 0));
        mk.set_points(moved);
        ZVector2 m;
        // The centre is the average of all points after the move, so it includes the displaced
        // point itself.
        for (int k = 0; k < n; ++k)
            m += at(moved, k);
        m /= n;
        l.model->regularise(1000, 800);
        const ZVector2 now = at(l.model->inq_markup_shape(), i);
        const ZVector2 u = (last - m) / (last - m).inq_length();
        // A sliding point is projected onto the ray from the centre through its last place. If
        // that ray were (0, 300), a sideways move to (30, 300) would be projected back to (0,
        // 300). Point 416 simply keeps the sideways move.
        if (name != 416) {
            EXPECT_NEAR((now - m).inq_cross_product(u), 0.0, 1e-9);
            EXPECT_NEAR((now - m).inq_dot_product(u), std::fabs((last + ZVector2(30, 0) - m).inq_dot_product(u)), 1e-9);
        } else {
            EXPECT_EQ(now, last + ZVector2(30, 0));
        }
    }
    B3ShapeModel::set_constrain_markup(false);
}

// --- Bad input -------------------------------------------------------------------------------

TEST(B3ShapeModel, DegenerateShapesStayFinite)
{
    // Holds back the warnings these inputs are expected to raise and counts them for the last
    // check of the test.
    HLXVisionLib::VQuietWarnings quiet;
    struct Case {
        const char* what;
        std::function<void(ZVector&)> spoil;
    };
    const Case cases[] = {
        {"all at one place", [](ZVector& s) { s.fill(300.0); }},
        {"NaN", [](ZVector& s) { s[7] = std::nan(""); s[40] = std::nan(""); }},
        {"1e300", [](ZVector& s) { s[9] = 1e300; s[10] = -1e300; }},
        {"huge everywhere", [](ZVector& s) { for (int k = 0; k < s.inq_size(); ++k) s[k] = 1e300 * (k % 3); }},
    };
    for (const Case& c : cases) {
        Loaded l = load();
        // Makes a good set of triangles first, so the model has something to fall back on when the
        // spoiled shape cannot be triangulated.
        run(l, {{15, 1.0}, {2, 1.0}});
        l.model->calc_warp_points();
        const ZIntVector before = l.model->inq_triangles();
        ZVector s = shapetest::to_shape(l.face);
        c.spoil(s);
        l.model->set_markup_shape(s, false);
        // The spoiled shape goes through the markup, the completion and the base shape in turn, so
        // each entry point has to cope with it. With infinite or NaN values let through at any of
        // them, the checks on the three lists below would fail.
        l.model->regularise(1000, 800);
        l.model->set_shape_data(s, true);
        double p[25] = {};
        // Turns on all the reshaping parameters at once and leaves only 24, the hair amount, at
        // zero.
        for (int k = 0; k < 24; ++k)
            p[k] = 0.5;
        bool changed;
        l.model->set_params(false, p, changed, true, false, false);
        l.model->calc_warp_points();
        for (const ZVector* v : {&l.model->inq_current_shape(), &l.model->inq_source_warp_points(),
                                 &l.model->inq_dest_warp_points()})
            for (int k = 0; k < v->inq_size(); ++k)
                ASSERT_TRUE(std::isfinite((*v)[k])) << c.what << " " << k;
        for (int k = 0; k < l.model->inq_triangles().inq_size(); ++k) {
            ASSERT_GE(l.model->inq_triangles()[k], 0) << c.what;
            // Triangles may be older than the points, so their indexes are checked against the
            // current number of warp points.
            ASSERT_LT(l.model->inq_triangles()[k], l.model->inq_source_warp_points().inq_size() / 2) << c.what;
        }
        EXPECT_GT(l.model->inq_triangles().inq_size(), 0) << c.what;
        (void)before;
        if (std::string(c.what) == "all at one place") {
            EXPECT_GT(l.model->inq_no_fallbacks(), 0);
        }
    }
    EXPECT_GT(quiet.inq_count(), 0u);
}

TEST(B3ShapeModel, TooFewOrUnnamedPointsAndNoModel)
{
    HLXVisionLib::VQuietWarnings quiet;
    // A model that has loaded nothing. Each query has to give a neutral answer: an empty markup,
    // one pixel to the centimetre, and a mouth that is not shut.
    B3ShapeModel empty;
    EXPECT_TRUE(empty.inq_markup_shape().is_empty());
    empty.set_markup_shape(ZVector{1, 2}, false);
    empty.set_hair_mask(nullptr);
    EXPECT_EQ(empty.inq_one_cm_in_pixels(), 1.0);
    EXPECT_FALSE(empty.find_if_mouth_shut(true));
    double p[25] = {};
    p[0] = 1;
    bool changed;
    empty.set_shape_data(ZVector{1, 2, 3, 4}, true);
    empty.set_params(false, p, changed, true, false, false);
    // Parameter 0 asks for a blend, but there is no data to predict from, so the base shape comes
    // through unchanged.
    EXPECT_EQ(empty.inq_current_shape(), (ZVector{1, 2, 3, 4}));
    empty.calc_warp_points();
    for (int k = 0; k < empty.inq_dest_warp_points().inq_size(); ++k)
        EXPECT_TRUE(std::isfinite(empty.inq_dest_warp_points()[k]));

    // A markup of two unnamed points.
    ZbData d;
    d.markup = std::make_unique<MarkupData>();
    // Names that match no table entry leave all lookups at -1. The two points still count as
    // ordinary face points for the warp.
    d.markup->add_point(ZString("a"), ZVector2(1, 1), 1);
    d.markup->add_point(ZString("b"), ZVector2(5, 5), 1);
    B3ShapeModel m;
    m.load_shape_data1(d);
    m.load_meshdata(d);
    m.set_image_size(10, 10);
    m.regularise(10, 10);
    m.set_shape_data(ZVector{1, 1, 5, 5}, true);
    m.set_params(false, p, changed, true, false, false);
    m.calc_warp_points();
    EXPECT_EQ(m.inq_current_shape(), (ZVector{1, 1, 5, 5}));
    EXPECT_TRUE(m.inq_head_positions().is_empty());
    // 40 border points and the two markup points. The border alone is enough to give triangles,
    // even for a face with no known names.
    EXPECT_EQ(m.inq_source_warp_points().inq_size(), 2 * 42);
    EXPECT_GT(m.inq_triangles().inq_size(), 0);
}

}  // namespace
