// B3SkinTexture: the skin texture that the skin operations lay over smoothed
// skin. The texture file is a square tile of skin (a JPEG of the data
// folder's SkinTextures/); for each mip level the tile is scaled so that it
// spans 6 cm of the face at that level's scale.
//
// The tile is read on the first make_scaled_skin_texture after a path is
// chosen: a missing file leaves no texture (one warning); an unreadable one
// raises the reader's ZImageRWError. A tile that is not square is cut to its
// central square. The scaled tile has the source's sample width (8 or 16
// bits, blue, green, red, alpha, opaque); it is shrunk by area averaging and
// enlarged bilinearly, then each colour channel is moved by a whole number
// of levels so that its mean is 128 (the level the skin passes take as no
// grain; samples held to 0 .. 255, times 257 in 16 bits): a tile of skin
// gives grain, not its own colour. Only the controlling thread makes
// textures; bands only read them.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZUString.h"

#include <map>
#include <memory>

class ZGeneralPixelMap;

class B3SkinTexture
{
public:
    // The side of the tile, in centimetres of the face.
    static constexpr double tile_cm = 6.0;
    // Sides are held at this many pixels.
    static constexpr int max_side = 8192;

    B3SkinTexture();
    ~B3SkinTexture();
    B3SkinTexture(const B3SkinTexture&) = delete;
    B3SkinTexture& operator=(const B3SkinTexture&) = delete;

    static ZUString inq_default_skin_texture_filename();
    // The side in pixels of the tile at scale pixels per centimetre:
    // round(6 scale), at least 1 and at most max_side; 0 when the scale is
    // not a positive number.
    static int s_scaled_side(double scale);

    // Chooses the texture file; the tile and every scaled texture are
    // dropped when the path changes.
    void set_skin_texture_path(const ZFileLocation& location);
    const ZFileLocation& inq_skin_texture_path() const { return path; }
    // Drops the scaled textures (the tile is kept).
    void clear_caches();

    // Makes the level's texture at scale pixels per centimetre unless it is
    // already made at that scale and the source's sample width. The skin
    // mask and the fast flag do not change the texture. Without a tile, or
    // with a scale that is not positive or a source that is not 8 or 16 bits
    // per sample, the level has no texture.
    void make_scaled_skin_texture(int level, double scale, const ZGeneralPixelMap* source,
                                  const ZGeneralPixelMap* skin_mask, bool fast);
    // The level's texture, or null.
    const ZGeneralPixelMap* inq_scaled_skin_texture(int level) const;
    // The tile as read (8-bit), or null before it is read or without file.
    const ZGeneralPixelMap* inq_tile() const { return tile.get(); }

private:
    bool ensure_tile();

    struct Scaled
    {
        double scale = 0.0;
        std::unique_ptr<ZGeneralPixelMap> map;
    };

    ZFileLocation path;
    std::unique_ptr<ZGeneralPixelMap> tile;
    bool tile_tried = false;
    std::map<int, Scaled> scaled;
};
