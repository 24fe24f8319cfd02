// B3PixelOps: the eye effects.
#include "Beautifier/Engine/Iris.h"
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/CatchLightOperation.h"
#include "Beautifier/PixelOps/ColourSamples.h"
#include "Beautifier/PixelOps/ContactLensOperation.h"
#include "Beautifier/PixelOps/CorrectRedPixelOperation.h"
#include "Beautifier/PixelOps/EyeWhitenData.h"
#include "Beautifier/PixelOps/EyebrowPencilOperation.h"
#include "Beautifier/PixelOps/IrisColorOperation.h"
#include "Beautifier/PixelOps/IrisValueOperation.h"
#include "Beautifier/PixelOps/SharpenOperation.h"
#include "Beautifier/PixelOps/SharpenOperation2.h"
#include "Beautifier/PixelOps/WhitenEyePixelOperation.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>

namespace {

using HLXVisionLib::math_detail::saturating_trunc;

// An eye counts as present when both of its contour lines exist and the first index of the first
// line is not -1. The other indices are not checked here, so code that reads points itself must
// test them first.
bool has_contour(const int* const* const* contours, int e)
{
    // The tests run from the outer pointer inwards, so a null level ends the chain before the next
    // one is read.
    return contours && contours[e] && contours[e][0] && contours[e][1] && contours[e][0][0] != -1;
}

// The colour maps of the eye operations: 8-bit or 16-bit BGRA.
bool colour_map_ok(const ZGeneralPixelMap* map, const char* name)
{
    // A missing or empty map is a quiet no-op, while a map of the wrong format is reported with
    // the calling method's name.
    if (!map || map->inq_is_empty())
        return false;
    if (map->inq_pixelformat() != zpf_bgra8 && map->inq_pixelformat() != zpf_bgra16) {
        VWarn("B3PixelOps::%s -- the map is not 8-bit or 16-bit BGRA\n", name);
        return false;
    }
    return true;
}

// The region: the area moved by minus the placement's corner, held within
// the int range (the walk cuts it to the map).
struct Region
{
    // These zeros stay in place when the area is null, which leaves an empty region.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Region(const ZIntRect& area, const ZIntRect& placement)
    {
        // The subtraction is done in 64 bits before clamping, because a difference such as
        // 2147483647 - (-1) does not fit an int.
        auto moved = [](int v, int by) { return HLXVisionLib::math_detail::clamp_to_int((long long)v - by); };
        if (area.inq_is_null())
            return;
        x0 = moved(area.x0, placement.x0);
        y0 = moved(area.y0, placement.y0);
        // The far corner moves by the placement's near corner too, so the size is kept: an area
        // from 100 to 180 with a placement starting at 40 becomes 60 to 140.
        x1 = moved(area.x1, placement.x0);
        y1 = moved(area.y1, placement.y0);
    }
};

// A strength as a fraction 0..1 (not a number: 0).
double fraction(double v)
{
    // A NaN fails the comparison with 0 and so falls to the 0.0 branch; 1.5 gives 1 and -0.2 gives
    // 0.
    return v > 0.0 ? std::min(1.0, v) : 0.0;
}

// The 8-bit light or lens images: BGRA8 only.
bool light_ok(const ZGeneralPixelMap* image)
{
    return image && !image->inq_is_empty() && image->inq_pixelformat() == zpf_bgra8;
}

// Derives the whitening limits of each eye from its record and then runs one operation over the
// region. T must match the sample size of the map, which whiten_eyes ensures. The five per-eye
// arrays must not be null; irises may be.
template <class T>
void whiten_typed(ZGeneralPixelMap* map, const ZGeneralPixelMap* mask, const ZVector& points,
                  const int* const* const* contours, const Region& rg, const double* colour_strength,
                  const double* whitening, const double* edge_depth, const double* tolerance,
                  const EyeWhitenData* data, const Iris* irises)
{
    const int max = ColourSamples<T>::max;
    // The points are stored flat as x, y pairs, so point i is at 2 * i and 2 * i + 1.
    const int n_points = points.inq_size() / 2;
    for (int e = 0; e < 2; ++e) {
        if (!has_contour(contours, e))
            continue;
        // Indices 0 and 4 are the two ends of the five-point first line; the distance between them
        // is the eye length passed to the operation.
        const int i0 = contours[e][0][0], i4 = contours[e][0][4];
        // This must come before the reads of points below, since has_contour has rejected nothing
        // but a leading -1.
        if (i0 < 0 || i4 < 0 || i0 >= n_points || i4 >= n_points)
            continue;  // the walk reports the indices
        // Despite the field names, the two values are used directly as a mean and a spread, with
        // no division by a count here.
        const double mean = double(data[e].value_sum), spread = double(data[e].value_sq_sum);
        const double lx = points[2 * i4] - points[2 * i0], ly = points[2 * i4 + 1] - points[2 * i0 + 1];
        const int length = saturating_trunc(std::sqrt(lx * lx + ly * ly));
        // The threshold lies two spreads above the mean, held within the sample range: a mean of
        // 150 and a spread of 20 give 190.
        const int threshold = std::max(0, std::min(max, saturating_trunc(mean + 2.0 * spread)));
        // Whitening of 0 gives a scale of 0.94, 0.18 gives 1.0 and 1 gives about 1.27, so a weak
        // setting lowers the two scales below slightly.
        const double scale = whitening[e] / 3.0 + 0.94;
        // With a scale of 1, a mean of 150 and a spread of 20, this is 190 / 255, about 0.75.
        const double centre_scale = scale * (mean + 2.0 * spread) / 255.0;
        // The edge uses the dark side of the mean, and a larger depth makes it darker: with the
        // same numbers and a depth of 0.5 it is 130 / 255, about 0.51.
        const double edge_scale = scale * (mean - 2.0 * edge_depth[e] * spread) / 255.0;
        WhitenEyePixelOperation<T> op(irises ? &irises[e] : nullptr, mask, whitening[e], length, threshold,
                                      centre_scale, edge_scale);
        op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, colour_strength[e], tolerance[e], points, contours[e], 5, 0,
                        0);
    }
}

}  // namespace

