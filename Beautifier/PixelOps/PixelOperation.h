// PixelOperation<T, N, M>: a per-pixel functor walked over the thin region
// between two landmark curves (the upper and lower contour of a lip, of an
// eye opening, of a brow).
//
// apply_region visits the region column by column (or row by row when the
// curves run more up than across), hands every pixel to process_pixel with
// a weight that falls to zero towards the region's border and ends, and
// afterwards feathers the functor's result into the unmodified pixel within
// s_sharpness pixels of the border:
//
// 1. A first index of -1 on the first curve means the feature is absent:
//    nothing happens.
// 2. Both curves become lists A and B of n integer points (coordinates
//    truncated); the centre (cx, cy) is the truncated mean of all 2n points.
// 3. half_height = max(1, (A[n/2].y - B[n/2].y) / 2), integer divisions.
// 4. Orientation: with dx, dy from A's first to its last point, both lists
//    are reversed (on A's test alone) when the curve runs mostly across and
//    right to left, or mostly up and down and downwards; xs, ys are then A's
//    first point, xe, ye its last.
// 5. The rectangle's corners are sorted; step = 1 for step_divisor 0, else
//    max(1, trunc(|A's chord|) / step_divisor).
// 6. The main axis is horizontal when |xe - xs| > |ye - ys| (a tie is
//    vertical): columns max(x0, xs) .. below min(x1, xe), and xa, xb that
//    range, ya, yb = y0, y1. The vertical walk exchanges x and y throughout.
// 7. Per column, segment indices on A and B advance while the next point
//    lies before the column; t = (x - A[i].x) / (A[i+1].x + 0.001 - A[i].x),
//    yA, yB the interpolations truncated (with the guard of
//    PixelOperationBase), lo, hi their minimum and maximum.
//    Rows run max(y0, lo) .. below min(y1, hi); in the horizontal walk a
//    functor whose inq_no_clip is true gets y0 .. below y1 instead.
// 8. end_weight = 1 - u^4, u = 2 (x - (xe + xs) / 2) / (xe - xs) (integer
//    midpoint); v = 2 (y - (hi + lo) / 2) / (hi - lo); profile 1 gives
//    w = v, profile 2 w = (1 - v^4) end_weight, others 0. The feather
//    distance is d = min(y - lo, hi - y, x - xs, xe - x) / s_sharpness.
// 9-11. The walked channel(s) are saved, process_pixel runs, and where
//    d < 1 each channel becomes trunc(saved (1 - d) + new d): a pixel on the
//    border (d = 0) keeps its value.
// 12. All bounds are integers, upper bounds exclusive: the row on hi is not
//    visited, the row on lo is.
//
// N says what the walk saves and feathers: 0 nothing (analysis functors),
// 1 byte M of the pixel (an HSV channel: 0 hue, 1 saturation, 2 value; the
// value of a 16-bit HSV map, any map not zpf_bgra8, is the whole 16-bit
// number in bytes 2 and 3), 3 the samples 0, 1, 2 of type T.
//
// Safety beyond the curves' own rules: the rectangle is cut to the map; an
// index outside the point vector, a coordinate that is not finite or lies
// beyond 2^28, n outside 1 .. 20, or a map too narrow for the channels
// walked, is refused with a warning and the map is left alone; a column
// where both curves meet (hi = lo) counts one pixel high for v, so that a
// functor that does not clip meets finite weights; interpolated rows are
// held within +-2^30; feathered values are clamped to the channel's range
// (they lie there anyway for 0 <= d < 1).
#pragma once

#include "Beautifier/PixelOps/PixelOperationBase.h"

class ZGeneralPixelMap;
class ZVector;

template <class T, int N, int M>
class PixelOperation : public PixelOperationBase
{
public:
    static_assert(N == 0 || N == 1 || N == 3, "the walk saves no channel, one HSV channel or three colours");
    static_assert(M >= 0 && M <= 2, "an HSV channel: 0 hue, 1 saturation, 2 value");

    // The most points a curve may hold.
    enum { max_curve_points = 20 };

    // The region walk above. map: the map worked on; x0, y0, x1, y1: the
    // rectangle (map coordinates, any corner order) inside which pixels may
    // change; p0, p1, extra: handed to every process_pixel; points: x, y
    // pairs in map coordinates; curves[0], curves[1]: n indices each into
    // points (the first and the second boundary curve).
    virtual void apply_region(ZGeneralPixelMap* map, int x0, int y0, int x1, int y1, double p0, double p1,
                              const ZVector& points, const int* const curves[2], int n, Extra extra,
                              int step_divisor);
    // True: the horizontal walk visits every row of the rectangle, not only
    // those between the curves.
    virtual bool inq_no_clip() const { return false; }
    // 2: the quartic bump (1 - v^4) end_weight; 1: the signed position v
    // across the region; any other value: weight 0. A constant of the
    // functor's kind: the walk reads it once.
    virtual int inq_weight_profile() const { return 2; }
    // The work on pixel (x, y) (column, row in either walk). w, end_weight:
    // step 8; cx, cy, half_height: steps 2 and 3; xa, xb, ya, yb: the walk's
    // extent after the clipping of step 6.
    virtual void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x,
                               int y, int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya,
                               int yb) = 0;

protected:
    PixelOperation() = default;
    ~PixelOperation() = default;

    // The walk of apply_region with the functor's own type: op's
    // process_pixel, inq_no_clip and inq_weight_profile are called as Op's
    // (directly for a final Op). Defined in PixelOperation_walk.h, which a
    // final functor's source includes to walk itself with its own
    // process_pixel inlined; apply_region is s_walk over the base.
    template <class Op>
    static void s_walk(Op& op, ZGeneralPixelMap* map, int x0, int y0, int x1, int y1, double p0, double p1,
                       const ZVector& points, const int* const curves[2], int n, Extra extra, int step_divisor);
};

extern template class PixelOperation<unsigned char, 0, 0>;
extern template class PixelOperation<unsigned short, 0, 0>;
extern template class PixelOperation<unsigned char, 1, 0>;
extern template class PixelOperation<unsigned char, 1, 1>;
extern template class PixelOperation<unsigned char, 1, 2>;
extern template class PixelOperation<unsigned char, 3, 0>;
extern template class PixelOperation<unsigned short, 3, 0>;
