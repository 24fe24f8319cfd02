// VignetteRenderer: an elliptical vignette towards a colour over a frame.
// prepare fills a 4096-entry weight table (the weight of a squared,
// aspect-corrected radius, in units of 1/256) and the geometry once per
// render; render blends each band's pixels towards the colour. The bands
// only read what prepare wrote before they started.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZF_Pixel.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cstdint>

class VignetteRenderer
{
public:
    enum { table_entries = 4096 };

    // All weights 0: render changes nothing until prepared.
    VignetteRenderer();

    // strength scales the weights (held in 0..255 as bytes), size widens the
    // clear middle, hardness sharpens the edge; centre_x and centre_y run
    // from -1 (left or first row) to 1 across the frame of frame_width x
    // frame_height pixels whose first pixel is (frame_left, frame_top). A
    // frame narrower than a pixel warns and leaves all weights 0.
    void prepare(double strength, double hardness, double size, ZF_Pixel colour, int frame_width,
                 int frame_height, int frame_left, int frame_top, double centre_x, double centre_y);

    // Blends the band (taken relative to dest_area) of map, which covers
    // dest_area from its pixel (0, 0), towards the colour; alpha unchanged.
    // 16-bit colour maps in 16-bit channels, 8-bit ones (with or without
    // alpha) in 8 bits; any other map warns and is left alone. The band is clipped to the
    // map.
    void render(ZGeneralPixelMap* map, ZIntRect band_area, ZIntRect dest_area) const;

    int inq_table_entry(int i) const { return i >= 0 && i < table_entries ? m_table[i] : 0; }
    std::uint64_t inq_normaliser() const { return m_normaliser; }
    int inq_centre_x() const { return m_centre_x; }
    int inq_centre_y() const { return m_centre_y; }
    double inq_aspect() const { return m_aspect; }
    const ZF_Pixel& inq_colour() const { return m_colour; }
    // The table index of the pixel at photograph position (x, y).
    int inq_index(int x, int y) const;

private:
    unsigned char m_table[table_entries];
    std::uint64_t m_normaliser = 1;
    int m_centre_x = 0;
    int m_centre_y = 0;
    ZF_Pixel m_colour;
    double m_aspect = 1;
};