// Validates the input, moves the area into map coordinates and hands over to whiten_typed with the
// sample type of the map, which is changed in place.
void B3PixelOps::whiten_eyes(ZGeneralPixelMap* map, const ZGeneralPixelMap* mask, const ZVector& points,
                             const int* const* const* contours, const ZIntRect& area, const ZIntRect& placement,
                             const double* colour_strength, const double* whitening_strength,
                             const double* edge_depth, const double* tolerance, const EyeWhitenData* data,
                             const Iris* irises)
{
    if (!colour_map_ok(map, "whiten_eyes"))
        return;
    // These arrays are indexed for both eyes without another test, so one null array ends the call
    // before any pixel is touched.
    if (!colour_strength || !whitening_strength || !edge_depth || !tolerance || !data) {
        VWarn("B3PixelOps::whiten_eyes -- a parameter array or the eye records are missing\n");
        return;
    }
    const Region rg(area, placement);
    // colour_map_ok has let through two formats, so the else branch can take the map as 16-bit.
    if (map->inq_pixelformat() == zpf_bgra8)
        whiten_typed<unsigned char>(map, mask, points, contours, rg, colour_strength, whitening_strength, edge_depth,
                                    tolerance, data, irises);
    else
        whiten_typed<unsigned short>(map, mask, points, contours, rg, colour_strength, whitening_strength,
                                     edge_depth, tolerance, data, irises);
}

// Runs the red correction on an eye that has both a contour and a usable iris. The irises are
// required here, whereas whiten_eyes and add_contact_lens accept null.
void B3PixelOps::remove_red_eye(ZGeneralPixelMap* map, const ZVector& points, const Iris* irises,
                                const int* const* const* contours, const ZIntRect& area, const ZIntRect& placement)
{
    if (!colour_map_ok(map, "remove_red_eye") || !irises)
        return;
    const Region rg(area, placement);
    for (int e = 0; e < 2; ++e) {
        if (!has_contour(contours, e) || !irises[e].inq_usable())
            continue;
        if (map->inq_pixelformat() == zpf_bgra8) {
            CorrectRedPixelOperation<unsigned char> op(&irises[e]);
            // The two zeros after the region fill the places where whiten_typed passes its colour
            // strength and tolerance.
            op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 5, 0, 0);
        } else {
            CorrectRedPixelOperation<unsigned short> op(&irises[e]);
            op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 5, 0, 0);
        }
    }
}

