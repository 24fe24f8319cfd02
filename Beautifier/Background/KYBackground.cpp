/*
 * Keeps the layer sections, masks, unmixed pictures and sliders of one model and composes them
 * into the picture that get_beautifier_source_image hands out. Edits to layers, the mask and
 * single sliders end in set_changed, which marks the model and drops the cached picture. The next
 * request then composes again: background layers, background sliders, foreground layers with their
 * own sliders, and at last the cache with the values it was made for. When composing leaves no
 * picture, the caller gets its photograph back. Overlays stay out of the cache and are drawn
 * separately by composite_overlays.
 */
#include "Beautifier/Background/KYBackground.h"

#include <algorithm>
#include <cstdint>

#include "Beautifier/Background/BGImageLayer.h"
#include "Beautifier/Background/BGLayerFactory.h"
#include "Beautifier/Background/BGOriginalImageLayer.h"
#include "Beautifier/FaceEditor/AutoColorBalance.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZQImageFuncs.h"
#include "ZLibrary/Image/ZRGBColour.h"

namespace {

// Shared by all models. Both function pointers start as null, so make_beautifier_source_image
// tests each one before it calls it.
KYBackground::SliderAdjustments g_adjustments;

// The position in the table is the slider_t value, so the order must follow the enumeration: entry
// 11, "BL", belongs to slider_blur_strength and entry 25, "AA", to slider_auto_a. The project
// stream uses these strings as keys, so changing one changes what is read back from stored
// projects.
const char* const k_slider_keys[KYBackground::no_sliders] = {
    "IB", "IC", "IE", "IF", "IK", "IH", "IL", "ID", "IS", "IT", "IN", "BL", "BS", "BY",
    "FB", "FC", "FE", "FF", "FK", "FH", "FL", "FD", "FS", "FT", "FN", "AA", "AB"};

const char* const k_global_slider_keys[KYBackground::no_global_sliders] = {"GB", "GE", "GS"};

// The enumeration has int as its base, so a cast can bring in any number. This test has to come
// before every use of a caller's section as an index into sections.
bool valid_section(KYBackground::layer_section_t s) { return s >= 0 && s < KYBackground::k_no_sections; }

const KYBackground::layer_list_t& empty_list()
{
    // A static object, because inq_layers returns a reference that must stay valid after the call
    // even when the section does not exist.
    static const KYBackground::layer_list_t none;
    return none;
}

// Pixels of one unmixed picture against the photograph in sRGB, sample by
// sample; T the sample type.
template <class T> bool make_partial(ZGeneralPixelMap& unmixed, const ZGeneralPixelMap& photo)
{
    // Only the three colour samples are compared. A pixel (10, 20, 30, 200) over a photograph
    // pixel (10, 20, 30, 255) counts as equal and becomes (0, 0, 0, 0), so its own alpha is not
    // kept. The result is false when every pixel was equal, which lets the caller drop the whole
    // picture.
    bool any_differs = false;
    for (int y = 0; y < unmixed.inq_height(); ++y) {
        T* u = unmixed.inq_row_as<T>(y);
        const T* p = photo.inq_row_as<T>(y);
        for (int x = 0; x < unmixed.inq_width(); ++x, u += 4, p += 4) {
            if (u[0] == p[0] && u[1] == p[1] && u[2] == p[2])
                u[0] = u[1] = u[2] = u[3] = 0;
            else
                any_differs = true;
        }
    }
    return any_differs;
}

// The way back from make_partial: a pixel with all four samples zero stands for "same as the
// photograph" and is filled from it with alpha full. Alpha has to be part of the test, since
// opaque black (0, 0, 0, 255) is real picture content and must stay.
template <class T> void make_full(ZGeneralPixelMap& unmixed, const ZGeneralPixelMap& photo, T full)
{
    for (int y = 0; y < unmixed.inq_height(); ++y) {
        T* u = unmixed.inq_row_as<T>(y);
        const T* p = photo.inq_row_as<T>(y);
        for (int x = 0; x < unmixed.inq_width(); ++x, u += 4, p += 4)
            if (u[0] == 0 && u[1] == 0 && u[2] == 0 && u[3] == 0) {
                u[0] = p[0];
                u[1] = p[1];
                u[2] = p[2];
                u[3] = full;
            }
    }
}

}  // namespace

