// A multi-face project with something in every part the stream stores, and
// the checks that a project read back holds the same, for the multi-face
// stream tests.
#pragma once

#include "Beautifier/Background/BGFlatColorLayer.h"
#include "Beautifier/Background/BGGradientColorLayer.h"
#include "Beautifier/Background/BGImageLayer.h"
#include "Beautifier/Background/KYBackground.h"
#include "Beautifier/FaceEditor/ZSectionNode.h"
#include "Beautifier/FaceEditor/ZSliderNode.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYSuperProject.h"
#include "Beautifier/FaceProject/KYSuperProjectReader.h"
#include "Beautifier/FaceProject/KYSuperProjectWriter.h"
#include "Beautifier/FaceProject/PhotoImage.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Core/zpackedint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace superproject {

// Slider id -> value set on the processed faces (none of them in the
// section turned off, 104). 1974 is a makeup slider, which a man's face
// hides: the stream stores the shown sliders only.
const std::map<int, int> slider_values = {{1001, 7}, {1259, -20}, {1801, 9}, {1967, -30}, {1974, 55}};
const int section_off = 104;
const int makeup_slider = 1974;

// Type -> value of the list parameters set on the processed faces.
const std::map<int, const wchar_t*> list_values = {
    {0, L"style.png"}, {1, L"lip.png"}, {3, L"upper.png"}, {10, L"Oval"}, {13, L"Flat"}};

// A map of the format whose bytes follow a pattern of the seed, in runs of
// four (so that it compresses, as masks do).
inline std::unique_ptr<ZGeneralPixelMap> pattern_map(int w, int h, zpixelformat_t format, int seed)
{
    auto map = std::make_unique<ZGeneralPixelMap>(w, h, format);
    for (int y = 0; y < h; ++y) {
        unsigned char* row = map->inq_row(y);
        for (int i = 0; i < map->inq_row_bytes(); ++i)
            row[i] = static_cast<unsigned char>(((i / 4) * 7 + (y / 2) * 13 + seed * 31) & 0xff);
    }
    return map;
}

inline bool same_pixels(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b)
{
    if (!a || !b)
        return a == b;
    if (a->inq_width() != b->inq_width() || a->inq_height() != b->inq_height() ||
        a->inq_pixelformat() != b->inq_pixelformat())
        return false;
    for (int y = 0; y < a->inq_height(); ++y)
        if (std::memcmp(a->inq_row(y), b->inq_row(y), static_cast<size_t>(a->inq_row_bytes())) != 0)
            return false;
    return true;
}

inline bool same_bytes(const ZData& a, const ZData& b)
{
    return a.inq_nbytes() == b.inq_nbytes() &&
           (a.inq_nbytes() == 0 || std::memcmp(a.inq_data(), b.inq_data(), static_cast<size_t>(a.inq_nbytes())) == 0);
}

inline Iris make_iris(double cx, double cy, double r, double ratio)
{
    Iris iris;
    iris.set_centre(ZVector2(cx, cy));
    iris.set_axes(ZVector2(r, 0.25), ZVector2(-0.25, r - 1.0));
    iris.set_spare(ZVector2(0.5, -1.25));
    iris.set_pupil_ratio(ratio);
    iris.update_iris_determinant();
    iris.set_valid(true);
    return iris;
}

