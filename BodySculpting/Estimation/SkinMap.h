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
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Geometry/ZIntRect.h"

#include <memory>

class QImage;
class ZGeneralPixelMap;
class ZMipMap;
class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VRect;
class VXmlDoc;
}  // namespace HLXVisionLib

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

    // Overwrites the probability from another map of the same size: each
    // byte twice the first channel byte of that pixel, kept to 8 bits; the
    // probability mip-map is updated, the face ellipse and the flag are
    // left alone. Another size warns "Images have different sizes" and
    // changes nothing; so does a map without a probability.
    void set_ky_skin_probability(const ZGeneralPixelMap* map);

    // --- Brushing -----------------------------------------------------------
    // Masks are in image coordinates (row 0 at the top); their region of
    // interest is placed on the map and cut to it. add_brush keeps the
    // larger of brushed byte and mask byte, remove_brush the smaller of the
    // brushed byte and 255 minus the mask byte; set_sub_image writes the
    // mask's region as it is. Each updates the brushed mip-map over the
    // region. Without a brushed map they warn and do nothing.
    void add_brush(const HLXVisionLib::VCharCompressedArray& mask);
    void remove_brush(const HLXVisionLib::VCharCompressedArray& mask);
    void set_sub_image(const HLXVisionLib::VCharCompressedArray& mask);
    // The brushed layer under the image rectangle (cut to the map) as a
    // mask whose region is that rectangle and whose original box is the
    // whole map.
    HLXVisionLib::VCharCompressedArray inq_cut_out_rect(HLXVisionLib::VRect rect) const;
    // A new map (the caller's) copying the brushed map inside the
    // pixel-map rectangle cut to the map; null with a warning when nothing
    // is left of it or there is no brushed map.
    ZGeneralPixelMap* inq_brushed_skin_map(const ZIntRect& rect) const;
    // Copies the whole 8-bit map into the brushed map with its corner at the
    // rectangle's origin (cut to the map), then updates the brushed mip-map
    // over the rectangle. Const: it writes through the owned map.
    void set_brushed_skin_map(const ZGeneralPixelMap* map, const ZIntRect& rect) const;
    // The smallest pixel-map rectangle holding every brushed byte other
    // than 64, maxima exclusive; the null rectangle when there is none.
    ZIntRect find_brushed_rect() const;

    // The brushed value of an untouched pixel.
    static unsigned char inq_default_brushed_value() { return 64; }
    // (v - 128) / 127 for v from 128 on, else 0.
    static double inq_smooth_weight(unsigned char v) { return v >= 128 ? (v - 128) / 127.0 : 0.0; }

    // --- Skin values and display --------------------------------------------
    // The probability under the threshold: 0 below t - 10, 255 above t + 10,
    // a linear band of integer steps between.
    int inq_thresholded_probability(unsigned char probability) const;
    // The probability thresholded, then the brushed byte: 0-63 removes skin
    // (at most 4 v), 64 leaves it, 65-127 adds skin (at least 4 (v - 64)),
    // 128 and above is smoothing and full skin.
    unsigned char inq_skin_value(unsigned char probability, unsigned char brushed) const;
    // The mean skin value over the pixel-map grid points x0, x0 + step, ...
    // below x1 and y0, y0 + step, ... below y1, cut to the map. 0 with a
    // warning for a step of 0, a rectangle holding no grid point, or a map
    // without both layers.
    double inq_average_skin_value(const ZIntRect& rect, unsigned int step) const;
    // Updates the mip-map over the image rectangle (flipped by the
    // probability mip-map's height, rounded out and cut to the map).
    void update_mip_map(ZMipMap* map, const HLXVisionLib::VRect& rect) const;
    // Writes the skin value of every pixel of the map, or of the pixel-map
    // rectangle, into an 8-bit indexed image of the map's size, pixel-map
    // row r to scan line H - 1 - r. Other formats are left as they are; an
    // indexed image of another size warns.
    void update_skin_map_for_display(QImage* image) const;
    void update_skin_map_for_display(QImage* image, const ZIntRect& rect) const;
    // The skin values as an 8-bit image of the map's size, top row first;
    // empty without both layers.
    HLXVisionLib::VImage inq_skin_map_for_display() const;

    // --- Persistence ---------------------------------------------------------
    // "skin_map" with "initialised_flag" and "threshold"; the layers are not
    // part of it.
    HLXVisionLib::VXmlNode write_to_xml(HLXVisionLib::VXmlDoc& doc) const;
    // Both properties, or false with a warning and the map unchanged.
    bool read_from_xml(const HLXVisionLib::VXmlNode& node);
    // The version-3 record: threshold, width and height of the brushed map
    // (0, 0 without one); with one, the zlib-compressed brushed bytes
    // (length first, bottom row first), the face ellipse as five floats
    // (centre x, centre y, width, height, angle) and the compressed
    // probability bytes. A brushed map without a probability writes a zero
    // probability.
    void write_to_stream(ZWStream& stream) const;
    // The record's parts, copied so that it can be encoded elsewhere (on
    // another thread): the threshold, the face ellipse and copies of both
    // maps (no probability when there is none of the brushed map's size).
    struct StreamRecord
    {
        int threshold = 128;
        HLXVisionLib::VEllipse face_ellipse;
        std::unique_ptr<ZGeneralPixelMap> brushed;
        std::unique_ptr<ZGeneralPixelMap> probability;
    };
    StreamRecord inq_stream_record() const;
    // The version-3 record of those parts: the bytes write_to_stream writes.
    static void write_stream_record(ZWStream& stream, const StreamRecord& record);
    // Reads a record of version 1 (threshold and brushed map), 2 (and the
    // face ellipse) or 3 (and the probability, which initialises the map).
    // A width or height of 0 or below keeps the layers and the ellipse. A
    // version other than 1-3, a record cut short, sizes beyond 65535 x
    // 65535 or 2^28 pixels, a compressed length that is not positive, that
    // the stream cannot hold or from which width x height bytes could not
    // come (more than 1032 times it), data that does not inflate to exactly
    // width x height bytes, or an ellipse that is not finite: a warning,
    // false and the map as it was. A brushed map of version 1 or 2 whose
    // size differs from the probability's drops that probability (the map
    // is then no longer initialised, and the reader computes a new one).
    bool read_from_stream(ZRStream& stream, int version);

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
