// BGGradientColorLayer: a linear gradient between two colours at two
// positions normalised by the photograph's size (0 to 1 across its width
// and height, y upwards). The colours are used as stored, without colour
// profile conversion, and their alpha is ignored; the layer's opacity
// blends the gradient over the destination.
//
// Painting, per destination pixel (column i, row j from the bottom) of a
// W x H map showing the canvas rectangle rect: the pixel centre's
// normalised position gives the gradient parameter s = ((p - p0).(p1 - p0))
// / |p1 - p0|^2, evaluated as s00 + (i + 0.5) dc + (j + 0.5) dr from the
// rectangle's corners; s <= 0 is colour 0, s >= 1 colour 1, in between each
// channel is q(c0 + (c1 - c0) s) with q(v) = ceil(v M - 0.5) clamped to 0..M
// (M = 255 or 65535). Positions closer than 0.001 give a hard horizontal
// edge at the height of position 0: colour 0 above, colour 1 below. With
// o = q(opacity) < M a sample becomes (old (M - o) + c o) >> bits and alpha
// M - floor((M - alpha)(M - o) / M); o = M writes the colour opaque.
#pragma once

#include "Beautifier/Background/BGLayer.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZRGBColour.h"

class BGGradientColorLayer : public BGLayer
{
public:
    // Black (alpha 1) at the top centre (0.5, 1) to white at the bottom
    // centre (0.5, 0).
    explicit BGGradientColorLayer(KYBackground* owner);

    type_t inq_type() const override { return type_gradient_color; }
    std::shared_ptr<BGLayer> clone() const override;
    bool find_if_opaque(const ZRect& rect) override;
    void composite(ZGeneralPixelMap* dest, std::shared_ptr<const ZICC> icc,
                   const ZRect& rect) const override;
    // True where composite draws at all on an 8 or 16-bit colour map and
    // the opacity is M at its depth: every pixel is then written opaque.
    bool inq_writes_every_sample(const ZGeneralPixelMap& dest, const ZRect& rect) const override;
    std::shared_ptr<ZGeneralPixelMap> make_image(int w, int h, int bytes_per_sample,
                                                 std::shared_ptr<const ZICC> icc,
                                                 const ZRect& rect) const override;
    // "G0", "G1": the colours; "G2", "G3": the positions.
    bool read_attributes(const MultiTypeKeyVals& record) override;
    void write_attributes(MultiTypeKeyVals& record) const override;

    // Element i for i = 0 or 1, element 0 for any other index.
    const ZRGBColour& inq_color(int i) const;
    const ZVector2& inq_position(int i) const;
    // Nothing (and no change marked) for an index other than 0 or 1.
    void set_color(int i, const ZRGBColour& c);
    void set_position(int i, const ZVector2& p);

private:
    // The gradient parameter over a W x H map showing rect: its value at
    // the map's corner and its steps per column and per row, or a hard edge.
    struct Frame
    {
        double u_min = 0.0, du = 1.0, v_min = 0.0, dv = 1.0;
        bool hard_edge = false;
        double s00 = 0.0, dc = 0.0, dr = 0.0;
    };
    // Null when the gradient can be drawn over rect on a W x H map, else
    // why not (the warning's text).
    const char* inq_frame(int W, int H, const ZRect& rect, Frame* frame) const;
    template <class T> void composite_typed(ZGeneralPixelMap* dest, const Frame& frame) const;

    ZRGBColour colour[2];
    ZVector2 position[2];
};
