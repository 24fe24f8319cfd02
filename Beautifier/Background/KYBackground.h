// KYBackground: the background editing model of a multi-face project. It
// separates the person from the background by an alpha mask, keeps the
// photograph split into an unmixed foreground and background image (sRGB),
// holds three ordered sections of layers and the adjustment sliders, and
// builds from them the source image the retouch engine works on.
//
// Sections: 0 background (drawn first, bottom to top), 1 foreground (over
// the background), 2 overlays (drawn by composite_overlays over the
// finished picture). A new model has one original-photograph layer in
// section 0 (the background part) and one in section 1 (the person).
//
// The source image is cached with the rectangle, the colour profile and
// the foreground choice it was made for; a request that differs in any of
// them builds it again, and every change that affects it (set_changed)
// drops it.
//
// Decisions kept here:
// - set_newly_created(true) also sets any_changes: a model just made for a
//   photograph counts as an unsaved change.
// - copy_background_edit_settings_from gives the clones this model as their
//   owner, so they report changes to, and draw the images of, this model.
//
// Stream members (the multi-face project stream reads and writes these):
// the sliders (inq_sliders / set_slider_values, keys get_slider_key), the
// global mask sliders (inq_global_sliders / set_global_sliders), the flags
// (inq_is_enabled / set_is_enabled "EN", inq_make_background_transparent /
// set_make_background_transparent "BT", inq_unmixed_images_partial /
// set_unmixed_images_partial, inq_use_unmixed_foreground,
// inq_fg_sliders_disabled), the maps (alpha mask, mask without global
// sliders, unmixed foreground and background) and the layers of each
// section (inq_layers; each written by BGLayer::write and read back by
// BGLayer::read with this model as owner, then insert_layer).
//
// The tone and depth-of-field adjustments of sliders 0-24 are applied by
// the adjustment code through set_slider_adjustments (one process-wide
// hook); without it the composed layers are left as they are.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Beautifier/Background/BGLayer.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZSize.h"
#include "ZLibrary/Geometry/ZTransform2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

class AutoColorBalance;
class QImage;
class ZICC;

class KYBackground
{
public:
    enum layer_section_t : int { section_background = 0, section_foreground = 1, section_overlays = 2 };
    static const int k_no_sections = 3;

    // Background adjustments 0-10, blur 11-13 (strength, focus range, focus
    // position), foreground adjustments 14-24, automatic colour 25-26.
    enum slider_t : int {
        slider_bg_first = 0,
        slider_bg_temperature = 9,
        slider_bg_tint = 10,
        slider_blur_strength = 11,
        slider_blur_focus_range = 12,
        slider_blur_focus_position = 13,
        slider_fg_first = 14,
        slider_fg_last = 24,
        slider_auto_a = 25,
        slider_auto_b = 26,
        no_sliders = 27
    };
    enum background_global_slider_t : int { global_slider_b = 0, global_slider_e = 1, global_slider_s = 2,
                                            no_global_sliders = 3 };

    typedef std::map<slider_t, double> slider_map_t;
    typedef std::map<background_global_slider_t, int> global_slider_map_t;
    typedef std::vector<std::shared_ptr<BGLayer>> layer_list_t;

    // The adjustment code's hook: background applies sliders 0-13 to a
    // composed background (image_rect the whole photograph, in canvas
    // units; flipped false here), foreground sliders 14-24 to the composed
    // foreground layers.
    struct SliderAdjustments
    {
        void (*apply_background)(const KYBackground& model, ZGeneralPixelMap* map,
                                 const ZRect& image_rect, bool flipped) = nullptr;
        void (*apply_foreground)(const KYBackground& model, ZGeneralPixelMap* map) = nullptr;
    };
    static void set_slider_adjustments(const SliderAdjustments& adjustments);
    static SliderAdjustments inq_slider_adjustments();

    KYBackground();
    ~KYBackground();
    KYBackground(const KYBackground&) = delete;
    KYBackground& operator=(const KYBackground&) = delete;

    // The flags back to a new model's, then init_layers().
    void init();
    // Appends the two original-photograph layers (parts 0 and 1).
    void init_layers();

    // ---- Keys --------------------------------------------------------------
    // Two-character keys; null for a value outside the enumeration.
    static const char* get_slider_key(slider_t slider);
    static const char* get_slider_key(background_global_slider_t slider);
    static const char* get_replace_factor_key() { return "BG"; }
    static const char* get_bg_enabled_key() { return "EN"; }
    static const char* get_bg_transparent_key() { return "BT"; }

