// SimplePMOInternalApply: runs one pixel-map operation over a rectangle in
// row bands, one band per thread of the imaging settings.
//
// apply(operation, first, second, rect): rect (the whole of first when it
// is the null rectangle) is clipped to first, and to second when there is
// one, and cut into n = ImagingCoreSettings::inq_n_threads() bands, band i
// covering rows y0 + h * i / n to y0 + h * (i + 1) / n. Every band is handed
// to the operation as {first, second} for both inputs and outputs, with its
// top-left corner as both offsets and i as the band index, so the output
// lands where the input lies. Bands without rows are passed all the same.
// Areas above 16384 pixels, when OpenMP has more than one thread to give,
// run the bands in an OpenMP loop (static schedule) over band tops worked
// out once per call before any band runs; otherwise the bands run in order
// on the calling thread, each edge stepped from the last as the loop goes.
// Both paths hand a band the same call. The edges take one division per
// call, none per band, and nothing is allocated for up to s_max_bands bands.
//
// The runner keeps no copy of the maps: an operation that works in place and
// reads rows outside its band must provide for that itself.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"

class PMOInternal;
class ZGeneralPixelMap;

class SimplePMOInternalApply
{
public:
    // Areas of at most this many pixels, and any area when OpenMP has one
    // thread to give, run on the calling thread.
    static constexpr int s_serial_area = 16384;
    // Band counts up to this (the imaging settings' limit) keep their band
    // tops on the stack.
    static constexpr int s_max_bands = 64;

    static void apply(PMOInternal* operation, ZGeneralPixelMap* first, ZGeneralPixelMap* second, ZIntRect rect);

    // The rectangle the runner works on: rect (the whole of first when null)
    // clipped to first and to second (when not null); its width or height
    // may be 0.
    static ZIntRect inq_clipped_rect(const ZGeneralPixelMap* first, const ZGeneralPixelMap* second, ZIntRect rect);

    // Band i of n over rect: the full width, rows y0 + h * i / n to
    // y0 + h * (i + 1) / n.
    static ZIntRect inq_band(const ZIntRect& rect, int i, int n);

    // The n + 1 band edges over rect into tops: tops[i] = y0 + h * i / n
    // for i = 0 .. n (band i covers rows tops[i] to tops[i + 1]), the same
    // rows as inq_band. Nothing is written when n <= 0.
    static void inq_band_tops(const ZIntRect& rect, int n, int* tops);
};
