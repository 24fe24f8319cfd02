// SkinMap: which pixels of one person's photograph are skin. Two 8-bit
// layers of the photograph's size, each with a fully built mip-map: the skin
// probability from an estimator (0 certainly not skin, 255 certainly skin)
// and the brushed layer of the user's strokes (64 untouched, below it skin
// removed, up to 127 skin added, from 128 on smoothing). A threshold turns
// the probability into a soft selection, and the face ellipse clears the
// face from the probability so that body retouching leaves it to the face
// engine.
//
// Pixel maps keep row 0 at the bottom; ellipses and rectangles given here
// are image coordinates with row 0 at the top, so image row y is map row
// H - 1 - y.
//
// Copies are deep: each map the source holds is copied with a new mip-map
// over the copy, and a map the source lacks is absent in the copy. One
// thread at a time.
#pragma once

#include "HLXVisionLib/Geometry/VEllipse.h"

class ZGeneralPixelMap;
class ZMipMap;

namespace HLXVisionLib {
class VImage;
}

namespace BodySculpting {

class SkinMap
{
public:
    // No maps, not initialised, threshold 128, zero face ellipse.
    SkinMap();
    // The probability from the image (as set_skin_probability, without
    // applying the face ellipse, which is zero here).
    explicit SkinMap(const HLXVisionLib::VImage& probability);
    SkinMap(const SkinMap& other);
    SkinMap& operator=(const SkinMap& other);
    ~SkinMap();

    // The probability becomes a copy of the one-layer 8-bit image, with its
    // mip-map; a brushed layer of the same size filled with 64 is created
    // when there is none, or when the one there has another size (an
    // earlier photograph's strokes cannot be placed on this one). Sets the
    // initialised flag and clears the face ellipse from the probability. An
    // empty image or one of more than one layer warns, changes nothing and
    // gives false.
    bool set_skin_probability(const HLXVisionLib::VImage& probability);

    // Stores the ellipse and clears it from the probability.
    void set_extended_face_ellipse(const HLXVisionLib::VEllipse& ellipse);
    const HLXVisionLib::VEllipse& inq_extended_face_ellipse() const { return face_ellipse; }
    // Sets every probability byte whose pixel lies strictly inside the face
    // ellipse to 0 and updates the probability mip-map there; the brushed
    // layer is left alone. Nothing without a probability or while the
    // ellipse has a zero axis.
    void set_face_ellipse() const;

    bool inq_initialised_flag() const { return initialised_flag; }
    // The two pyramids (level 0 is the layer itself); null while absent.
    // The skin map keeps them.
    ZMipMap* inq_p_skin_probability_mip_map() const { return probability_mip_map; }
    ZMipMap* inq_p_skin_brushed_mip_map() const { return brushed_mip_map; }
    const ZGeneralPixelMap* inq_p_skin_probability_map() const { return probability_map; }
    const ZGeneralPixelMap* inq_p_skin_brushed_map() const { return brushed_map; }

    // The brushed value of an untouched pixel.
    static unsigned char inq_default_brushed_value() { return 64; }

    // 0 .. 255, default 128; the skin section writes it directly.
    int threshold = 128;

private:
    void copy_from(const SkinMap& other);
    void release();
    // A new pixel map holding the image's first layer, bottom row first.
    static ZGeneralPixelMap* new_map_from(const HLXVisionLib::VImage& probability);

    ZGeneralPixelMap* probability_map = nullptr;
    ZMipMap* probability_mip_map = nullptr;
    ZGeneralPixelMap* brushed_map = nullptr;
    ZMipMap* brushed_mip_map = nullptr;
    bool initialised_flag = false;
    HLXVisionLib::VEllipse face_ellipse;
};

}  // namespace BodySculpting
