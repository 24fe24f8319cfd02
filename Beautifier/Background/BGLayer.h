// BGLayer: one layer of the background model (KYBackground), the base of the
// flat-colour, gradient, picture and original-photograph layers.
//
// A layer paints into a destination map of w x h pixels that shows the
// rectangle rect of the canvas. Canvas coordinates are pixel coordinates of
// the original photograph, x to the right, y upwards; row 0 of every map is
// its bottom row. Layers are held by shared pointers of their own class.
//
// The owner is the model whose section lists the layer (not owned). Every
// setter stores its value and calls the owner's set_changed(), which drops
// the owner's cached source images; a layer without an owner only stores.
//
// Stream record: a MultiTypeKeyVals of "TC" (type code 'F', 'G', 'I', or 0
// for any other layer), "OP" (opacity) and the kind's own keys. read()
// takes the record's byte length (the enclosing object's length): the
// record carries none of its own, and a version number could not bound it.
// Original-image layers are written with code 0 and not read back.
#pragma once

#include <memory>

#include "ZLibrary/Geometry/ZSize.h"
#include "ZLibrary/Geometry/ZTransform2.h"

class KYBackground;
class MultiTypeKeyVals;
class ZGeneralPixelMap;
class ZICC;
class ZRStream;
class ZRect;
class ZWStream;

class BGLayer
{
public:
    enum type_t : int {
        type_none = 0,
        type_flat_color = 1,
        type_gradient_color = 2,
        type_image = 3,
        type_original_image = 4
    };

    explicit BGLayer(KYBackground* owner) : owner(owner) {}
    virtual ~BGLayer() = default;

    virtual type_t inq_type() const = 0;
    // Same class, every field copied, the owner included (a picture layer's
    // clone shares the loaded picture).
    virtual std::shared_ptr<BGLayer> clone() const = 0;
    // The layer alone hides everything below it inside rect.
    virtual bool find_if_opaque(const ZRect& rect) = 0;
    // Paints the layer over dest; icc is dest's colour profile.
    virtual void composite(ZGeneralPixelMap* dest, std::shared_ptr<const ZICC> icc,
                           const ZRect& rect) const = 0;
    // Whether composite on dest over rect writes every sample of dest
    // without reading one, so that what dest held before cannot show. The
    // base answers false.
    virtual bool inq_writes_every_sample(const ZGeneralPixelMap& dest, const ZRect& rect) const;
    // The layer alone as a new w x h map (zpf_bgra8 for 1 byte per sample,
    // zpf_bgra16 for 2); empty when there is nothing to draw.
    virtual std::shared_ptr<ZGeneralPixelMap> make_image(int w, int h, int bytes_per_sample,
                                                         std::shared_ptr<const ZICC> icc,
                                                         const ZRect& rect) const = 0;
    // The kind's own keys; false at the first one missing (the earlier ones
    // are taken).
    virtual bool read_attributes(const MultiTypeKeyVals& record) = 0;
    virtual void write_attributes(MultiTypeKeyVals& record) const = 0;

    KYBackground* inq_owner() const { return owner; }
    // Moves the layer to another model (no change is marked).
    void set_owner(KYBackground* o) { owner = o; }

    double inq_opacity() const { return opacity; }
    void set_opacity(double value);
    // At least 511/512 / at most 1/512.
    bool is_opacity_opaque() const;
    bool is_opacity_transparent() const;
    // The owner's photograph size; 0 x 0 without an owner.
    ZSize inq_original_image_size() const;

    // A cleared w x h RGBA map of the depth with the layer composited onto
    // it; empty for a size below 1 or a depth other than 1 and 2 (warned).
    std::shared_ptr<ZGeneralPixelMap> make_image_using_composite(int w, int h, int bytes_per_sample,
                                                                 std::shared_ptr<const ZICC> icc,
                                                                 const ZRect& rect) const;

    // The similarity that maps the canvas rectangle onto a w x h map (scale
    // from the heights, centres matched); the identity for a rectangle of no
    // height.
    static ZTransform2 get_canvas_to_dest_image_transform(const ZRect& rect, int w, int h);
    // The corners of rect taken into picture pixels, their bounding box
    // rounded to whole pixels, lies inside (0, 0, size.width, size.height).
    static bool inq_image_covers_bounds(const ZSize& size, const ZTransform2& image_to_canvas,
                                        const ZRect& rect);

    // The stream record. read answers an empty layer for a damaged record,
    // a type code other than 'F', 'G', 'I' or a missing attribute.
    static std::shared_ptr<BGLayer> read(ZRStream& in, int length, KYBackground* owner);
    // The single layer of older projects from their background settings
    // record: "RT" 1 picture, 2 flat colour, 3 gradient.
    static std::shared_ptr<BGLayer> read_v17_bglayer(const MultiTypeKeyVals& record,
                                                     KYBackground* owner);
    void write(ZWStream& out) const;

    // The record's type code of a layer type: 'F', 'G', 'I', else 0.
    static unsigned char s_type_code(type_t type);

protected:
    // The owner's set_changed(), when there is an owner.
    void mark_changed() const;

    KYBackground* owner = nullptr;
    double opacity = 1.0;
};