// A processed face with masks of 8 and 16 bits and every per-face value.
inline KYProject* processed_face(int seed)
{
    auto* face = new KYProject;
    face->set_model(3 + seed);
    face->set_gender(seed == 0 ? gender_female : gender_male, seed == 0);
    face->set_is_child(seed == 1);
    face->set_detailed_markup_skipped(seed == 1);
    face->set_is_processed(true);
    face->set_markup_checked(true);
    face->set_markup_shape(seed == 1, ZVector{10.25 + seed, 20.5, 30.75, 40.0 + seed, 55.5, 60.0});
    face->set_markup_set(true);
    ZIntVector states(4);
    for (int i = 0; i < 4; ++i)
        states[i] = i * 100 + seed;
    face->set_point_set_states(states);
    const Iris two[2] = {make_iris(12.25, 30.5, 4.5, 0.42), make_iris(40.75 + seed, 31.0, 4.25, 0.38)};
    face->set_irides(two);
    if (seed == 1)
        face->set_eye_enabled(0, false);
    for (const auto& [id, v] : slider_values)
        face->inq_controls()->find_slider_with_id(id)->set_value(v + seed);
    dynamic_cast<ZSectionNode*>(face->inq_controls()->find_node_with_id(section_off))->set_is_enabled(false);
    face->set_fix_glasses(seed == 0);
    face->set_detect_spots_threshold(-12 + seed);
    face->set_mask_height_extension(3 + seed);
    face->set_remove_redeye(seed == 1);
    face->set_skin_mask_user_touched(seed == 0);
    face->set_catch_light_name(ZUString(L"cl.png"));
    face->set_contact_lens_name(ZUString(L"lens.tif"));
    face->set_skin_texture_name(ZUString(L"skin.jpg"));
    face->set_hair_recolor(2 + seed);
    for (const auto& [t, v] : list_values)
        face->set_list_value(static_cast<B3ListParamType>(t), ZUString(v));
    ZIntVector match(5);
    for (int i = 0; i < 5; ++i)
        match[i] = -1000 * i + seed;
    face->set_color_match_data(match);
    face->set_selection_mask(0, pattern_map(21, 17, zpf_y8, seed).release());
    face->set_selection_mask(1, pattern_map(9, 12, zpf_y16, seed + 5).release());
    face->set_settings("alpha", std::make_shared<ZData>("first block"));
    face->set_settings("beta", std::make_shared<ZData>(ZData()));
    // As the editor shows them for this face (makeup hidden for a man).
    face->update_sliders_shown();
    return face;
}

// The background's mask, unmixed images, sliders, flags and a layer of
// each kind in every section (after the original-photograph layers, which
// the stream does not store). Values are exact in 16.16.
inline void fill_background(KYBackground* bg)
{
    using BG = KYBackground;
    bg->set_alpha_mask(std::shared_ptr<ZGeneralPixelMap>(pattern_map(40, 30, zpf_y8, 11).release()));
    bg->set_unmixed_background_image(std::shared_ptr<ZGeneralPixelMap>(pattern_map(40, 30, zpf_bgra8, 12).release()));
    bg->set_unmixed_foreground_image(std::shared_ptr<ZGeneralPixelMap>(pattern_map(40, 30, zpf_bgra16, 13).release()));
    bg->set_alpha_mask_without_global_sliders(std::shared_ptr<ZGeneralPixelMap>(pattern_map(40, 30, zpf_y16, 14).release()));
    bg->set_global_slider_value(BG::global_slider_b, 3);
    bg->set_global_slider_value(BG::global_slider_e, -2);
    bg->set_global_slider_value(BG::global_slider_s, 7);
    bg->set_slider_value(static_cast<BG::slider_t>(0), 12.5);
    bg->set_slider_value(BG::slider_blur_strength, 3.0);
    bg->set_slider_value(BG::slider_fg_first, -7.25);
    bg->set_slider_value(BG::slider_auto_b, 0.5);
    bg->set_is_enabled(true);
    bg->set_make_background_transparent(true);
    auto flat = bg->add_new_layer(BG::section_background, BGLayer::type_flat_color);
    std::static_pointer_cast<BGFlatColorLayer>(flat)->set_color(ZRGBColour(0.25, 0.5, 0.75, 1.0));
    flat->set_opacity(0.5);
    auto gradient = std::static_pointer_cast<BGGradientColorLayer>(
        bg->add_new_layer(BG::section_background, BGLayer::type_gradient_color));
    gradient->set_color(0, ZRGBColour(1.0, 0.0, 0.5, 1.0));
    gradient->set_color(1, ZRGBColour(0.0, 0.25, 1.0, 1.0));
    gradient->set_position(0, ZVector2(2.0, 3.0));
    gradient->set_position(1, ZVector2(38.0, 27.5));
    auto image = std::static_pointer_cast<BGImageLayer>(bg->add_new_layer(BG::section_foreground, BGLayer::type_image));
    image->set_image_path(ZUString(L"/nonexistent/backdrop.png"));
    image->set_image_center(ZVector2(20.0, 15.0));
    image->set_image_height(30.0);
    image->set_image_rotation(0.25);
    auto overlay = bg->add_new_layer(BG::section_overlays, BGLayer::type_flat_color);
    std::static_pointer_cast<BGFlatColorLayer>(overlay)->set_color(ZRGBColour(0.0, 0.0, 0.0, 1.0));
    overlay->set_opacity(0.75);
}

