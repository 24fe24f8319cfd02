/*
 * Turns a byte mask into a coloured pixmap once, so that painting only has to draw that pixmap.
 * The constructors and both set_palette_region overloads end in set_region, which copies the
 * bytes, attaches the colour table, converts the result and stores its place. As the mask is not
 * kept, later changes to it show only after another set_palette_region.
 */
#include "Source/Canvas/VQPaletteRegionDraw.h"

#include "Source/Canvas/VQBrushDraw.h"

#include <QPainter>

#include <cstring>

using HLXVisionLib::VCharCompressedArray;

VQPaletteRegionDraw::VQPaletteRegionDraw(const VCharCompressedArray& mask, QColor color, unsigned char maximum_alpha)
{
    m_hit_enabled = false;
    set_palette_region(mask, color, maximum_alpha);
}

VQPaletteRegionDraw::VQPaletteRegionDraw(const VCharCompressedArray& mask, const std::vector<QColor>& palette)
{
    m_hit_enabled = false;
    set_palette_region(mask, palette);
}

void VQPaletteRegionDraw::set_palette_region(const VCharCompressedArray& mask, QColor color,
                                             unsigned char maximum_alpha)
{
    set_region(mask, VQBrushDraw::alpha_color_table(color, maximum_alpha));
}

void VQPaletteRegionDraw::set_palette_region(const VCharCompressedArray& mask, const std::vector<QColor>& palette)
{
    set_region(mask, VQBrushDraw::palette_color_table(palette));
}

void VQPaletteRegionDraw::set_region(const VCharCompressedArray& mask, const QVector<QRgb>& table)
{
    QImage picture;
    create_palette_image(mask, &picture);
    // The table has to be attached before the conversion below, because the pixmap takes its
    // colours from it at that moment.
    if (!picture.isNull())
        picture.setColorTable(table);
    set_pixmap_image(picture);
    set_offset(mask);
}

void VQPaletteRegionDraw::create_palette_image(const VCharCompressedArray& mask, QImage* image)
{
    const HLXVisionLib::VImage& crop = mask.inq_image_roi();
    const int cols = static_cast<int>(crop.inq_no_cols()), rows = static_cast<int>(crop.inq_no_rows());
    if (rows <= 0 || cols <= 0 || crop.inq_no_layers() < 1) {
        *image = QImage();
        return;
    }
    *image = QImage(cols, rows, QImage::Format_Indexed8);
    // Rows are copied one at a time because QImage pads each scan line to a multiple of four
    // bytes: 5 columns take 8 bytes.
    for (int y = 0; y < rows; ++y)
        std::memcpy(image->scanLine(y), crop.inq_data_ptr(static_cast<unsigned int>(y), 0u),
                    static_cast<size_t>(cols));
}

void VQPaletteRegionDraw::set_pixmap_image(const QImage& image)
{
    // A null picture clears the former pixmap, and paint then draws nothing.
    pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

void VQPaletteRegionDraw::set_offset(const VCharCompressedArray& mask)
{
    // The picture holds only the region's pixels, so a region starting at x 40, y 25 needs its
    // first pixel drawn at (40, 25).
    const HLXVisionLib::VRect& roi = mask.inq_roi_bounding_box();
    offset = QPointF(roi.inq_min_x(), roi.inq_min_y());
}

void VQPaletteRegionDraw::paint(QPainter& painter, const QTransform& view)
{
    if (pixmap.isNull())
        return;
    // Under this transform both the offset and the pixmap are in canvas units, so the region
    // scales with the zoom.
    set_painter_transform(painter, view);
    const QPainter::CompositionMode previous = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(offset, pixmap);
    painter.setCompositionMode(previous);
    restore_painter_transform(painter);
}
