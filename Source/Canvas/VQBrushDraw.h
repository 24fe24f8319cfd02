// VQBrushDraw: a paintable byte mask the size of the picture. Each dab paints
// a disc of the brush radius, hard (255 inside) or soft (a Gaussian bump
// added to what is there), except where the protected-pixels mask is set;
// the mask is shown through a colour table as translucent colour over the
// picture, and converted to and from the vision library's mask types. The
// painted rectangle bounds everything the dabs touched and is all that is
// painted and converted.
//
// Points off the picture read 0 and write nothing; a brush map of another
// shape than the picture is refused with a warning and a stored mask whose
// region reaches past the picture is cut to it. The dab and the conversions
// run their rows in parallel (the thread policy decides the team); the rest
// belongs to the GUI thread.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"

#include <QColor>
#include <QImage>
#include <QVector>

#include <vector>

class VQBrushDraw : public VQDraw
{
public:
    // An empty drawable without a map.
    VQBrushDraw();
    // A zero map of width x height; mask (not owned, may be null) marks the
    // protected pixels by its non-zero bytes.
    VQBrushDraw(int width, int height, const QColor& color, const HLXVisionLib::VImage* mask);

    void set_color(const QColor& color);
    QColor inq_color() const { return color; }
    // The palette's colours index the map's bytes directly; a shorter
    // palette is followed by transparent entries.
    void set_color_palette(const std::vector<QColor>& palette);
    void set_maximum_alpha_value(unsigned char alpha);

    void set_brush_radius(double radius) { brush_radius = radius; }
    double inq_brush_radius() const { return brush_radius; }
    // Kept within [0, 1]; a value that is not a number is taken as 1.
    void set_brush_softness(double softness);
    double inq_brush_softness() const { return brush_softness; }

    // Paints one dab centred on the point and returns its footprint: the new
    // values of the pixels it wrote, 0 elsewhere in its box. A radius that is
    // not a number above 0, or a point that is not finite, paints nothing.
    HLXVisionLib::VCharCompressedArray draw_at_point(const QPointF& point);

    // The whole map in [0, 1]; 0 outside the painted rectangle.
    HLXVisionLib::VArray inq_brush_map() const;
    // The painted rectangle as region inside the picture's rectangle; an
    // empty region at the picture's top-left corner while nothing is painted.
    HLXVisionLib::VCompressedArray inq_compressed_brush_map() const;
    HLXVisionLib::VCharCompressedArray inq_char_compressed_brush_map() const;
    // From a matrix of the picture's rows x columns in [0, 1]; another
    // shape is refused with a warning and changes nothing.
    void set_brush_map(const HLXVisionLib::VArray& values);
    // The mask's region (cut to the picture) becomes the painted rectangle
    // and takes its bytes; the rest of the map becomes 0.
    void set_brush_map(const HLXVisionLib::VCharCompressedArray& mask);

    // The byte under the point; 0 off the picture.
    unsigned char inq_brush_value(const HLXVisionLib::VPoint2D& point) const;
    // Writes the byte under the point (nothing off the picture); the painted
    // rectangle stays as it is.
    void set_brush_value(const HLXVisionLib::VPoint2D& point, unsigned char value);
    // Every byte becomes the colour's alpha; the painted rectangle empties.
    void fill(const QColor& color);

    bool inq_painted_rect_empty() const { return brushed_min_x > brushed_max_x || brushed_min_y > brushed_max_y; }

    void paint(QPainter& painter, const QTransform& view) override;
    void update(const QTransform&) override {}
    int inq_type() override { return 18; }

    // The colour tables of the brush and palette-region drawables: entry v
    // is the colour with alpha v x maximum_alpha / 255 (at most 255), or the
    // palette followed by transparent entries up to 256.
    static QVector<QRgb> alpha_color_table(const QColor& color, unsigned char maximum_alpha);
    static QVector<QRgb> palette_color_table(const std::vector<QColor>& palette);

    QImage image;
    QColor color;
    double brush_radius = 5.0;
    double brush_softness = 1.0;
    int brushed_min_x = 0;
    int brushed_min_y = 0;
    int brushed_max_x = 0;
    int brushed_max_y = 0;
    const HLXVisionLib::VImage* mask = nullptr;
    unsigned char maximum_alpha = 255;

private:
    // The soft dab's bumps for every whole offset (dx, dy) from the centre,
    // made again when the radius or the softness changes; false for radii
    // too large to tabulate (the dab then works them out pixel by pixel).
    bool prepare_stamp(double radius, double softness);

    std::vector<unsigned char> stamp;
    // The disc's chord length on every row offset dy of the table, -1 on
    // rows the disc misses (the same arithmetic as the untabulated dab).
    std::vector<double> stamp_chords;
    int stamp_half = -1;
    double stamp_radius = -1.0;
    double stamp_softness = -1.0;

    bool inq_inside(const HLXVisionLib::VPoint2D& point, int* col, int* row) const;
    bool inq_protected(int row, int col) const;
    HLXVisionLib::VRect inq_painted_region() const;
};
