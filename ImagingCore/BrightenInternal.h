// BrightenInternal: the tone-curve member of the pixel-map operation family.
// Up to 24 slider values become three per-channel lookup tables (red, green,
// blue; a one-channel map uses the red one), and pixels are mapped through
// them, optionally blended through a mask. The face retouch uses it for its
// whole-picture tone mapping; the background editor builds and applies the
// same tables for its brightness sliders.
//
// Table construction. The curves are cubic Hermite segments from (x0, x0)
// to (x1, x1) with end slopes m0, m1 (s_hermite, in double precision); a
// curve reshapes only values inside its range [x0, x1] and keeps the range's
// ends, leaving every other value as it is. For every level i = 0 .. maxval:
// 1. x = (i / maxval)^P16, less 0.25 P23 (at least 0), contrast-stretched
//    about 0.5 by P3 + 1 and clamped to 0 .. 1;
// 2. per channel (red, green, blue): the pivot curves (when pivots are
//    set), the contrast curve C1, the exposure E = P4 + 1 with a smooth
//    roll-off towards 1 (P17, P18) or a softened darkening of the top fifth,
//    the brightness curve C0 and the gamma P1 + 1, the local curves C2 .. C9,
//    the channel's own curve, the channel gain (P15, P14, P13) with the same
//    roll-off, and the inverse of the power P16; stored rounded, held within
//    0 .. maxval (0 for a value that is not a number).
// Neutral values (P13 .. P16 = 1, the others 0, no pivots) give identity
// tables.
//
// Apply: pixel (x, y) of the region of the source goes through the tables
// to the destination at (x - region.x0 + offset.x, y - region.y0 +
// offset.y); alpha is not written. Masked: the mask (an 8-bit grey map; a
// 16-bit mask counts by its high byte; at the region's corner given by the
// second rectangle) value m, doubled and capped at 255 when asked, copies
// the pixel for m = 0 and blends (s (255 - m) + table[s] m) >> 8 otherwise.
//
// Building is not synchronised: callers build under a lock and then apply
// from several band threads, which only read the tables. The levels of a
// 16-bit table are built on the OpenMP team.
#pragma once

#include "ImagingCore/PMOInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <memory>

class BrightenInternal : public PMOInternal
{
public:
    enum { no_parameters = 24, no_curves = 13 };

    ~BrightenInternal() override;

    // Slot 0: maps inputs[0] over rects[0] through the tables into
    // outputs[0] at offset; when masked, inputs[1] is the mask at rects[1]'s
    // corner. second_offset and band are not used.
    void apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs, ZIntVector2& offset,
               ZIntVector2& second_offset, int band) override;

    // Slot 9: the 24 values (null: neutral); the tables are built at once.
    virtual void set_parameters(const double* p) = 0;
    // Slot 10: the pivot levels of red, green and blue (in 0 .. maxval).
    virtual void set_pivots(int red, int green, int blue) = 0;
    // Slot 11: over the pixels of the region whose mask sample (8-bit, at
    // mask_rect's corner) is 128 or more, the sums of the source's samples
    // (red, green, blue; one channel: sums[0]) and their count.
    virtual void measure(const ZGeneralPixelMap* source, const ZIntRect& rect, const ZGeneralPixelMap* mask,
                         const ZIntRect& mask_rect, double sums[3], long* count) const = 0;

    // Without the tables being built apply copies nothing.
    virtual bool inq_tables_built() const = 0;
    // Table c (0 red, 1 green, 2 blue) of maxval + 1 entries; null before
    // the first build.
    virtual int inq_table_entry(int c, int level) const = 0;

    void set_masked(bool masked) { m_masked = masked; }
    void set_doubled_mask(bool doubled) { m_doubled_mask = doubled; }
    bool inq_masked() const { return m_masked; }
    bool inq_doubled_mask() const { return m_doubled_mask; }
    int inq_channels() const { return m_channels; }
    virtual int inq_maxval() const = 0;

    // The operation for 8-bit (maxval 255) or 16-bit (65535) samples with 1
    // or 3 channels.
    static std::unique_ptr<BrightenInternal> s_create(bool sixteen_bit, int channels);

    // The Hermite segment from (x0, x0) to (x1, x1) with end slopes m0, m1
    // at x: x itself outside [x0, x1] or for an empty range.
    static double s_hermite(double x, double x0, double x1, double m0, double m1);
    // The range and slopes of curve k for the values p: k = 0 .. 9 the
    // curves C0 .. C9, 10 .. 12 the red, green and blue curves.
    static void s_curve(int k, const double* p, double* x0, double* x1, double* m0, double* m1);
    // The neutral values.
    static void s_neutral(double p[no_parameters]);

    // The table construction for maxval (255 or 65535): into three tables
    // of maxval + 1 entries, or into one interleaved table of 3 (maxval + 1)
    // entries (red, green, blue of level i at 3 i, 3 i + 1, 3 i + 2).
    // pivots: null for none. T is unsigned char or unsigned short.
    template <class T>
    static void s_build_tone_table(T* const tables[3], int maxval, const int* pivots, bool interleaved,
                                   const double* p);

protected:
    explicit BrightenInternal(int channels) : m_channels(channels == 1 ? 1 : 3) {}

    int m_channels;
    bool m_masked = false;
    bool m_doubled_mask = false;
};