void KYBackground::set_slider_adjustments(const SliderAdjustments& adjustments) { g_adjustments = adjustments; }

KYBackground::SliderAdjustments KYBackground::inq_slider_adjustments() { return g_adjustments; }

KYBackground::KYBackground()
{
    set_default_flags();
    init_layers();
}

// Defined here and not in the header because the unique_ptr member needs the complete
// AutoColorBalance to delete it, and the header only declares that class.
KYBackground::~KYBackground() = default;

void KYBackground::set_default_flags()
{
    is_enabled = false;
    make_background_transparent = false;
    unmixed_images_partial = true;
    newly_created = false;
    any_changes = false;
    use_unmixed_foreground = false;
    fg_sliders_disabled = false;
}

void KYBackground::init()
{
    set_default_flags();
    init_layers();
}

void KYBackground::init_layers()
{
    sections[section_background].push_back(std::make_shared<BGOriginalImageLayer>(
        this, original_image_size, BGOriginalImageLayer::part_background));
    sections[section_foreground].push_back(std::make_shared<BGOriginalImageLayer>(
        this, original_image_size, BGOriginalImageLayer::part_foreground));
}

// ---- Keys -------------------------------------------------------------------

const char* KYBackground::get_slider_key(slider_t slider)
{
    return slider >= 0 && slider < no_sliders ? k_slider_keys[slider] : nullptr;
}

const char* KYBackground::get_slider_key(background_global_slider_t slider)
{
    return slider >= 0 && slider < no_global_sliders ? k_global_slider_keys[slider] : nullptr;
}

// ---- Layers -----------------------------------------------------------------

KYBackground::layer_list_t& KYBackground::section_list(layer_section_t section) { return sections[section]; }

const KYBackground::layer_list_t& KYBackground::inq_layers(layer_section_t section) const
{
    return valid_section(section) ? sections[section] : empty_list();
}

std::shared_ptr<BGLayer> KYBackground::new_layer(BGLayer::type_t type)
{
    std::shared_ptr<BGLayer> layer = BGLayerFactory::make_bglayer(type, this);
    // The factory may return an empty pointer; then nothing was made and the model is not marked
    // as changed.
    if (layer)
        set_changed();
    return layer;
}

std::shared_ptr<BGLayer> KYBackground::add_new_layer(layer_section_t section, BGLayer::type_t type)
{
    if (!valid_section(section)) {
        VWarn("KYBackground::add_new_layer -- no section %d; no layer added\n", int(section));
        return nullptr;
    }
    // Reached only with a valid section, so a refused call neither makes a layer nor marks a
    // change.
    std::shared_ptr<BGLayer> layer = new_layer(type);
    if (layer)
        insert_layer(layer, section, -1);
    return layer;
}

void KYBackground::insert_layer(std::shared_ptr<BGLayer> layer, layer_section_t section, int index)
{
    if (!layer || !valid_section(section)) {
        VWarn("KYBackground::insert_layer -- no layer or no section %d; nothing inserted\n", int(section));
        return;
    }
    layer_list_t& list = section_list(section);
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    // With three layers, index 2 inserts before the last one, while 3 or -1 appends.
    if (index < 0 || std::size_t(index) >= list.size())
        list.push_back(std::move(layer));
    else
        list.insert(list.begin() + index, std::move(layer));
    set_changed();
}

void KYBackground::remove_layer(const std::shared_ptr<BGLayer>& layer, layer_section_t section)
{
    if (!layer || !valid_section(section))
        return;
    layer_list_t& list = section_list(section);
    // Compares pointers, not contents: an equal-looking clone of the layer is not found.
    const auto it = std::find(list.begin(), list.end(), layer);
    if (it == list.end())
        return;
    list.erase(it);
    set_changed();
}

// The index counts in the list after the removal: moving A to 2 in A, B, C first leaves B, C and
// then appends, giving B, C, A. The layer is taken by value so that it stays alive between the two
// steps, even if the list held the only other reference. A layer that was not in the section is
// still inserted.
void KYBackground::move_layer(std::shared_ptr<BGLayer> layer, layer_section_t section, int index)
{
    remove_layer(layer, section);
    insert_layer(std::move(layer), section, index);
}

bool KYBackground::find_if_layer_section_opaque(layer_section_t section, const ZRect& rect) const
{
    // A single opaque layer anywhere in the section is enough, whatever lies above or below it.
    for (const std::shared_ptr<BGLayer>& layer : inq_layers(section))
        if (layer->find_if_opaque(rect))
            return true;
    return false;
}