// A layer's stream record.
inline ZData layer_record(const BGLayer& layer)
{
    ZData out;
    ZWMemory m(&out);
    layer.write(m);
    return out;
}

// Two processed faces and a face never processed, the photograph (when
// given), a thumbnail, a turn, a current face, a face mode, a crop, session
// presets, the background and a restore mask.
inline void fill_project(KYSuperProject* p, const std::shared_ptr<PhotoImage>& photo)
{
    if (photo)
        p->set_original_image(photo);
    p->set_thumbnail_image(pattern_map(16, 12, zpf_bgra8, 3).release());
    if (photo)
        photo->set_rotate(1);
    p->set_current_face_index(1);
    p->set_face_mode(ZString("BODY"));
    p->set_cropped_image_bounds(ZIntRect(ZIntVector2(4, 6), ZIntVector2(90, 70)));
    p->set_session_presets_data(std::make_shared<ZData>("!#KYPR\n"));
    auto restore = std::shared_ptr<ZGeneralPixelMap>(pattern_map(30, 20, zpf_y8, 9).release());
    p->set_restore_mask(restore);
    fill_background(p->inq_background().get());
    p->add_face(processed_face(0));
    p->add_face(processed_face(1));
    auto* plain = new KYProject;
    plain->set_model(2);
    plain->set_is_visible_face(false);
    plain->set_markup_shape(ZVector{1.0, 2.0});
    p->add_face(plain);
}

inline ZData write_project(const KYSuperProject& p, bool images)
{
    ZData out;
    ZWMemory m(&out);
    KYSuperProjectWriter w(&p, images);
    w.write_stream(&m);
    return out;
}

inline int read_project(const ZData& bytes, KYSuperProject* p, bool images = true)
{
    ZRMemory in(bytes);
    KYSuperProjectReader r(p, images);
    const int rc = r.read_stream(&in);
    r.close_face_reader();
    return rc;
}

// The objects of a stream as the container frames them, compressed ones
// inflated: {type word, payload}. Independent of the readers under test.
struct Object
{
    unsigned short type;
    ZData payload;
};

inline std::vector<Object> objects_of(const ZData& s)
{
    std::vector<Object> out;
    const unsigned char* b = s.inq_data();
    const int n = s.inq_nbytes();
    int pos = 10;
    while (pos + 2 <= n) {
        const unsigned short type = static_cast<unsigned short>((b[pos] << 8) | b[pos + 1]);
        pos += 2;
        unsigned len = 0;
        pos += decode_packedint(b + pos, n - pos, &len);
        if (type == 0)
            break;
        Object o{type, ZData(b + pos, static_cast<int>(len))};
        if (type & 0x8000) {
            unsigned plain = 0;
            const int k = decode_packedint(b + pos, static_cast<int>(len), &plain);
            ZData packed(b + pos + k, static_cast<int>(len) - k);
            o.payload = ZData(static_cast<int>(plain));
            EXPECT_TRUE(ZLibCompress::uncompress(packed, &o.payload));
        }
        out.push_back(o);
        pos += static_cast<int>(len);
    }
    return out;
}

}  // namespace superproject