// Draws one light image into both eyes. The rectangle of each eye is first moved by a fraction of
// its own size, so the same shift values suit eyes of different sizes.
void B3PixelOps::add_catch_light(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours,
                                 const ZIntRect& area, const ZIntRect& placement, const ZGeneralPixelMap* light,
                                 const ZIntRect* rects, double strength0, double strength1, double shift_x0,
                                 double shift_y0, double shift_x1, double shift_y1)
{
    if (!colour_map_ok(map, "add_catch_light") || !rects)
        return;
    // Both eyes share this image, so an unusable one ends the whole call; add_contact_lens, with
    // an image per eye, skips just the eye concerned.
    if (!light_ok(light)) {
        VWarn("B3PixelOps::add_catch_light -- no 8-bit BGRA catch-light image\n");
        return;
    }
    const Region rg(area, placement);
    const double strengths[2] = {strength0, strength1};
    const double shifts[2][2] = {{shift_x0, shift_y0}, {shift_x1, shift_y1}};
    // This maximum scales the strength and also selects the sample type in the loop, so it has to
    // follow the map format.
    const int max = map->inq_pixelformat() == zpf_bgra8 ? 255 : 65535;
    for (int e = 0; e < 2; ++e) {
        if (!has_contour(contours, e))
            continue;
        // A copy is moved, so the caller's rectangle stays as it was.
        ZIntRect r = rects[e];
        // The sides are taken in 64 bits because the difference of two int coordinates can
        // overflow. A width of 40 with a shift of 0.25 moves the rectangle 10 pixels, so 100 to
        // 140 becomes 110 to 150.
        const long long w = (long long)r.x1 - r.x0, h = (long long)r.y1 - r.y0;
        const long long dx = saturating_trunc(double(w) * shifts[e][0]);
        const long long dy = saturating_trunc(double(h) * shifts[e][1]);
        // Near and far edges get the same offset, which keeps the size unless a coordinate is
        // clamped at the end of the int range.
        r.x0 = HLXVisionLib::math_detail::clamp_to_int(r.x0 + dx);
        r.y0 = HLXVisionLib::math_detail::clamp_to_int(r.y0 + dy);
        r.x1 = HLXVisionLib::math_detail::clamp_to_int(r.x1 + dx);
        r.y1 = HLXVisionLib::math_detail::clamp_to_int(r.y1 + dy);
        // The strength becomes an alpha in sample units, from 0 to max: 0.5 gives 127 for an 8-bit
        // map and 32767 for a 16-bit one.
        const int alpha = saturating_trunc(fraction(strengths[e]) * max);
        if (max == 255) {
            CatchLightOperation<unsigned char> op(light, r, alpha);
            op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 5, 0, 0);
        } else {
            CatchLightOperation<unsigned short> op(light, r, alpha);
            op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 5, 0, 0);
        }
    }
}

// Blends a separate lens image into each eye, using the caller's rectangles unmoved.
void B3PixelOps::add_contact_lens(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours,
                                  const ZIntRect& area, const ZIntRect& placement,
                                  const ZGeneralPixelMap* const* lenses, const ZIntRect* rects, double strength0,
                                  double strength1, const Iris* irises)
{
    if (!colour_map_ok(map, "add_contact_lens") || !lenses || !rects)
        return;
    const Region rg(area, placement);
    const double strengths[2] = {strength0, strength1};
    const int max = map->inq_pixelformat() == zpf_bgra8 ? 255 : 65535;
    for (int e = 0; e < 2; ++e) {
        // With null irises the usability test is dropped and the contour alone decides; with
        // irises given, an unusable one skips its eye.
        if (!has_contour(contours, e) || (irises && !irises[e].inq_usable()))
            continue;
        // The image is checked inside the loop so that a bad lens for one eye does not stop the
        // other.
        if (!light_ok(lenses[e])) {
            VWarn("B3PixelOps::add_contact_lens -- no 8-bit BGRA lens image for eye %d\n", e);
            continue;
        }
        const int alpha = saturating_trunc(fraction(strengths[e]) * max);
        if (max == 255) {
            ContactLensOperation<unsigned char> op(lenses[e], rects[e], alpha);
            op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 5, 0, 0);
        } else {
            ContactLensOperation<unsigned short> op(lenses[e], rects[e], alpha);
            op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 5, 0, 0);
        }
    }
}