bool KYBackground::find_if_color_layer_added(layer_section_t section) const
{
    for (const std::shared_ptr<BGLayer>& layer : inq_layers(section))
        if (layer->inq_type() == BGLayer::type_flat_color || layer->inq_type() == BGLayer::type_gradient_color)
            return true;
    return false;
}

namespace {

bool unset_image_layer(const std::shared_ptr<BGLayer>& layer)
{
    // The type test must stay first, since the static_cast is valid only for a layer that really
    // is a BGImageLayer.
    return layer->inq_type() == BGLayer::type_image &&
           static_cast<const BGImageLayer&>(*layer).inq_image_path().inq_nchars() == 0;
}

}  // namespace

int KYBackground::find_unset_image_layer_index(layer_section_t section) const
{
    const layer_list_t& list = inq_layers(section);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (unset_image_layer(list[i]))
            return int(i);
    return -1;
}

void KYBackground::delete_unset_image_layers()
{
    // Collected over all three sections so that the cached source image is dropped at most once,
    // and kept when no layer goes.
    bool removed = false;
    for (layer_list_t& list : sections) {
        // remove_if keeps the order of the remaining layers, which is their drawing order. The
        // comparison with list.end() has to come before the erase, which invalidates the
        // iterators.
        const auto end = std::remove_if(list.begin(), list.end(), unset_image_layer);
        removed = removed || end != list.end();
        list.erase(end, list.end());
    }
    if (removed)
        set_changed();
}

void KYBackground::copy_background_edit_settings_from(const KYBackground& other)
{
    // Only the layers are taken over; sliders, masks, flags and unmixed pictures of this model
    // stay. Each new list is completed before it replaces the old one, so passing the model itself
    // merely swaps its layers for clones.
    for (int s = 0; s < k_no_sections; ++s) {
        layer_list_t copies;
        for (const std::shared_ptr<BGLayer>& layer : other.sections[s]) {
            std::shared_ptr<BGLayer> copy = layer->clone();
            copy->set_owner(this);
            copies.push_back(std::move(copy));
        }
        sections[s] = std::move(copies);
    }
    set_changed();
}

bool KYBackground::inq_any_overlays() const { return !sections[section_overlays].empty(); }

bool KYBackground::inq_any_fg_images() const
{
    for (const std::shared_ptr<BGLayer>& layer : sections[section_foreground])
        if (layer->inq_type() == BGLayer::type_image)
            return true;
    return false;
}

// ---- Mask and unmixed images --------------------------------------------------

void KYBackground::set_alpha_mask(std::shared_ptr<ZGeneralPixelMap> mask)
{
    // An empty pointer removes the mask but leaves original_image_size at its last value.
    alpha_mask = std::move(mask);
    if (alpha_mask)
        original_image_size = alpha_mask->inq_size();
    // The person's outline changes the source image.
    set_changed();
}

void KYBackground::update_after_alpha_mask_set_from_image_alpha()
{
    reset_unmixed_images();
    make_background_transparent = true;
    set_changed();
    is_enabled = true;
}

// The cached source image is dropped by way of reset_unmixed_images, which calls set_changed, so
// that call is needed here for more than the unmixed pictures.
void KYBackground::delete_alpha_mask()
{
    alpha_mask.reset();
    alpha_mask_without_global_sliders.reset();
    reset_unmixed_images();
}

void KYBackground::reset_unmixed_images()
{
    unmixed_foreground.reset();
    unmixed_background.reset();
    // Having no picture is a valid partial form: it means no difference from the photograph. With
    // the flag at true, a later request for the full form is carried out and builds both pictures
    // from the photograph.
    unmixed_images_partial = true;
    set_changed();
}