    // ---- Layers ------------------------------------------------------------
    // A default layer of type 1, 2 or 3 owned by this model; empty otherwise.
    std::shared_ptr<BGLayer> new_layer(BGLayer::type_t type);
    std::shared_ptr<BGLayer> add_new_layer(layer_section_t section, BGLayer::type_t type);
    // Before the index-th layer; a negative index or one past the end appends.
    void insert_layer(std::shared_ptr<BGLayer> layer, layer_section_t section, int index);
    // Removes that very layer; nothing (and no change) when it is not there.
    void remove_layer(const std::shared_ptr<BGLayer>& layer, layer_section_t section);
    void move_layer(std::shared_ptr<BGLayer> layer, layer_section_t section, int index);
    const layer_list_t& inq_layers(layer_section_t section) const;
    bool find_if_layer_section_opaque(layer_section_t section, const ZRect& rect) const;
    bool find_if_color_layer_added(layer_section_t section) const;
    int find_unset_image_layer_index(layer_section_t section) const;
    void delete_unset_image_layers();
    void copy_background_edit_settings_from(const KYBackground& other);
    bool inq_any_overlays() const;
    bool inq_any_fg_images() const;

    // ---- Mask and unmixed images -------------------------------------------
    bool inq_mask_set() const { return alpha_mask != nullptr; }
    std::shared_ptr<ZGeneralPixelMap> inq_alpha_mask() const { return alpha_mask; }
    // Stores the mask and takes its size as the photograph's.
    void set_alpha_mask(std::shared_ptr<ZGeneralPixelMap> mask);
    void update_after_alpha_mask_set_from_image_alpha();
    void delete_alpha_mask();
    void reset_unmixed_images();
    std::shared_ptr<ZGeneralPixelMap> inq_unmixed_foreground_image() const { return unmixed_foreground; }
    std::shared_ptr<ZGeneralPixelMap> inq_unmixed_background_image() const { return unmixed_background; }
    void set_unmixed_foreground_image(std::shared_ptr<ZGeneralPixelMap> image) { unmixed_foreground = image; }
    void set_unmixed_background_image(std::shared_ptr<ZGeneralPixelMap> image) { unmixed_background = image; }
    bool inq_unmixed_images_partial() const { return unmixed_images_partial; }
    void set_unmixed_images_partial(bool partial) { unmixed_images_partial = partial; }
    // Between the full form (whole pictures) and the partial one (pixels
    // equal to the photograph's zeroed, a picture equal to it dropped).
    void update_unmixed_images(bool partial, std::shared_ptr<ZGeneralPixelMap> image,
                               std::shared_ptr<const ZICC> icc);
    void copy_alpha(QImage& image, const ZIntRect& rect, bool invert, double opacity) const;
    std::shared_ptr<ZGeneralPixelMap> inq_alpha_mask_without_global_sliders() const
    {
        return alpha_mask_without_global_sliders;
    }
    void set_alpha_mask_without_global_sliders(std::shared_ptr<ZGeneralPixelMap> mask)
    {
        alpha_mask_without_global_sliders = mask;
    }
    void delete_alpha_mask_without_global_sliders_if_not_needed();

    // ---- Sliders -----------------------------------------------------------
    double inq_slider_value(slider_t slider) const;
    void set_slider_value(slider_t slider, double value);
    const slider_map_t& inq_sliders() const { return sliders; }
    // Replaces the map (no change marked), then feeds the automatic colour.
    void set_slider_values(const slider_map_t& values);
    void clear_sliders() { sliders.clear(); }
    int inq_global_slider_value(background_global_slider_t slider) const;
    void set_global_slider_value(background_global_slider_t slider, int value);
    const global_slider_map_t& inq_global_sliders() const { return global_sliders; }
    void set_global_sliders(const global_slider_map_t& values) { global_sliders = values; }
    bool inq_any_sliders_to_apply() const;
    // Any of first .. last (inclusive) non-zero.
    bool inq_any_sliders_to_apply(slider_t first, slider_t last) const;
    bool inq_any_bg_sliders_to_apply() const;
    bool inq_any_fg_sliders_to_apply() const;
    bool inq_is_fg_sliders_enabled() const { return !fg_sliders_disabled; }
    bool inq_fg_sliders_disabled() const { return fg_sliders_disabled; }
    void set_fg_sliders_disabled(bool disabled) { fg_sliders_disabled = disabled; }
    bool inq_is_auto_color_enabled() const { return false; }
    bool inq_is_auto_color_active() const { return false; }
    void update_auto_color_values() const;
    void get_auto_color_ratios(double& red, double& green, double& blue) const;
    // Gives the model an automatic colour balance (none by default).
    void set_auto_color_balance(std::unique_ptr<AutoColorBalance> balance);