// Paints both brows, each with its own colour and opacity. The contours are brow lines of six
// points here, tested by the same has_contour rule as the eyes.
void B3PixelOps::eyebrow_pencil(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours,
                                const ZIntRect& area, const ZIntRect& placement, double opacity0, double red0,
                                double green0, double blue0, double opacity1, double red1, double green1,
                                double blue1)
{
    if (!colour_map_ok(map, "eyebrow_pencil"))
        return;
    const Region rg(area, placement);
    // The colours arrive as red, green, blue and are stored as blue, green, red, to match the BGRA
    // sample order of the map.
    const double brows[2][4] = {{opacity0, blue0, green0, red0}, {opacity1, blue1, green1, red1}};
    const int max = map->inq_pixelformat() == zpf_bgra8 ? 255 : 65535;
    for (int e = 0; e < 2; ++e) {
        if (!has_contour(contours, e))
            continue;
        const double opacity = fraction(brows[e][0]);
        // The opacity is kept in 256ths, so full opacity is exactly 256.
        const int a = saturating_trunc(opacity * 256.0);
        int paint[3];
        // Each paint sample is already multiplied by the opacity and carries the same factor of
        // 256 as a. A colour of 0.5 at opacity 0.5 on an 8-bit map gives 0.25 * 256 * 255 = 16320.
        // The largest value, 256 * 65535 = 16776960, still fits an int.
        for (int c = 0; c < 3; ++c)
            paint[c] = saturating_trunc(fraction(brows[e][1 + c]) * opacity * 256.0 * max);
        if (max == 255) {
            EyebrowPencilOperation<unsigned char> op(paint, a);
            op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 6, 0, 0);
        } else {
            EyebrowPencilOperation<unsigned short> op(paint, a);
            op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 6, 0, 0);
        }
    }
}

// Shifts each iris towards a target colour computed from its position and saturation. The pointer
// is taken by reference, but the map it refers to is edited in place and not replaced.
void B3PixelOps::process_iris_color(ZGeneralPixelMap*& map, const ZGeneralPixelMap* mask, const ZVector& points,
                                    const int* const* const* contours, const ZIntRect& area,
                                    const ZIntRect& placement, double position0, double position1,
                                    double saturation0, double saturation1, double strength0, double strength1,
                                    const Iris* irises)
{
    if (!colour_map_ok(map, "process_iris_color") || !irises)
        return;
    const Region rg(area, placement);
    const double positions[2] = {position0, position1}, saturations[2] = {saturation0, saturation1};
    const double strengths[2] = {strength0, strength1};
    const int max = map->inq_pixelformat() == zpf_bgra8 ? 255 : 65535;
    for (int e = 0; e < 2; ++e) {
        // The negated comparison skips a NaN strength along with zero and negative ones.
        if (!has_contour(contours, e) || !(strengths[e] > 0.0) || !irises[e].inq_usable())
            continue;
        // A strength beyond any weight is held where the target is reached.
        const double strength = std::min(strengths[e], 1e6);
        int colour[3];
        // The 8-bit class serves both depths here: max is passed in as the scale and the result is
        // plain ints, so the 16-bit operation can take the same array.
        IrisColorOperation<unsigned char>::s_target_colour(positions[e], saturations[e], max, colour);
        if (max == 255) {
            IrisColorOperation<unsigned char> op(&irises[e], strength, colour, mask);
            op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 5, 0, 0);
        } else {
            IrisColorOperation<unsigned short> op(&irises[e], strength, colour, mask);
            op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 5, 0, 0);
        }
    }
}