void KYBackground::convert_unmixed_image(std::shared_ptr<ZGeneralPixelMap>& unmixed, bool partial,
                                         const std::shared_ptr<ZGeneralPixelMap>& image,
                                         const ZGeneralPixelMap& image_srgb)
{
    // The pixel loops walk both maps in step with one sample type, so they may run only when
    // format and size agree and the format has four samples of 8 or 16 bits. An empty unmixed
    // gives false here.
    const bool same_form = unmixed && unmixed->inq_pixelformat() == image_srgb.inq_pixelformat() &&
                           unmixed->inq_size() == image_srgb.inq_size() &&
                           (image_srgb.inq_pixelformat() == zpf_bgra8 || image_srgb.inq_pixelformat() == zpf_bgra16);
    if (partial) {
        // The unmixed picture can be the photograph object itself. This must be settled before
        // make_partial, which writes zeros into the picture and would wipe the caller's
        // photograph.
        if (unmixed.get() == image.get()) {
            unmixed.reset();
            return;
        }
        if (!same_form)
            return;
        const bool differs = unmixed->inq_pixelformat() == zpf_bgra8
                                 ? make_partial<uint8_t>(*unmixed, image_srgb)
                                 : make_partial<uint16_t>(*unmixed, image_srgb);
        // From here on the empty pointer says that the whole picture equals the photograph; the
        // full form is rebuilt from that.
        if (!differs)
            unmixed.reset();
        return;
    }
    // In the full form an empty pointer is replaced by a whole opaque copy of the sRGB photograph.
    if (!unmixed) {
        unmixed = std::make_shared<ZGeneralPixelMap>(image_srgb);
        unmixed->set_opaque();
        return;
    }
    if (unmixed->inq_pixelformat() != zpf_bgra8 && unmixed->inq_pixelformat() != zpf_bgra16) {
        ZProgramErrorOutput::do_warn(ZUString("KYBackground::get_unmixed_image(): Unexpected image format"),
                                     "KYBackground", 1194);
        return;
    }
    // A picture of another size or depth than the photograph is left as it is.
    if (!same_form)
        return;
    if (unmixed->inq_pixelformat() == zpf_bgra8)
        make_full<uint8_t>(*unmixed, image_srgb, 255);
    else
        make_full<uint16_t>(*unmixed, image_srgb, 65535);
}

void KYBackground::update_unmixed_images(bool partial, std::shared_ptr<ZGeneralPixelMap> image,
                                         std::shared_ptr<const ZICC> icc)
{
    if (partial == unmixed_images_partial)
        return;
    if (!image || image->inq_is_empty()) {
        VWarn("KYBackground::update_unmixed_images -- no photograph; the unmixed images are left as they are\n");
        return;
    }
    // Set only after the photograph was checked, so a call that failed for lack of one can be
    // repeated and is not stopped by the comparison above.
    unmixed_images_partial = partial;
    // The conversion works on a copy, so the caller's photograph keeps its own profile. The
    // unmixed pictures are in sRGB, and samples can be compared for equality only in the same
    // colour space. The original pointer is still passed on for the identity test.
    ZGeneralPixelMap image_srgb(*image);
    ZColorConvertor::transform(image_srgb, icc, ZICC::get_srgb());
    convert_unmixed_image(unmixed_foreground, partial, image, image_srgb);
    convert_unmixed_image(unmixed_background, partial, image, image_srgb);
}

void KYBackground::copy_alpha(QImage& image, const ZIntRect& rect, bool invert, double opacity) const
{
    if (alpha_mask)
        ZQImageFuncs::copyAlpha(*alpha_mask, image, opacity, invert, rect);
}

void KYBackground::delete_alpha_mask_without_global_sliders_if_not_needed()
{
    // An entry stored with value 0 counts like a missing one; one non-zero slider is enough to
    // keep the map.
    for (const auto& kv : global_sliders)
        if (kv.second != 0)
            return;
    alpha_mask_without_global_sliders.reset();
}

// ---- Sliders ------------------------------------------------------------------

double KYBackground::inq_slider_value(slider_t slider) const
{
    // A slider without an entry reads as 0, and looking it up does not add one.
    const auto it = sliders.find(slider);
    return it != sliders.end() ? it->second : 0.0;
}

void KYBackground::feed_auto_color() const
{
    // Can run in a const method because the balance is held by pointer: the model's pointer stays
    // the same and only the object behind it is updated.
    if (auto_colour)
        auto_colour->update(inq_slider_value(slider_auto_a), inq_slider_value(slider_auto_b));
}

void KYBackground::set_slider_value(slider_t slider, double value)
{
    if (slider < 0 || slider >= no_sliders) {
        VWarn("KYBackground::set_slider_value -- no slider %d; not stored\n", int(slider));
        return;
    }
    // Stored without clamping, and a zero is stored too; the inq_any_... tests look at the value,
    // so such an entry does not count as a slider to apply.
    sliders[slider] = value;
    if (slider == slider_auto_a || slider == slider_auto_b)
        feed_auto_color();
    set_changed();
}