    // ---- Changes and flags -------------------------------------------------
    // any_changes set; the cached source image dropped.
    void set_changed();
    void clear_any_changes() { any_changes = false; }
    bool inq_any_changes_set() const { return any_changes; }
    bool inq_is_enabled() const { return is_enabled; }
    void set_is_enabled(bool enabled) { is_enabled = enabled; }
    bool inq_make_background_transparent() const { return make_background_transparent; }
    void set_make_background_transparent(bool transparent);
    bool inq_newly_created() const { return newly_created; }
    // true also sets any_changes (see above).
    void set_newly_created(bool created);
    bool inq_use_unmixed_foreground() const { return use_unmixed_foreground; }
    void set_use_unmixed_foreground(bool use) { use_unmixed_foreground = use; }
    ZSize inq_original_image_size() const { return original_image_size; }
    void set_original_image_size(const ZSize& size) { original_image_size = size; }
    const ZTransform2& inq_original_to_canvas() const { return original_to_canvas; }
    void set_original_to_canvas(const ZTransform2& t) { original_to_canvas = t; }

    // ---- Source image and bounds -------------------------------------------
    // The picture the engine works on for rect of the photograph: the
    // cached one when made for the same rectangle, profile and foreground
    // choice; without a mask, or when the layers leave the photograph as it
    // is, image itself.
    std::shared_ptr<const ZGeneralPixelMap> get_beautifier_source_image(
        std::shared_ptr<const ZGeneralPixelMap> image, std::shared_ptr<const ZICC> icc,
        const ZIntRect& rect, bool skip_foreground);
    void make_beautifier_source_image(std::shared_ptr<const ZGeneralPixelMap> image,
                                      std::shared_ptr<const ZICC> icc, const ZIntRect& rect,
                                      bool skip_foreground);
    void make_beautifier_source_from_unmixed_foreground(std::shared_ptr<const ZICC> icc,
                                                        const ZIntRect& rect);
    // The overlays (section 2) onto dest, when enabled. The int is unused.
    void composite_overlays(ZGeneralPixelMap* dest, ZIntRect rect, int unused,
                            std::shared_ptr<const ZICC> icc) const;
    ZIntRect get_maximum_crop_bounds(int w, int h) const;
    ZIntRect get_background_image_bounds() const;

private:
    void set_default_flags();
    // Empties the cached source image and what it was made for.
    void drop_source_image();
    void feed_auto_color() const;
    layer_list_t& section_list(layer_section_t section);
    // The unmixed picture converted to the partial or the full form.
    static void convert_unmixed_image(std::shared_ptr<ZGeneralPixelMap>& unmixed, bool partial,
                                      const std::shared_ptr<ZGeneralPixelMap>& image,
                                      const ZGeneralPixelMap& image_srgb);
    // A w x h map of the format for a new source image (the spare one when
    // it fits; contents undefined).
    std::shared_ptr<ZGeneralPixelMap> new_source_map(int w, int h, zpixelformat_t format);
    // The pixel format of new source images.
    zpixelformat_t source_pixelformat(const std::shared_ptr<const ZGeneralPixelMap>& image) const;

    ZSize original_image_size;
    std::shared_ptr<ZGeneralPixelMap> alpha_mask;
    std::shared_ptr<ZGeneralPixelMap> unmixed_foreground;
    std::shared_ptr<ZGeneralPixelMap> unmixed_background;
    std::shared_ptr<ZGeneralPixelMap> alpha_mask_without_global_sliders;
    global_slider_map_t global_sliders;
    // The cached source image and what it was made for.
    std::shared_ptr<ZGeneralPixelMap> source_image;
    std::shared_ptr<const ZICC> source_icc;
    ZIntRect source_rect;
    bool source_skip_foreground = false;
    // The buffer of the last source image dropped while nobody held it.
    std::shared_ptr<ZGeneralPixelMap> spare_source_image;
    layer_list_t sections[k_no_sections];
    ZTransform2 original_to_canvas;
    slider_map_t sliders;
    std::unique_ptr<AutoColorBalance> auto_colour;

    bool is_enabled = false;
    bool make_background_transparent = false;
    bool unmixed_images_partial = true;
    bool newly_created = false;
    bool any_changes = false;
    bool use_unmixed_foreground = false;
    bool fg_sliders_disabled = false;
};