namespace {

// Runs the passes of each eye in a fixed order on the same HSV map: first lid line, eye contour,
// second lid line, extra sharpening, then pupil and iris. Later passes see the results of earlier
// ones, so reordering them changes the picture. Blurs, regions and offsets hold the two eyes'
// sharpening inputs at 0 and 1 and the extra ones at 2 and 3.
template <class Tag, class T>
void eye_value_typed(ZGeneralPixelMap* hsv, const ZGeneralPixelMap* mask, const ZGeneralPixelMap* const blurs[4],
                     const ZVector& points, const int* const* const* contours,
                     const int* const* const* const* lid_contours, const int* const* const* extra_contours,
                     const Region& rg, const ZIntRect* const regions[4], const ZIntVector2* const offsets[4],
                     const double* values, const Iris* irises, double radius_scale)
{
    const int max = Tag::value_max;
    // The value maximum travels to the passes through the extra argument, which the colour effects
    // above leave at 0.
    const PixelOperationBase::Extra extra = PixelOperationBase::Extra(max);
    const int n_points = points.inq_size() / 2;
    for (int e = 0; e < 2; ++e) {
        if (!has_contour(contours, e))
            continue;
        // Four settings per eye come first: the amounts for the first lid line, the second lid
        // line and the eye contour, then the radius. Eye 1 therefore starts at values[4], and the
        // pairs from values[8] on are indexed by eye.
        const double* eye = values + 4 * e;
        // The sharpening regions are used as given; unlike rg, they are not moved by the
        // placement.
        const ZIntRect& sr = *regions[e];
        // 1-2. The sharpening along both lid lines and inside the eye.
        long long sx = 0, sy = 0;
        // A bad point switches off the lid and eye sharpening of this eye, while the extra
        // sharpening and the iris pass still get their turn.
        bool points_ok = true;
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 5; ++k) {
                const int i = contours[e][r][k];
                // Written as a negated less-than, the test also rejects NaN. The 1e9 limit keeps
                // the average of the ten coordinates within an int.
                if (i < 0 || i >= n_points || !(std::fabs(points[2 * i]) < 1e9) || !(std::fabs(points[2 * i + 1]) < 1e9)) {
                    points_ok = false;
                    continue;
                }
                sx += saturating_trunc(points[2 * i]);
                sy += saturating_trunc(points[2 * i + 1]);
            }
        if (points_ok) {
            // A setting of 0.5 with a scale of 80 gives a radius of 20; the operation receives its
            // square, 400.
            const double radius = (eye[3] + 0.5) * radius_scale * 0.25;
            // The centre is the average of the ten contour points, five on each line, hence the
            // division by 10. The object is built once and reused for the three passes below.
            SharpenOperation<Tag, T> sharpen(blurs[e], offsets[e]->x, offsets[e]->y, int(sx / 10), int(sy / 10),
                                             radius * radius);
            // Lid contours are optional: a missing line leaves a null pointer, and its pass is
            // skipped.
            const int* const* lid0 = lid_contours && lid_contours[e] ? lid_contours[e][0] : nullptr;
            const int* const* lid1 = lid_contours && lid_contours[e] ? lid_contours[e][1] : nullptr;
            // An amount of zero skips the pass, but a negative one still runs. The amounts are
            // multiplied by 4 in all three passes.
            if (eye[0] != 0.0 && lid0)
                sharpen.apply_region(hsv, sr.x0, sr.y0, sr.x1, sr.y1, 4.0 * eye[0], 0, points, lid0, 7, extra, 0);
            if (eye[2] != 0.0)
                sharpen.apply_region(hsv, sr.x0, sr.y0, sr.x1, sr.y1, 4.0 * eye[2], 0, points, contours[e], 5, extra,
                                     0);
            if (eye[1] != 0.0 && lid1)
                sharpen.apply_region(hsv, sr.x0, sr.y0, sr.x1, sr.y1, 4.0 * eye[1], 0, points, lid1, 7, extra, 0);
        }
        // 3. The extra sharpening.
        const double extra_amount = values[8 + e] * (values[8 + e] > 0.0 ? 3.0 : 0.6);
        // A positive setting was tripled and a negative one cut to 0.6 of its size, so 0.5 arrives
        // as 1.5 and -0.5 as -0.3.
        if (extra_amount != 0.0 && extra_contours && extra_contours[e]) {
            const ZIntRect& er = *regions[2 + e];
            SharpenOperation2<Tag, T> sharpen2(blurs[2 + e], offsets[2 + e]->x, offsets[2 + e]->y);
            sharpen2.apply_region(hsv, er.x0, er.y0, er.x1, er.y1, extra_amount, 0, points, extra_contours[e], 5,
                                  extra, 0);
        }
        // 4. The pupil and the iris.
        if (!irises || !irises[e].inq_usable())
            continue;
        // These are five pairs' worth of settings less the extra amount, so the values array has
        // to reach index 17.
        const double darkening = values[10 + e], cut = values[12 + e], b = values[14 + e], m = values[16 + e];
        double gain;
        // For a positive b the gain is a blend from 1 towards k, which is larger for a small m.
        // With m = 0.3 and b = 0.5, k is 0.5 / 0.3, about 1.67, and the gain about 1.33.
        if (b > 0.0) {
            double k = std::max(0.5, std::min(0.6, 1.25 * m)) / m;
            // An m of 0 gives an infinite k, which the limit turns into 3.8. A NaN m would slip
            // through the limits, so it is caught first and gives 1.1.
            k = std::isnan(k) ? 1.1 : std::max(1.1, std::min(3.8, k));
            gain = 1.0 - b + k * b;
        } else {
            // A b of 0 leaves the gain at 1, and -1 lowers it to two thirds.
            gain = 1.0 + b / 3.0;
        }
        // A cut of 0 leaves the threshold at max; with a max of 255, a cut of 0.5 gives 127.
        const int threshold = saturating_trunc(max - cut * max);
        // The pass is skipped when its settings amount to no change. A gain of 0, which b = -3
        // produces, is treated like a gain of 1.
        if (darkening == 0.0 && threshold == max && (gain == 0.0 || gain == 1.0))
            continue;
        // NaN settings get past the equality tests above, so they are stopped here before they
        // reach the pixels.
        if (!std::isfinite(gain) || !std::isfinite(darkening))
            continue;
        IrisValueOperation<Tag, T> pass(&irises[e], darkening, threshold, gain, mask);
        pass.apply_region(hsv, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contours[e], 5, extra, 0);
    }
}

}  // namespace

