// VQPaletteRegionDraw: a finished byte mask shown as a translucent coloured
// picture over its region of the canvas, through a colour table made from
// one colour (alpha proportional to the byte) or from a palette (the byte
// picks the colour). It keeps only the coloured picture and its place, never
// the mask. Never hit.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Image/VCharCompressedArray.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>

#include <vector>

class VQPaletteRegionDraw : public VQDraw
{
public:
    VQPaletteRegionDraw(const HLXVisionLib::VCharCompressedArray& mask, QColor color, unsigned char maximum_alpha);
    VQPaletteRegionDraw(const HLXVisionLib::VCharCompressedArray& mask, const std::vector<QColor>& palette);

    void set_palette_region(const HLXVisionLib::VCharCompressedArray& mask, QColor color,
                            unsigned char maximum_alpha);
    void set_palette_region(const HLXVisionLib::VCharCompressedArray& mask, const std::vector<QColor>& palette);
    // The mask's region bytes (layer 0) as an 8-bit indexed picture without
    // a colour table; a null picture for a region without pixels.
    static void create_palette_image(const HLXVisionLib::VCharCompressedArray& mask, QImage* image);
    void set_pixmap_image(const QImage& image);
    void set_offset(const HLXVisionLib::VCharCompressedArray& mask);

    void paint(QPainter& painter, const QTransform& view) override;
    void update(const QTransform&) override {}
    int inq_type() override { return 23; }

    QPixmap pixmap;
    QPointF offset;

private:
    void set_region(const HLXVisionLib::VCharCompressedArray& mask, const QVector<QRgb>& table);
};
