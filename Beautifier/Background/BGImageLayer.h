// BGImageLayer: a picture read from a file, placed on the canvas by its
// centre, its height in canvas units and a rotation (radians,
// counter-clockwise in the y-up canvas).
//
// The picture is read on first use (load_image) at the depth and in the
// colour profile asked for, and kept with that profile while both stay the
// same; set_image_path drops it. A picture that cannot be read draws
// nothing and is never opaque. The cache is filled from const members and
// is not guarded: one thread at a time.
#pragma once

#include "Beautifier/Background/BGLayer.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZVector2.h"

class ZMipMap;

class BGImageLayer : public BGLayer
{
public:
    explicit BGImageLayer(KYBackground* owner) : BGLayer(owner) {}

    type_t inq_type() const override { return type_image; }
    // The clone shares the loaded picture.
    std::shared_ptr<BGLayer> clone() const override;
    // A picture was loaded and has no transparent pixel, the opacity is
    // opaque and the picture covers rect.
    bool find_if_opaque(const ZRect& rect) override;
    void composite(ZGeneralPixelMap* dest, std::shared_ptr<const ZICC> icc,
                   const ZRect& rect) const override;
    // The picture warped onto a cleared w x h map; empty with an empty path
    // or a picture that cannot be read.
    std::shared_ptr<ZGeneralPixelMap> make_image(int w, int h, int bytes_per_sample,
                                                 std::shared_ptr<const ZICC> icc,
                                                 const ZRect& rect) const override;
    // "RP" path, "RH" height, "RC" centre, "RR" rotation.
    bool read_attributes(const MultiTypeKeyVals& record) override;
    void write_attributes(MultiTypeKeyVals& record) const override;

    // The picture at this depth in this profile (cached); empty when there
    // is none. Reader exceptions (ZException) pass through.
    std::shared_ptr<ZMipMap> load_image(std::shared_ptr<const ZICC> icc, int bytes_per_sample) const;
    // translate(centre) . rotate(rotation) . scale(height / picture height)
    // . translate(-picture size / 2); the scale is 1 before a picture of
    // some height has been loaded.
    ZTransform2 inq_image_to_canvas_transform() const;
    // The picture's rectangle on the canvas, turned, as a bounding box.
    ZRect inq_canvas_bounds() const;
    // Picture width / height; 1 before a picture is loaded.
    double inq_image_aspect_ratio() const;

    const ZUString& inq_image_path() const { return image_path; }
    // Drops the loaded picture, then stores the path.
    void set_image_path(const ZUString& path);
    const ZVector2& inq_image_center() const { return image_center; }
    void set_image_center(const ZVector2& c);
    double inq_image_height() const { return image_height; }
    void set_image_height(double h);
    double inq_image_rotation() const { return image_rotation; }
    void set_image_rotation(double r);
    ZSize inq_image_size() const { return image_size; }

private:
    void drop_cache() const;
    // load_image for a w x h map of the depth; empty (with a warning for a
    // bad size or a picture that cannot be read) when there is nothing to draw.
    std::shared_ptr<ZMipMap> load_for_drawing(int w, int h, int bytes_per_sample,
                                              const std::shared_ptr<const ZICC>& icc) const;

    ZUString image_path;
    ZVector2 image_center;
    double image_height = 0.0;
    double image_rotation = 0.0;
    mutable ZSize image_size;
    mutable std::shared_ptr<ZMipMap> cached_image;
    mutable std::shared_ptr<const ZICC> cached_icc;
    mutable bool cached_opaque = false;
    // The map composite draws the picture into, kept from call to call while
    // its size and format hold (a copied layer starts without one).
    struct DrawBuffer
    {
        std::shared_ptr<ZGeneralPixelMap> map;
        DrawBuffer() = default;
        DrawBuffer(const DrawBuffer&) {}
        DrawBuffer& operator=(const DrawBuffer&) { return *this; }
    };
    mutable DrawBuffer draw_buffer;
};