// Gathers the separate blurs, regions and offsets into arrays indexed by eye and runs
// eye_value_typed for the map's depth. The values array must hold at least 18 numbers; its length
// is not checked.
void B3PixelOps::process_eye_value(const ZGeneralPixelMap*, ZGeneralPixelMap*& hsv, const ZGeneralPixelMap* mask,
                                   const ZGeneralPixelMap* blur0, const ZGeneralPixelMap* blur1,
                                   const ZGeneralPixelMap* blur2, const ZGeneralPixelMap* blur3,
                                   const ZVector& points, const int* const* const* contours,
                                   const int* const* const* const* lid_contours,
                                   const int* const* const* extra_contours, const ZIntRect& area,
                                   const ZIntRect& placement, const ZIntRect& sharpen_region0,
                                   const ZIntRect& sharpen_region1, const ZIntRect& extra_region0,
                                   const ZIntRect& extra_region1, const ZIntVector2& offset0,
                                   const ZIntVector2& offset1, const ZIntVector2& offset2,
                                   const ZIntVector2& offset3, const double* values, const Iris* irises,
                                   double radius_scale)
{
    if (!hsv || hsv->inq_is_empty() || !values)
        return;
    // The check is on the pixel size rather than the format, since both HSV layouts handled below
    // take four bytes.
    if (hsv->inq_bytes_per_pixel() != 4) {
        VWarn("B3PixelOps::process_eye_value -- the HSV map is not of four bytes a pixel\n");
        return;
    }
    const Region rg(area, placement);
    const ZGeneralPixelMap* const blurs[4] = {blur0, blur1, blur2, blur3};
    // The arrays hold addresses of the caller's arguments, which is enough because they are used
    // during this call alone.
    const ZIntRect* const regions[4] = {&sharpen_region0, &sharpen_region1, &extra_region0, &extra_region1};
    const ZIntVector2* const offsets[4] = {&offset0, &offset1, &offset2, &offset3};
    // Any four-byte format other than zpf_bgra8 is handled as the 16-bit HSV layout.
    if (hsv->inq_pixelformat() == zpf_bgra8)
        eye_value_typed<Z8_PixelHSV_tag, unsigned char>(hsv, mask, blurs, points, contours, lid_contours,
                                                        extra_contours, rg, regions, offsets, values, irises,
                                                        radius_scale);
    else
        eye_value_typed<Z16_PixelHSV_tag, unsigned short>(hsv, mask, blurs, points, contours, lid_contours,
                                                          extra_contours, rg, regions, offsets, values, irises,
                                                          radius_scale);
}