void KYBackground::set_slider_values(const slider_map_t& values)
{
    sliders = values;
    feed_auto_color();
}

int KYBackground::inq_global_slider_value(background_global_slider_t slider) const
{
    const auto it = global_sliders.find(slider);
    return it != global_sliders.end() ? it->second : 0;
}

void KYBackground::set_global_slider_value(background_global_slider_t slider, int value)
{
    global_sliders[slider] = value;
    set_changed();
}

bool KYBackground::inq_any_sliders_to_apply(slider_t first, slider_t last) const
{
    for (const auto& kv : sliders)
        if (kv.first >= first && kv.first <= last && kv.second != 0.0)
            return true;
    return false;
}

// Spans all sliders, 0 to 26. It does not look at fg_sliders_disabled, so a non-zero foreground
// slider counts here even while inq_any_fg_sliders_to_apply says false.
bool KYBackground::inq_any_sliders_to_apply() const { return inq_any_sliders_to_apply(slider_bg_first, slider_auto_b); }

bool KYBackground::inq_any_bg_sliders_to_apply() const
{
    return inq_any_sliders_to_apply(slider_bg_first, slider_blur_focus_position);
}

bool KYBackground::inq_any_fg_sliders_to_apply() const
{
    return !fg_sliders_disabled && inq_any_sliders_to_apply(slider_fg_first, slider_fg_last);
}

void KYBackground::update_auto_color_values() const { feed_auto_color(); }

void KYBackground::get_auto_color_ratios(double& red, double& green, double& blue) const
{
    // Without a balance the ratios are 1, which leaves colours unchanged when multiplied.
    if (!auto_colour) {
        red = green = blue = 1.0;
        return;
    }
    // Fed again before reading because clear_sliders empties the map without telling the balance.
    feed_auto_color();
    red = auto_colour->inq_value(0, 0);
    green = auto_colour->inq_value(1, 0);
    blue = auto_colour->inq_value(2, 0);
}

void KYBackground::set_auto_color_balance(std::unique_ptr<AutoColorBalance> balance)
{
    auto_colour = std::move(balance);
    // A new balance knows nothing of the sliders set before it arrived, so it gets them at once.
    // An empty pointer takes the balance away.
    feed_auto_color();
}

// ---- Changes and flags ----------------------------------------------------------

void KYBackground::set_changed()
{
    any_changes = true;
    drop_source_image();
}

void KYBackground::drop_source_image()
{
    // A dropped source image nobody else holds keeps its buffer for the
    // next one of its size.
    if (source_image && source_image.use_count() == 1)
        spare_source_image = std::move(source_image);
    // Matters when somebody else still holds the picture: it is then not kept as a spare, since
    // reusing its buffer would draw over a picture in use, and the model only gives up its own
    // reference.
    source_image.reset();
    source_icc.reset();
    source_rect = ZIntRect();
}

void KYBackground::set_make_background_transparent(bool transparent)
{
    make_background_transparent = transparent;
    set_changed();
}

void KYBackground::set_newly_created(bool created)
{
    // Passing false clears only this flag; any_changes stays as it was. The flag has no part in
    // composing, so the cached picture is kept.
    newly_created = created;
    if (created)
        any_changes = true;
}

// ---- Source image and bounds --------------------------------------------------------

zpixelformat_t KYBackground::source_pixelformat(const std::shared_ptr<const ZGeneralPixelMap>& image) const
{
    // The unmixed background decides first, so a 16-bit one gives a 16-bit source image even for
    // an 8-bit photograph.
    if (unmixed_background && unmixed_background->inq_pixelformat_rgba())
        return unmixed_background->inq_pixelformat();
    // Without an unmixed background, the depth of the photograph.
    const int bps = image ? image->inq_bytes_per_sample() : 1;
    // Only two bytes per sample select the deeper format; any other count, or no photograph at
    // all, falls back to one byte.
    return ZGeneralPixelMap::rgba_pixelformat(bps == 2 ? 2 : 1);
}

