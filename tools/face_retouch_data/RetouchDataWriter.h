// RetouchDataWriter: draws the face-retouch engine's picture files into a
// data folder. None of them is photographed; all are drawn, the same on
// every build:
// - CatchLights/: three radial highlights (Spot, Soft, Ring), 64 x 64 grey
//   JPEGs;
// - ContactLens/: three iris rings (Blue, Green, Hazel), 128 x 128 8-bit
//   BGRA TIFFs whose alpha holds the ring (clear pupil and surround);
// - SkinTextures/Img0087.jpg: the skin detail tile of tools/skin_patch
//   ("skin_patch_85.png", 6 cm square) as a JPEG;
// - HairTextures/: six hair colours, hair<i>_swatch.jpg (48 x 48 colour
//   swatch with strands) and hair<i>.tif (64 x 256 BGRA strands with alpha);
// - Makeup/: the nine skin paints (Heart, Oval, Round, Square, Dimension,
//   Extreme Dimension, Flat, Grease, Highlighter) as grey PNGs in the face
//   template's frame (the size of the generated face model's cheek map, the
//   regions placed on the bounding box of its template points); without the
//   generated model ("data/female.zb") no paint is written.
#pragma once

#include <string>

class RetouchDataWriter
{
public:
    // Each writes its folder under data_folder (made when missing); false
    // with a message on stderr when a file cannot be written or read.
    static bool s_write_catch_lights(const std::string& data_folder);
    static bool s_write_contact_lenses(const std::string& data_folder);
    static bool s_write_skin_texture(const std::string& data_folder, const std::string& skin_patch_png);
    static bool s_write_hair_textures(const std::string& data_folder);
    // False when the face model data is missing (nothing written) or a
    // paint cannot be written.
    static bool s_write_makeup_paints(const std::string& data_folder);

    static const char* const s_catch_light_names[3];
    static const char* const s_lens_names[3];
    static const char* const s_paint_names[9];
    enum { no_hair_colours = 6 };
};