// Shades the lids through grey masks in a direct pixel loop, without contours or an operation
// class. The rectangles are taken as map coordinates and are not moved by a placement.
void B3PixelOps::add_eyelid(ZGeneralPixelMap* map, const ZIntRect&, const ZIntRect&, double strength0,
                            double strength1, const ZGeneralPixelMap* lid0, ZIntRect rect0, ZIntVector2 offset0,
                            const ZGeneralPixelMap* lid1, ZIntRect rect1, ZIntVector2 offset1)
{
    if (!map || map->inq_is_empty())
        return;
    const bool wide = map->inq_pixelformat() == zpf_bgra16;
    if (!wide && map->inq_pixelformat() != zpf_bgra8) {
        VWarn("B3PixelOps::add_eyelid -- the map is not 8-bit or 16-bit BGRA\n");
        return;
    }
    const double strengths[2] = {strength0, strength1};
    const ZGeneralPixelMap* lids[2] = {lid0, lid1};
    const ZIntRect rects[2] = {rect0, rect1};
    const ZIntVector2 offsets[2] = {offset0, offset1};
    for (int e = 0; e < 2; ++e) {
        // The strength becomes a signed weight from -255 to 255; a negative one reverses the
        // effect of the mask.
        const long long a = std::max(-255, std::min(255, saturating_trunc(strengths[e] * 255.0)));
        // Comparing the strength with itself is false just for NaN, which is skipped together with
        // zero and a missing mask.
        if (strengths[e] == 0.0 || !(strengths[e] == strengths[e]) || !lids[e] || lids[e]->inq_is_empty())
            continue;
        if (lids[e]->inq_pixelformat() != zpf_y8) {
            VWarn("B3PixelOps::add_eyelid -- lid mask %d is not an 8-bit grey map\n", e);
            continue;
        }
        // The caller keeps the rectangle inside the map; pixels beyond the
        // map or the mask are left alone all the same.
        const int x0 = std::max(0, rects[e].x0), y0 = std::max(0, rects[e].y0);
        // The right and bottom edges are exclusive, so a rectangle wholly outside the map gives an
        // empty loop.
        const int x1 = std::min(map->inq_width(), rects[e].x1), y1 = std::min(map->inq_height(), rects[e].y1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The offset is where the mask's corner lies in the map; the 64-bit subtraction
                // cannot overflow for int coordinates.
                const long long mx = (long long)x - offsets[e].x, my = (long long)y - offsets[e].y;
                if (mx < 0 || my < 0 || mx >= lids[e]->inq_width() || my >= lids[e]->inq_height())
                    continue;
                const long long m = lids[e]->inq_pixel(int(mx), int(my))[0];
                // Mixes the mask value with white by the weight. A mask of 255 gives 254 for any
                // weight; at full weight a mask of 0 gives 0, and a mask of 100 with a weight of
                // 128 gives 45185 >> 8 = 176.
                const long long h = (m * a + (255 - a) * 255) >> 8;
                unsigned char* p = map->inq_pixel(x, y);
                if (wide) {
                    typedef ColourSamples<unsigned short> S;
                    // Blue is scaled by h / 256, green by about a third plus h / 384 and red by
                    // about a half plus h / 512, so the shade turns reddish as it darkens. At h =
                    // 0 a sample of 200 becomes 0 in blue, 66 in green and 99 in red. Alpha is not
                    // written.
                    S::write(p, 0, (S::read(p, 0) * h) >> 8);
                    S::write(p, 1, S::read(p, 1) * (2 * h + 255) / 768);
                    S::write(p, 2, (S::read(p, 2) * (h + 255)) >> 9);
                } else {
                    typedef ColourSamples<unsigned char> S;
                    // The factors are the same as for 16-bit samples, as they are ratios that do
                    // not depend on the sample range; a change to one branch belongs in both.
                    S::write(p, 0, (S::read(p, 0) * h) >> 8);
                    S::write(p, 1, S::read(p, 1) * (2 * h + 255) / 768);
                    S::write(p, 2, (S::read(p, 2) * (h + 255)) >> 9);
                }
            }
    }
}