std::shared_ptr<ZGeneralPixelMap> KYBackground::new_source_map(int w, int h, zpixelformat_t format)
{
    // The spare is taken out of the member in any case. If it does not fit, it is freed on return
    // and does not linger with an old size. A reused map still holds old samples, so callers must
    // clear it, fill it or write every sample.
    std::shared_ptr<ZGeneralPixelMap> map = std::move(spare_source_image);
    spare_source_image.reset();
    if (map && map.use_count() == 1 && map->inq_width() == w && map->inq_height() == h &&
        map->inq_pixelformat() == format && map->inq_owns_data()) {
        map->set_flags(1);
        return map;
    }
    return std::make_shared<ZGeneralPixelMap>(w, h, format);
}

std::shared_ptr<const ZGeneralPixelMap> KYBackground::get_beautifier_source_image(
    std::shared_ptr<const ZGeneralPixelMap> image, std::shared_ptr<const ZICC> icc, const ZIntRect& rect,
    bool skip_foreground)
{
    // The photograph itself is not among the compared values, so the cache has to be dropped, as
    // set_changed does, when its pixels change.
    if (source_image && source_rect == rect && ZICC::inq_match(source_icc, icc) &&
        source_skip_foreground == skip_foreground)
        return source_image;
    if (alpha_mask) {
        if (use_unmixed_foreground)
            make_beautifier_source_from_unmixed_foreground(icc, rect);
        else
            make_beautifier_source_image(image, icc, rect, skip_foreground);
    }
    // The build may leave no picture, either because the rectangle was empty or because nothing
    // needs composing.
    if (source_image)
        return source_image;
    return image;
}

void KYBackground::make_beautifier_source_image(std::shared_ptr<const ZGeneralPixelMap> image,
                                                std::shared_ptr<const ZICC> icc, const ZIntRect& rect,
                                                bool skip_foreground)
{
    // Comes first for two reasons: the old buffer becomes the spare that new_source_map can reuse,
    // and the early returns below leave no outdated picture behind.
    drop_source_image();
    if (rect.inq_is_empty() || rect.inq_width() <= 0 || rect.inq_height() <= 0) {
        VWarn("KYBackground::make_beautifier_source_image -- an empty rectangle; no source image\n");
        return;
    }
    const ZRect canvas_rect(rect);
    layer_list_t visible;
    bool opaque_found = false;
    for (const std::shared_ptr<BGLayer>& layer : sections[section_background]) {
        if (layer->is_opacity_transparent())
            continue;
        // An opaque layer hides everything below it, so the layers gathered so far are discarded:
        // photograph, opaque colour, image becomes opaque colour, image. As the opaque layer
        // itself is then added, opaque_found also guarantees that visible is not empty, which
        // visible.front() relies on.
        if (layer->find_if_opaque(canvas_rect)) {
            opaque_found = true;
            visible.clear();
        }
        visible.push_back(layer);
    }
    // Returning from the test below leaves source_image empty, and the caller receives the
    // photograph without a copy. The rectangle must match exactly: for a 4000 x 3000 photograph,
    // (0, 0) with 4000 x 3000 qualifies, while a 4000 x 2000 part is composed.
    const ZSize whole = image ? image->inq_size() : original_image_size;
    if (visible.size() == 1 && visible[0]->inq_type() == BGLayer::type_original_image &&
        !inq_any_sliders_to_apply() && rect == ZIntRect(ZIntVector2(0, 0), whole.width, whole.height))
        return;

    const std::shared_ptr<ZGeneralPixelMap> made =
        new_source_map(rect.inq_width(), rect.inq_height(), source_pixelformat(image));
    // Opaque black under layers that may let it show; otherwise cleared, so
    // that an opaque layer never blends over undefined samples, unless the
    // first layer drawn writes every sample itself.
    if (!opaque_found)
        made->fill(ZRGBColour(0.0, 0.0, 0.0, 1.0));
    else if (!visible.front()->inq_writes_every_sample(*made, canvas_rect))
        made->clear();
    for (const std::shared_ptr<BGLayer>& layer : visible)
        layer->composite(made.get(), icc, canvas_rect);
    // Runs before any foreground layer is drawn, so the background sliders do not touch the
    // person.
    if (inq_any_bg_sliders_to_apply() && g_adjustments.apply_background)
        g_adjustments.apply_background(
            *this, made.get(), ZRect(ZVector2(0.0, 0.0), original_image_size.width, original_image_size.height),
            false);
    if (!skip_foreground) {
        const layer_list_t& fg = sections[section_foreground];
        if (!fg_sliders_disabled && inq_any_sliders_to_apply(slider_fg_first, slider_fg_last)) {
            if (!fg.empty()) {
                // The foreground is composed alone on a transparent map, so that its sliders
                // change only its own pixels and not the background already in made. Without a
                // hook the map is composited unadjusted.
                ZGeneralPixelMap temp(made->inq_width(), made->inq_height(), made->inq_pixelformat());
                temp.clear();
                for (const std::shared_ptr<BGLayer>& layer : fg)
                    layer->composite(&temp, icc, canvas_rect);
                if (g_adjustments.apply_foreground)
                    g_adjustments.apply_foreground(*this, &temp);
                made->composite(&temp, 1.0);
            }
        } else {
            // With nothing to adjust, the layers can be drawn straight onto the background and no
            // temporary map is needed.
            for (const std::shared_ptr<BGLayer>& layer : fg)
                layer->composite(made.get(), icc, canvas_rect);
        }
    }
    // Stored only when the picture is complete, together with the four values that
    // get_beautifier_source_image compares.
    source_image = made;
    source_icc = icc;
    source_rect = rect;
    source_skip_foreground = skip_foreground;
}

void KYBackground::make_beautifier_source_from_unmixed_foreground(std::shared_ptr<const ZICC> icc,
                                                                  const ZIntRect& rect)
{
    drop_source_image();
    if (rect.inq_is_empty() || rect.inq_width() <= 0 || rect.inq_height() <= 0 || !unmixed_foreground ||
        unmixed_foreground->inq_is_empty()) {
        VWarn("KYBackground::make_beautifier_source_from_unmixed_foreground -- an empty rectangle or no "
              "unmixed foreground; no source image\n");
        return;
    }
    const std::shared_ptr<ZGeneralPixelMap> made =
        new_source_map(rect.inq_width(), rect.inq_height(), source_pixelformat(unmixed_foreground));
    // What the picture does not reach stays transparent black.
    made->clear();
    const std::shared_ptr<const ZGeneralPixelMap> source =
        BGOriginalImageLayer::s_prepared_source(unmixed_foreground, icc, made->inq_pixelformat(), nullptr);
    // The product takes photograph coordinates to the canvas and then to the pixels of made, whose
    // area corresponds to rect.
    BGOriginalImageLayer::s_draw(made.get(), source,
                                 BGLayer::get_canvas_to_dest_image_transform(ZRect(rect), made->inq_width(),
                                                                             made->inq_height()) *
                                     original_to_canvas,
                                 false);
    source_image = made;
    source_icc = icc;
    source_rect = rect;
    // Stored as false whatever the request was, so a request with skip_foreground true does not
    // match the cache and builds the picture again.
    source_skip_foreground = false;
}

void KYBackground::composite_overlays(ZGeneralPixelMap* dest, ZIntRect rect, int,
                                      std::shared_ptr<const ZICC> icc) const
{
    if (!is_enabled || dest == nullptr)
        return;
    const ZRect canvas_rect(rect);
    for (const std::shared_ptr<BGLayer>& layer : sections[section_overlays])
        layer->composite(dest, icc, canvas_rect);
}

ZIntRect KYBackground::get_maximum_crop_bounds(int w, int h) const
{
    // Starts from a box twice the photograph's size around its centre: 4000 x 3000 gives the
    // corner (-2000, -1500) and the size 8000 x 6000. Image layers of any section can only enlarge
    // it.
    ZIntRect bounds(ZIntVector2(-w / 2, -h / 2), 2 * w, 2 * h);
    for (const layer_list_t& list : sections)
        for (const std::shared_ptr<BGLayer>& layer : list)
            if (layer->inq_type() == BGLayer::type_image)
                bounds.set_union(ZIntRect::roundoff(static_cast<const BGImageLayer&>(*layer).inq_canvas_bounds()));
    return bounds;
}

ZIntRect KYBackground::get_background_image_bounds() const
{
    // The exact bounds are united first and rounded once at the end, whereas
    // get_maximum_crop_bounds rounds each layer. Without an image layer the result is the rounded
    // default rectangle.
    ZRect bounds;
    for (const std::shared_ptr<BGLayer>& layer : sections[section_background])
        if (layer->inq_type() == BGLayer::type_image)
            bounds.set_union(static_cast<const BGImageLayer&>(*layer).inq_canvas_bounds());
    return ZIntRect::roundoff(bounds);
}
