/*
 * Runs the portrait retouching engine: it holds the picture, its pyramid, the masks and the
 * parameters, and renders requested areas from them. Setters don't render; they lower
 * render_level, the first pipeline stage that has to run again, and flag masks or areas as
 * changed. update_area bakes pending editor changes into level 0, splits the area into jobs and
 * bands, prepares shared state on the calling thread and then lets the bands run in parallel.
 * rendering_finished commits the parameters used, and later changes are measured against those.
 * Brushing, undo, mask rebuilding and mask smoothing feed the same flags.
 */
#include "Beautifier/Beautifier3.h"

#include "Beautifier/B3Config.h"
#include "Beautifier/Engine/B3BandRenderer.h"
#include "Beautifier/Engine/B3RenderCaches.h"
#include "Beautifier/Engine/B3RenderJobs.h"
#include "Beautifier/Engine/BeautifyThread.h"
#include "Beautifier/Engine/FastRelight.h"
#include "Beautifier/Engine/HairPaletteList.h"
#include "Beautifier/Engine/VignetteRenderer.h"
#include "Beautifier/HairComb/B3HairTexture.h"
#include "Beautifier/Makeup/B4ShadingModel.h"
#include "Beautifier/Makeup/MakeupFaceGroup.h"
#include "Beautifier/Makeup/ZcDataCache.h"
#include "Beautifier/MarkupData.h"
#include "Beautifier/ModelData/ZbData.h"
#include "Beautifier/ModelData/ZbDataCache.h"
#include "Beautifier/SkinHairFinderBase.h"
#include "Beautifier/Skin/B3SpotDetector.h"
#include "Beautifier/Skin/BrushController.h"
#include "Beautifier/Engine/B3ModeEditor.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZProgramErrorException.h"
#include "ZLibrary/Core/ZProgressTracker.h"
#include "ZLibrary/Core/ZProgressTrackerStepper.h"
#include "Beautifier/PixelOps/PixelOperationBase.h"
#include "ZLibrary/Geometry/ZWarpGeometry.h"
#include "ZLibrary/Core/ZCpu.h"
#include "ZLibrary/Core/ZFileSystem.h"
#include "ZLibrary/Core/ZLoadBalancer.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "ZLibrary/Image/ZTiffImageReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

// The constructor hands this to pixel_ops and init() hands it to the shading model, so it has to
// be set before an engine is created.
bool Beautifier3::s_fast_mode = false;
// Read by the constructor to decide whether a FastRelight exists; setting it later does not change
// an engine that is already built.
bool Beautifier3::s_fast_relight_mode = false;
// reset_mask calls this to get the finder for the skin and hair masks, so it must be set before
// masks are rebuilt. It may return null: the skin and hair masks then stay black.
std::function<std::unique_ptr<SkinHairFinderBase>(Beautifier3*)> Beautifier3::s_skin_hair_mask_creator;

namespace {

// A list value that can name nothing outside its list's folder.
bool safe_value(const QString& value)
{
    // Two dots in a row are refused anywhere, so "soft..1" fails just as "../x" does.
    return !value.isEmpty() && !value.contains('/') && !value.contains('\\') && !value.contains(QLatin1String(".."));
}

// The point of the segment from a to b nearest p (a for a segment of
// length 0).
ZVector2 closest_on_segment(const ZVector2& a, const ZVector2& b, const ZVector2& p)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // The negated test also catches a NaN length, so the division below has a positive divisor.
    if (!(len2 > 0.0))
        return a;
    // Clamping keeps the result on the segment. For a = (0, 0), b = (10, 0) and p = (13, 4) the
    // raw position is 1.3, which becomes 1 and gives b.
    const double s = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return ZVector2(a.x + s * dx, a.y + s * dy);
}

// The picture of a named, existing file; none for an empty name or a
// missing file. A file that cannot be read raises the reader's error.
template <class Reader> std::unique_ptr<ZGeneralPixelMap> read_if_present(const ZFileLocation& path)
{
    if (path.inq_filename().inq_nchars() == 0 || !ZFileSystem::inq_exists(path))
        return nullptr;
    Reader reader(path);
    return std::unique_ptr<ZGeneralPixelMap>(reader.read_image_general(0, 0));
}

}  // namespace

Beautifier3::Beautifier3(bool use_all_cores, bool enable_brushing)
    : brushing_enabled(enable_brushing), pixel_ops(s_fast_mode)
{
    if (enable_brushing)
        brush_controller = std::make_unique<BrushController>();
    if (use_all_cores)
        no_threads = std::max(1, ZCpu::inq_n_physical_cores());
    // With a single thread both the thread list and the balancers stay empty, and
    // update_area_multi_thread then renders on the calling thread.
    if (no_threads >= 2) {
        for (int i = 0; i < no_threads; ++i)
            threads.push_back(std::make_unique<BeautifyThread>());
        for (auto& balancer : balancers)
            balancer = std::make_unique<ZLoadBalancer>(no_threads, 64);
    }
    clear_params();
    sections.fill(true);
    // Every section starts switched on except the hair section without hair processing, and
    // section 5, the one that controls the hair comb.
    sections[4] = B3Config::inq_hair_processing_enabled();
    sections[5] = false;
    mode_editors[EDIT_HAIR_COMB] = std::make_unique<B3HairTexture>();
    // Indexed by edit mode, with borrowed pointers: the engine itself comes first and acts as an
    // editor, then the comb that mode_editors owns. Whoever replaces the comb must update both
    // containers.
    editor_table = {this, mode_editors[EDIT_HAIR_COMB].get()};
    for (int t = 0; t < no_masks; ++t)
        mask_colours[t] = 0u;  // transparent black
    if (s_fast_relight_mode)
        fast_relight = std::make_unique<FastRelight>();
    vignette_renderer = std::make_unique<VignetteRenderer>();
    render_caches = std::make_unique<B3RenderCaches>();
    reset(true);
}

Beautifier3::~Beautifier3()
{
    // The balancers and threads go first, before the masks, caches and editors that rendering
    // uses.
    balancers[0].reset();
    balancers[1].reset();
    threads.clear();
    free_masks(7);
    for (auto& m : warped_masks)
        m.reset();
    catch_light.reset();
    contact_lens.reset();
    clear_caches();
    // The table only borrows the editors, so it is emptied before their owner destroys them.
    editor_table.fill(nullptr);
    mode_editors.clear();
}

void Beautifier3::free_masks(int bits)
{
    for (int t = 0; t < no_masks; ++t) {
        // Bit t stands for mask t: 7 frees all three, and 5 frees masks 0 and 2. Masks that don't
        // exist are skipped, and their flags stay as they are.
        if (!(bits & (1 << t)) || !masks[std::size_t(t)])
            continue;
        // The brush holds a plain pointer to the mask it paints on. It has to be detached before
        // the mask is deleted, or its next stroke would write to freed memory.
        if (brush_controller && brush_controller->inq_mask() == masks[std::size_t(t)].get())
            brush_controller->set_mask(nullptr);
        masks[std::size_t(t)].reset();
        mask_loaded[std::size_t(t)] = false;
    }
}

void Beautifier3::reset_image_values()
{
    // Here -1 and empty statistics mean "not measured yet". prepare_for_render looks for
    // render_sharpness == -1 and measures again, so this must run whenever the pixels that were
    // measured have changed.
    eye_white = {};
    for (int i = 0; i < 3; ++i)
        image_values[i] = -1;
    image_value_pointer = nullptr;
    colour_match.clear_calculated();
    for (auto& lip : lip_white_point)
        std::fill(std::begin(lip), std::end(lip), -1);
    std::fill(std::begin(teeth_data), std::end(teeth_data), -1);
    render_sharpness = -1;
}

void Beautifier3::reset(bool all)
{
    // Without a marker no level 0 counts as the one the masks were made from, so the next
    // reset_mask rebuilds them even when it isn't forced.
    mask_source_marker = nullptr;
    reset_image_values();
    image_values[2] = -1;
    for (int i = 0; i < 2; ++i) {
        // Two equal axes span no area, which leaves the iris unusable until it is measured.
        irises[std::size_t(i)].set_axes(ZVector2(-1, -1), ZVector2(-1, -1));
        irises[std::size_t(i)].set_pupil_ratio(-1);
    }
    if (all) {
        image_values[3] = -1;
        image_values[4] = -1;
    }
    skin_paints[PAINT_FACE_SHAPE].set_name(B3ListParams::s_inq_default_value(LIST_FACE_SHAPE));
    skin_paints[PAINT_HIGHLIGHTER].set_name(B3ListParams::s_inq_highlighter_name());
    skin_paints[PAINT_DIMENSION].set_name(B3ListParams::s_inq_default_value(LIST_DIMENSION_STYLE));
    skin_paints[PAINT_GREASE].set_name(B3ListParams::s_inq_default_value(LIST_GREASE));
    // The names may have changed, so a paint that is already loaded must not be taken as current
    // by the next prepare_for_render.
    for (SkinPaint& paint : skin_paints)
        paint.set_reload(true);
}

void Beautifier3::clear_caches()
{
    scaled_catch_light.reset();
    for (auto& lens : scaled_contact_lens)
        lens.reset();
    skin_texture.clear_caches();
    shading_restart = true;
    // Without its caches the next render starts from the first stage.
    if (render_caches)
        render_caches->release();
    // With no row flags left, result_copy_runs finds a size mismatch and reports no rows, so
    // nothing stale can be copied back.
    result_copy_rows.clear();
    render_level = 0;
}

void Beautifier3::setup_cache(ZGeneralPixelMap*& slot, bool wanted, const ZGeneralPixelMap* like)
{
    // The slot owns its map through a raw pointer, so it is deleted and nulled here; a second call
    // with wanted false does nothing more.
    if (!wanted || !like) {
        delete slot;
        slot = nullptr;
        return;
    }
    if (slot)
        slot->quick_reformat(like->inq_width(), like->inq_height(), like->inq_pixelformat());
    else
        slot = new ZGeneralPixelMap(like->inq_width(), like->inq_height(), like->inq_pixelformat());
}

// --- Set-up ----------------------------------------------------------------

void Beautifier3::init(const ZFileLocation& data_folder)
{
    catch_light_location = data_folder;
    catch_light_location.append_directory(ZUString("CatchLights"));
    catch_light_location.set_filename(ZUString(""));
    contact_lens_location = data_folder;
    contact_lens_location.append_directory(ZUString("ContactLens"));
    contact_lens_location.set_filename(ZUString(""));
    ZFileLocation texture = data_folder;
    texture.append_directory(ZUString("SkinTextures"));
    texture.set_filename(B3SkinTexture::inq_default_skin_texture_filename());
    // The folder is taken from the full path and its file name is blanked, so
    // set_skin_texture_filename can later put any file name on the same folder.
    skin_texture_folder = texture;
    skin_texture_folder.set_filename(ZUString(""));
    skin_texture.set_skin_texture_path(texture);
    ZFileLocation hair = data_folder;
    hair.append_directory(ZUString("HairTextures"));
    HairPaletteList::s_hair_palette_list.load_if_needed(hair);
    ZFileLocation shading = data_folder;
    shading.append_directory(ZUString("data"));
    // load_models passes its shading data only to a model that exists, so init() has to come
    // before it. A second init() makes a fresh model without that data.
    shading_model = std::make_unique<B4ShadingModel>(shading, s_fast_mode);
    // No picture is known yet, so the table is loaded without a colour profile.
    // set_image_to_process loads it again with the picture's own.
    shading_model->load_zd_data(std::shared_ptr<const ZICC>());
}

void Beautifier3::load_models(const FaceInfo& info, const ZICC* icc)
{
    face_info = info;
    // A cache given to this engine takes precedence over the one shared by the whole process.
    ZbDataCache& cache = model_cache ? *model_cache : ZbDataCache::inq_global();
    const std::shared_ptr<ZbData> data = cache.load_zb(info);
    shape_model.load_shape_data1(*data);
    shape_model.load_meshdata(*data);
    // The order is fixed: s_face_area_map_of returns indices into this array. The pointers are
    // borrowed from the loaded data.
    area_maps = {{data->cheeks.get(), data->eyelids.get(), data->crowsfeet.get(), data->eyebags.get(),
                  data->around_eyebrows.get(), data->around_mouth.get()}};
    model_vector = &data->engine_vector;
    has_extra_areas = data->has_extra_areas;
    // The cache keeps the data alive; holding it here as well keeps the
    // borrowed maps valid should the cache be cleared.
    model_data = data;
    if (data->cheeks)
        shape_model.set_face_places_size(data->cheeks->inq_width(), data->cheeks->inq_height());
    // The last rendered values become -999, so ordinary values passed to the next set_params all
    // count as changed and the render starts at stage 0.
    clear_params();
    if (shape_model.inq_markup())
        shape_model.inq_markup()->set_points_visible(data->visible_points);
    const std::shared_ptr<const ZcData> shading = ZcDataCache::inq_global().load_zc(info, icc);
    if (shading_model)
        shading_model->set_data(shading);
    shading_restart = true;
    mirrored = info.inq_is_right_facing();
    // A face that isn't mirrored gets an empty map, so no map of an earlier model stays behind.
    set_mirrored(mirrored, mirrored ? data->mirror_map : ZShortVectorN());
}

void Beautifier3::set_makeup_dir(const ZFileLocation& folder, bool flag)
{
    makeup_folder = folder;
    if (makeup_set)
        makeup_set->setup(folder, flag);
    else
        makeup_set = std::make_unique<MakeupFaceGroup>(folder, flag);
    // The picture may have been set before the makeup folder; the new or changed makeup set then
    // needs the existing pyramid.
    if (source_mip)
        makeup_set->set_initial_image(source_mip.get());
}

void Beautifier3::set_mirrored(bool on, const ZShortVectorN& mirror_map)
{
    mirrored = on;
    if (shading_model)
        shading_model->set_mirrored(on, mirror_map);
}

void Beautifier3::set_auto_colour_ratios(double a, double b, double c)
{
    if (shading_model)
        shading_model->set_auto_colour_ratios(a, b, c);
}

int Beautifier3::inq_mean_brightness(int channel) const
{
    if (!shading_model)
        return 127;
    const double v = shading_model->inq_mean_brightness(channel);
    // Converting a value outside the int range, or a NaN, is undefined, hence the test and the
    // clamp. Without a usable measurement the answer is the middle level, 127.
    return std::isfinite(v) ? int(std::clamp(v, -2147483648.0, 2147483647.0)) : 127;
}

// --- Image and shape input ---------------------------------------------------

void Beautifier3::set_image_to_process(std::shared_ptr<const ZGeneralPixelMap> image,
                                       const std::shared_ptr<const ZICC>& new_profile)
{
    image_processed = false;
    profile = new_profile;
    // The shading model measured the face on the pyramid that goes now.
    if (shading_model)
        shading_model->end_processing();
    shading_restart = true;
    source_image = std::move(image);
    source_mip.reset();
    own_level0.reset();
    // The masks are kept in this case; only the picture, its pyramid and the measurements go. The
    // makeup set must be given null because the pyramid it borrowed has just been deleted.
    if (!source_image || source_image->inq_is_empty()) {
        // No picture: nothing to retouch until one comes.
        working_image.reset();
        if (makeup_set)
            makeup_set->set_initial_image(nullptr);
        reset_image_values();
        invalidate_update_image();
        return;
    }
    source_mip = std::make_unique<ZMipMap>(source_image, true, false);
    if (shading_model)
        shading_model->load_zd_data(new_profile);
    if (makeup_set)
        makeup_set->set_initial_image(source_mip.get());
    bool format_changed = false;
    if (working_image) {
        // Compared before the old working picture is dropped, since afterwards its format is lost.
        // The first picture has no predecessor and so never counts as a change.
        format_changed = working_image->inq_pixelformat() != source_image->inq_pixelformat();
        working_image.reset();
    }
    // This copy stays free of baked edits. enter_edit_mode and exit_edit_mode start from it again,
    // while level 0 of the pyramid may carry the editors' results.
    working_image = std::make_unique<ZGeneralPixelMap>(*source_image);
    if (brush_controller)
        brush_controller->set_wrt(source_image.get());
    shape_model.set_image_size(source_image->inq_width(), source_image->inq_height());
    // The combed hair was baked into the old picture. Marking the comb as changed makes the next
    // normal render bake it into the new one.
    if (sections[5])
        mode_editors[EDIT_HAIR_COMB]->set_has_changes(true);
    reset_image_values();
    if (format_changed) {
        // Masks survive a change of depth: they are converted in place so that mask and picture
        // keep the same bytes per sample, and flagged so that their warped copies are made again.
        const bool wide = source_image->inq_bytes_per_sample() == 2;
        for (int t = 0; t < no_masks; ++t) {
            ZGeneralPixelMap* mask = masks[std::size_t(t)].get();
            if (!mask)
                continue;
            if (wide)
                mask->convert_to_16bps();
            else
                mask->convert_to_8bps();
            mask_changed[std::size_t(t)] = true;
        }
        // The caches still have the old depth, so the next render must not reuse them.
        clear_caches();
    }
    invalidate_update_image();
}

void Beautifier3::invalidate_update_image()
{
    lower_render_level(0);
}

void Beautifier3::set_markup_shape(const ZVector& points, bool flag)
{
    shape_model.set_markup_shape(points, flag);
}

void Beautifier3::markup_shape_changed(bool flag)
{
    shape_model.markup_shape_changed(flag);
}

void Beautifier3::markup_changed(bool keep)
{
    // Moved markup changes the warp, so the pipeline starts over and the masks are warped again.
    // With keep set, only the feature flag is left as it was.
    lower_render_level(0);
    mask_changed.fill(true);
    if (!keep)
        markup_features_dirty = true;
    image_values[0] = -1;
    image_values[1] = -1;
}

int Beautifier3::s_orientation_class(double o, bool allow_profile)
{
    // NaN goes first because each of the later comparisons would be false for it and it would end
    // up as a side.
    if (std::isnan(o) || std::fabs(o) < 0.4)
        return 0;
    // The sign gives the side and 1.35 separates half from full profile: 0.5 gives 1, -1.4 gives
    // -2, or -1 when profiles are not allowed, and 0.39 gives 0.
    int k = o > 0 ? 1 : -1;
    if (std::fabs(o) >= 1.35)
        k *= 2;
    return allow_profile ? k : std::clamp(k, -1, 1);
}

int Beautifier3::calc_model_orientation(const ZVector2& a, const ZVector2& b, const ZVector2& c, const ZVector2& d,
                                        const ZVector2& e, bool allow_profile) const
{
    // p and q are the points nearest to c on the lines a-d and b-e. The position of c between
    // them, 0 at p and 1 at q, tells how far the face is turned.
    const ZVector2 p = closest_on_segment(a, d, c);
    const ZVector2 q = closest_on_segment(b, e, c);
    const double qx = q.x - p.x, qy = q.y - p.y;
    // 0 / 0 when p = q: NaN, class 0.
    const double t = ((c.x - p.x) * qx + (c.y - p.y) * qy) / (qx * qx + qy * qy);
    // Rescaled so that the middle is 0. With p = (0, 0), q = (10, 0) and c = (8, 0), t is 0.8 and
    // the result 0.6, class 1. With c at (12, 0) it is 1.4, which is class 2 when profiles are
    // allowed.
    return s_orientation_class((t - 0.5) * 2.0, allow_profile);
}

void Beautifier3::set_shape_from_markup()
{
    shape_model.set_shape_data(shape_model.inq_markup_shape(), true);
}

void Beautifier3::set_data_from_server()
{
    render_level = 0;
    server_data = true;
}

void Beautifier3::process_client_data()
{
    ZProgressTracker progress(0.9);
    // Not forced, so existing masks stay when they already belong to this picture. It has to come
    // first: both steps below read the skin or hair mask it may create.
    reset_mask(false, 3);
    progress.update_milestone_nothrow(1);
    reset_shading();
    shape_model.set_hair_mask(masks[MASK_HAIR].get());
    progress.update_milestone_nothrow(1);
}

void Beautifier3::update_hair_shape()
{
    shape_model.set_hair_mask(masks[MASK_HAIR].get());
}

void Beautifier3::initialise_hair_colour()
{
    const HairPaletteList& palette = HairPaletteList::s_hair_palette_list;
    if (!B3Config::inq_hair_processing_enabled() || palette.no_entries() <= 0)
        return;
    int best = -1;
    double smallest = 1e10;
    for (int i = 0; i < palette.no_entries(); ++i) {
        // The comparison is strict, so the earlier of two equally near swatches wins. If no
        // difference is below 1e10, best stays -1 and the target colour is left alone.
        const double d = B3PixelOps::inq_hair_color_difference(working_image.get(), masks[MASK_HAIR].get(),
                                                               palette.inq_swatches()[std::size_t(i)].get());
        if (d < smallest) {
            smallest = d;
            best = i;
        }
    }
    if (best >= 0)
        set_target_hair_color(best);
}

Iris& Beautifier3::update_iris(int index)
{
    // The caller may change the returned iris, so what was measured through it is dropped
    // beforehand.
    eye_white = {};
    if (scaled_contact_lens[0]) {
        delete_scaled_contact_lens_images();
        lower_render_level(4);
    }
    // Only the two measured irises can be reached: the mask turns index 2 into 0 and 3 into 1.
    // Entries 2 and 3 are the render irises, which prepare_for_render derives from these.
    return irises[std::size_t(index & 1)];
}

void Beautifier3::calc_eye_white_data(EyeWhitenData* out)
{
    if (!out || !source_mip)
        return;
    const ZGeneralPixelMap* level0 = source_mip->inq_pixmap(0);
    // The shape model's eye table as the pixel operations take it: per eye
    // two runs of five point indices, the upper lid first.
    std::array<std::array<std::array<int, 5>, 2>, 2> table;
    const int* runs[2][2];
    const int* const* eyes[2];
    for (int e = 0; e < 2; ++e) {
        for (int lid = 0; lid < 2; ++lid) {
            for (int k = 0; k < 5; ++k)
                table[std::size_t(e)][std::size_t(lid)][std::size_t(k)] = shape_model.inq_eye(e, lid, k);
            // These pointers lead into the local table, so the nested array is valid only for the
            // call below.
            runs[e][lid] = table[std::size_t(e)][std::size_t(lid)].data();
        }
        eyes[e] = runs[e];
    }
    // Falls back on the stored shape data while there is no current shape, as render_points()
    // does.
    const ZVector& points =
        shape_model.inq_current_shape().inq_size() > 0 ? shape_model.inq_current_shape() : shape_model.inq_shape_data();
    const ZIntRect all = level0->inq_irect();
    pixel_ops.calc_eye_data(level0, points, eyes, all, all, irises.data(), out);
}

// --- Parameters, sections and lists ----------------------------------------

void Beautifier3::lower_render_level(int level, int stage)
{
    // The level only ever goes down between renders: a request for 4 leaves a pending 2 alone,
    // while a request for 0 replaces it. A stage outside 0 .. no_stages - 1 flags nothing.
    render_level = std::min(render_level, level);
    if (stage >= 0 && stage < no_stages)
        stage_changed[std::size_t(stage)] = true;
}

void Beautifier3::clear_params()
{
    last_params.fill(-999.0);
    params.fill(0.0);
}

void Beautifier3::set_params(const double* values)
{
    if (!values)
        return;
    // The caller must supply no_params doubles, as no length is passed.
    std::copy(values, values + no_params, params.begin());
    mode_editors[EDIT_HAIR_COMB]->set_params(params.data(), sections[5]);
    update_dirty_level();
}

void Beautifier3::update_dirty_level()
{
    // Compared with the values of the last committed render, not with the previous set_params
    // call, so several changes between two renders add up.
    const auto differs = [this](int i) { return params[std::size_t(i)] != last_params[std::size_t(i)]; };
    const auto any = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (differs(i))
                return true;
        return false;
    };
    // The lens pictures are scaled by these two values, so they are thrown away here and made
    // again by prepare_for_render.
    if (differs(151) || differs(152))
        delete_scaled_contact_lens_images();
    // These values change the geometry: everything is computed again and the masks need a new
    // warp.
    if (any(0, 24)) {
        lower_render_level(0);
        mask_changed.fill(true);
    }
    if (any(25, 104))
        lower_render_level(3);
    if (differs(105))
        lower_render_level(2);
    for (int i = 106; i <= 196; ++i) {
        if (!differs(i))
            continue;
        // With fast relighting the three light values need only the last stage. If only 126
        // changed, the level is 5; if 130 changed as well, the loop goes on and ends at 4.
        if (i >= 125 && i <= 127 && fast_relight) {
            lower_render_level(5);
            continue;
        }
        // Index 155 always counts.
        lower_render_level(4);
        // No value in this range lowers the level below 4, so looking further would change
        // nothing.
        break;
    }
    if (any(197, 202))
        lower_render_level(2);
    if (any(203, 359))
        lower_render_level(5);
}

void Beautifier3::recalc_from_params()
{
    update_dirty_level();
    // A mask that exists but was never filled, as clear_masks leaves it, is rebuilt as well. For
    // the restore mask existence is enough.
    if (!masks[MASK_SKIN] || !mask_loaded[MASK_SKIN])
        reset_mask(true, 1);
    if (!masks[MASK_HAIR] || !mask_loaded[MASK_HAIR])
        reset_mask(true, 2);
    if (!masks[MASK_RESTORE])
        reset_mask(true, 4);
}

void Beautifier3::commit_render_state(int reached)
{
    // From here on changes are measured against what has just been rendered. Skipping this after a
    // full render would make the same stages run again each time.
    last_params = params;
    last_sections = sections;
    last_vignette_active = vignette_active;
    mask_update_area.set_null();
    mask_changed.fill(false);
    stage_changed.fill(false);
    // Clamped because the level serves as a stage number, so it has to lie in 0 .. no_stages - 1.
    reached_level = std::clamp(reached, 0, no_stages - 1);
    render_level = reached_level;
}

void Beautifier3::force_rerender()
{
    render_level = std::min(render_level, 4);
}

bool Beautifier3::inq_section_enabled(ParamSectionType section) const
{
    return section >= 0 && section < no_section_flags && sections[std::size_t(section)];
}

void Beautifier3::set_section_enabled(ParamSectionType section, bool enabled, bool force)
{
    if (section < 0 || section >= no_section_flags)
        return;
    // The two hair sections keep their state while hair processing is switched off, even when
    // forced.
    if ((section == 4 || section == 5) && !B3Config::inq_hair_processing_enabled())
        return;
    // force repeats the side effects below although the state stays the same.
    if (sections[std::size_t(section)] == enabled && !force)
        return;
    sections[std::size_t(section)] = enabled;
    switch (section) {
    case 0:
        lower_render_level(0);
        mask_changed.fill(true);
        break;
    case 1: case 2: case 3: case 4: case 6: case 7:
        lower_render_level(3);
        break;
    // The comb section only resets the switch state here; its pixels come in through the mode
    // editor's own change flag.
    case 5:
        section_switch_state = 0;
        break;
    case 8:
        lower_render_level(4);
        section_switch_state = 0;
        break;
    default:
        break;
    }
}

void Beautifier3::set_remove_red_eye(bool on)
{
    remove_red_eye = on;
    lower_render_level(4);
}

void Beautifier3::set_fix_glasses(bool on)
{
    fix_glasses = on;
    lower_render_level(0);
}

void Beautifier3::set_target_hair_color(int index)
{
    const HairPaletteList& palette = HairPaletteList::s_hair_palette_list;
    const int n = palette.no_entries();
    // An empty palette has to leave here, because std::clamp with an upper bound of -1 below the
    // lower bound of 0 is undefined.
    if (n <= 0)
        return;
    target_hair_colour = std::clamp(index, 0, n - 1);
    pixel_ops.set_target_hair_color(working_image.get(), masks[MASK_HAIR].get(),
                                    palette.inq_swatches()[std::size_t(target_hair_colour)].get());
    lower_render_level(4);
}

SkinPaint* Beautifier3::paint_of_list(B3ListParamType type)
{
    // Removing const is legitimate here, since this overload runs on an object that is not const.
    // Both versions thus share one table.
    return const_cast<SkinPaint*>(static_cast<const Beautifier3*>(this)->paint_of_list(type));
}

const SkinPaint* Beautifier3::paint_of_list(B3ListParamType type) const
{
    switch (type) {
    case LIST_FACE_SHAPE:
        return &skin_paints[PAINT_FACE_SHAPE];
    case LIST_DIMENSION_STYLE:
        return &skin_paints[PAINT_DIMENSION];
    case LIST_GREASE:
        return &skin_paints[PAINT_GREASE];
    default:
        return nullptr;
    }
}

QStringList Beautifier3::inq_list(B3ListParamType type) const
{
    if (!B3ListParams::s_inq_valid(type))
        return {};
    if (type == LIST_RECOLOUR_STYLE)
        return shading_model ? shading_model->inq_recolour_styles() : QStringList();
    // A negative group means the list does not belong to the makeup set, and the search goes on
    // below. inq_list_value tests in the same order, which has to stay aligned.
    const int group = B3ListParams::s_inq_makeup_group(type);
    if (group >= 0)
        return makeup_set ? makeup_set->inq_textures(group) : QStringList();
    if (type == LIST_UPPER_EYESHADOW_MASK || type == LIST_LOWER_EYESHADOW_MASK)
        return makeup_set ? makeup_set->inq_eyeshadow_masks(type == LIST_UPPER_EYESHADOW_MASK) : QStringList();
    return B3ListParams::s_inq_fixed_list(type);
}

QString Beautifier3::inq_list_value(B3ListParamType type) const
{
    if (!B3ListParams::s_inq_valid(type))
        return {};
    if (type == LIST_RECOLOUR_STYLE)
        return shading_model ? shading_model->inq_cur_recolour_style() : QString();
    const int group = B3ListParams::s_inq_makeup_group(type);
    if (group >= 0)
        return makeup_set ? makeup_set->inq_cur_texture(group) : QString();
    if (type == LIST_UPPER_EYESHADOW_MASK || type == LIST_LOWER_EYESHADOW_MASK)
        return makeup_set ? makeup_set->inq_cur_eyeshadow_mask(type == LIST_UPPER_EYESHADOW_MASK) : QString();
    const SkinPaint* paint = paint_of_list(type);
    return paint ? paint->inq_name() : QString();
}

void Beautifier3::set_list_value(B3ListParamType type, const QString& value)
{
    // Values come from stored presets and projects too: only a listed one
    // is passed on, so no list names a file of its own choosing.
    if (!B3ListParams::s_inq_valid(type) || !safe_value(value) ||
        !inq_list(type).contains(value, Qt::CaseSensitive))
        return;
    if (type == LIST_RECOLOUR_STYLE) {
        // The pointer needs no test: without a shading model inq_list returned an empty list and
        // the value was refused above. The same holds for makeup_set below.
        shading_model->set_recolour_style(value);
        lower_render_level(4);
        return;
    }
    const int group = B3ListParams::s_inq_makeup_group(type);
    if (group >= 0) {
        makeup_set->set_texture(group, value);
        lower_render_level(5);
        return;
    }
    if (type == LIST_UPPER_EYESHADOW_MASK || type == LIST_LOWER_EYESHADOW_MASK) {
        makeup_set->set_eyeshadow_mask(type == LIST_UPPER_EYESHADOW_MASK, value);
        lower_render_level(5);
        return;
    }
    SkinPaint* paint = paint_of_list(type);
    paint->set_name(value);
    // Setting the name alone does not load anything; this flag makes the next prepare_for_render
    // fetch the new paint.
    paint->set_reload(true);
    lower_render_level(4);
}

void Beautifier3::set_catch_light_path(const ZFileLocation& path)
{
    catch_light_location = path;
    // The old picture and its scaled copy go before the file is read, so a reader error leaves no
    // catch light, not the previous one under a new path.
    catch_light.reset();
    scaled_catch_light.reset();
    catch_light = read_if_present<ZJpgImageReader>(path);
    lower_render_level(4);
}

void Beautifier3::set_contact_lens_path(const ZFileLocation& path)
{
    contact_lens_location = path;
    contact_lens.reset();
    // The scaled copies were made from the lens that is going away, and prepare_for_render makes
    // new ones only when they are missing.
    delete_scaled_contact_lens_images();
    contact_lens = read_if_present<ZTiffImageReader>(path);
    lower_render_level(4);
}

void Beautifier3::delete_scaled_contact_lens_images()
{
    for (auto& lens : scaled_contact_lens)
        lens.reset();
}

void Beautifier3::set_skin_texture_default()
{
    set_skin_texture_filename(B3SkinTexture::inq_default_skin_texture_filename());
}

bool Beautifier3::set_skin_texture_filename(const ZUString& name)
{
    const QString q = QString::fromWCharArray(static_cast<const wchar_t*>(name));
    if (!safe_value(q))
        return false;
    ZFileLocation location = skin_texture_folder;
    location.set_filename(name);
    // A missing folder or file returns false before anything is changed, so the current texture
    // stays in use.
    if (skin_texture_folder.inq_is_empty() || !ZFileSystem::inq_exists(location))
        return false;
    skin_texture.set_skin_texture_path(location);
    lower_render_level(3);
    return true;
}

// --- Masks ----------------------------------------------------------------------

ZGeneralPixelMap* Beautifier3::inq_mask(MaskType type) const
{
    return valid_mask(type) ? masks[std::size_t(type)].get() : nullptr;
}

void Beautifier3::clear_masks()
{
    free_masks(7);
    if (!source_image || source_image->inq_is_empty())
        return;
    const zpixelformat_t format = ZGeneralPixelMap::y_pixelformat(source_image->inq_bytes_per_sample() == 2 ? 2 : 1);
    // Only the skin and hair masks get a black replacement. The restore mask stays absent until
    // reset_mask is called with bit 4.
    for (int t : {MASK_SKIN, MASK_HAIR}) {
        auto mask = std::make_unique<ZGeneralPixelMap>(source_image->inq_width(), source_image->inq_height(), format);
        mask->clear();
        masks[std::size_t(t)] = std::move(mask);
        mask_changed[std::size_t(t)] = true;
        // Left as not loaded, so recalc_from_params will have them filled.
        mask_loaded[std::size_t(t)] = false;
        mask_empty[std::size_t(t)] = true;
    }
}

void Beautifier3::invalidate_masks()
{
    mask_changed.fill(true);
}

void Beautifier3::set_mask_loaded(MaskType type, bool loaded)
{
    if (!valid_mask(type))
        return;
    mask_loaded[std::size_t(type)] = loaded;
    const ZGeneralPixelMap* mask = masks[std::size_t(type)].get();
    // A mask that does not exist counts as empty. The scan looks at bytes, so it works for both
    // depths, and it ends at the first byte that isn't zero.
    bool black = true;
    if (mask)
        for (int y = 0; y < mask->inq_height() && black; ++y) {
            const unsigned char* row = mask->inq_row(y);
            for (int i = 0; i < mask->inq_row_bytes(); ++i)
                if (row[i] != 0) {
                    black = false;
                    break;
                }
        }
    mask_empty[std::size_t(type)] = black;
}

unsigned int Beautifier3::inq_mask_colour(MaskType type) const
{
    const auto it = mask_colours.find(type);
    return it == mask_colours.end() ? 0u : it->second;
}

B3ModeEditor* Beautifier3::inq_mode_editor(EditMode mode) const
{
    const auto it = mode_editors.find(mode);
    return it == mode_editors.end() ? nullptr : it->second.get();
}

// --- Masks: rebuilding, display updates, spots -------------------------------

namespace {

bool finite(const ZVector2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

bool Beautifier3::inq_is_mask_empty(MaskType type) const
{
    const ZGeneralPixelMap* mask = inq_mask(type);
    // Looks at the pixels and not at the mask_empty flag, so the answer also holds in the middle
    // of brushing, before the flag is updated.
    return !mask || mask->inq_is_black();
}

void Beautifier3::set_mask_color(MaskType type, unsigned int rgba)
{
    if (valid_mask(type))
        mask_colours[type] = rgba;
}

void Beautifier3::set_masks_loaded()
{
    // Declares the present masks to belong to the current level 0, so that an unforced reset_mask
    // leaves loaded masks alone.
    mask_source_marker = source_mip ? static_cast<const void*>(source_mip->inq_pixmap(0)) : nullptr;
}

ZVector2 Beautifier3::to_photograph(const ZVector2& display) const
{
    const ZIntVector2 offset = shape_model.inq_special_copy_offset();
    // This is the inverse of to_display: the two point lists change places, the copied rectangle
    // is moved by the offset, and the offset itself is negated.
    const ZIntRect rect = shape_model.inq_special_copy_rect().get_translated(offset);
    return ZWarpGeometry::warp_point(display, shape_model.inq_dest_warp_points(), shape_model.inq_source_warp_points(),
                                     shape_model.inq_warp_triangles(), ZIntVector2(-offset.x, -offset.y), rect);
}

ZIntRect Beautifier3::to_display(const ZIntRect& photograph) const
{
    // A null rectangle has no corners to warp and stays null, which callers treat as nothing to
    // redraw.
    if (photograph.inq_is_null())
        return photograph;
    return ZWarpGeometry::warp_rect(photograph, shape_model.inq_source_warp_points(), shape_model.inq_dest_warp_points(),
                                    shape_model.inq_warp_triangles(), shape_model.inq_special_copy_offset(),
                                    shape_model.inq_special_copy_rect());
}

void Beautifier3::reset_mask(bool force, int bits)
{
    if (!source_mip)
        return;
    ZGeneralPixelMap* level0 = source_mip->inq_pixmap_non_const(0);
    if (!level0 || level0->inq_is_empty())
        return;
    // The address of level 0 stands for the picture. Masks made from the same level 0 are kept
    // unless the rebuild is forced.
    if (level0 != mask_source_marker || force) {
        ZProgressTracker progress(0.8);
        // The undo copies have to be taken before free_masks deletes the pixels they are copied
        // from.
        if (brush_controller)
            for (int t = 0; t < no_masks; ++t)
                if ((bits & (1 << t)) && masks[std::size_t(t)])
                    brush_controller->save_whole_mask_for_undo(masks[std::size_t(t)].get());
        free_masks(bits);
        std::unique_ptr<SkinHairFinderBase> finder;
        try {
            finder = s_skin_hair_mask_creator(this);
        } catch (const HLXVisionLib::VException& e) {
            // Callers thus see the library's own exception type. The requested masks are already
            // gone at this point.
            throw ZProgramErrorException(ZUString(e.what()));
        }
        const int w = level0->inq_width(), h = level0->inq_height();
        // The mask's depth follows the picture: an 8-bit BGRA picture gets an 8-bit mask, any
        // other format a 16-bit one.
        const zpixelformat_t format = level0->inq_pixelformat() == zpf_bgra8 ? zpf_y8 : zpf_y16;
        // Creates a black mask in the freed slot, marks it as changed and loaded, and returns a
        // borrowed pointer to be filled.
        auto new_mask = [&](MaskType t) {
            masks[std::size_t(t)] = std::make_unique<ZGeneralPixelMap>(w, h, format);
            masks[std::size_t(t)]->clear();
            mask_changed[std::size_t(t)] = true;
            mask_loaded[std::size_t(t)] = true;
            return masks[std::size_t(t)].get();
        };
        if (bits & 1) {
            ZGeneralPixelMap* skin = new_mask(MASK_SKIN);
            if (finder)
                finder->get_skin_mask(skin);
            mask_empty[MASK_SKIN] = skin->inq_is_black();
            current_mask_type = MASK_SKIN;
            if (brush_controller)
                brush_controller->set_mask(skin);
            // A threshold other than -1 means spot detection is in use. The new mask has no spots
            // cut out yet, so they are detected again with the same threshold.
            if (spot_threshold != -1)
                detect_spots(spot_threshold);
        }
        if ((bits & 2) && B3Config::inq_hair_processing_enabled()) {
            progress.update_milestone_nothrow(0.9);
            ZGeneralPixelMap* hair = new_mask(MASK_HAIR);
            // Hair is looked for only when a face is visible. Otherwise the mask stays black and
            // the first palette entry becomes the target.
            if (face_visible && finder) {
                finder->get_hair_mask(hair);
                mask_empty[MASK_HAIR] = false;
                // Compares the picture's hair with the swatches through this mask, so it can run
                // only once the mask is filled.
                initialise_hair_colour();
            } else {
                mask_empty[MASK_HAIR] = true;
                set_target_hair_color(0);
            }
            current_mask_type = MASK_HAIR;
            if (brush_controller)
                brush_controller->set_mask(hair);
        }
        if (bits & 4) {
            ZGeneralPixelMap* restore = new_mask(MASK_RESTORE);
            // All bits set is the full mask value in 8 and in 16 bits alike, so one memset serves
            // both depths.
            for (int y = 0; y < h; ++y)
                std::memset(restore->inq_row(y), 0xff, std::size_t(restore->inq_row_bytes()));
            mask_empty[MASK_RESTORE] = false;
        }
        progress.update_milestone_nothrow(1);
        lower_render_level(1);
        // Set last, so an exception above does not mark this level 0 as having its masks.
        mask_source_marker = level0;
    }
    brushed = false;
}

void Beautifier3::reset_shading()
{
    // With no skin marked there is nothing to measure, so the shading model keeps what it has.
    if (inq_is_mask_empty(MASK_SKIN))
        return;
    shading_restart = true;
    lower_render_level(1);
}

void Beautifier3::mask_editing_finished(MaskType type)
{
    if (!valid_mask(type))
        return;
    ZGeneralPixelMap* mask = masks[std::size_t(type)].get();
    if (mask) {
        mask_empty[std::size_t(type)] = mask->inq_is_black();
        // A skin mask that still marks something restarts the shading and the whole pipeline. One
        // that has become empty only updates its flag here.
        if (type == MASK_SKIN && !mask_empty[MASK_SKIN]) {
            reset_shading();
            lower_render_level(0);
            return;
        }
    } else {
        mask_empty[std::size_t(type)] = true;
    }
    if (type == MASK_HAIR && mask && !mask_empty[MASK_HAIR]) {
        shape_model.set_hair_mask(mask);
        lower_render_level(0);
    }
}

void Beautifier3::set_display_to_upate_mask(MaskType type, ZIntRect& area)
{
    if (area.inq_is_null() || !valid_mask(type))
        return;
    B3ModeEditor* comb = inq_mode_editor(EDIT_HAIR_COMB);
    // In comb mode a changed hair mask is the editor's selection, so the editor is told directly.
    // In every other case the area is collected and becomes the source rectangle of the next
    // update_area.
    if (type == MASK_HAIR && edit_mode == EDIT_HAIR_COMB && comb)
        comb->selection_changed(area, masks[MASK_HAIR].get());
    else
        mask_update_area.set_union(area);
    mask_changed[std::size_t(type)] = true;
    full_render_request = true;
}

void Beautifier3::invalidate_cur_mask()
{
    const MaskType type = MaskType(current_mask_type);
    if (!masks[std::size_t(type)])
        return;
    ZIntRect area = to_display(masks[std::size_t(type)]->inq_irect());
    set_display_to_upate_mask(type, area);
}

bool Beautifier3::show_mask(MaskType type)
{
    if (!valid_mask(type))
        return false;
    // The type is turned into its bit, so only the missing mask is built.
    if (!masks[std::size_t(type)])
        reset_mask(false, 1 << type);
    if (!masks[std::size_t(type)])
        return false;
    // False here means that nothing changed on screen, just as it does when no mask could be made.
    if (mask_shown && current_mask_type == type)
        return false;
    if (brush_controller) {
        // The brush may still hold the saved state of another mask; it is dropped before the brush
        // is set up for this one.
        brush_controller->reset_original_mask();
        brush_controller->init_brush(masks[std::size_t(type)].get(), shape_model.inq_one_cm_in_pixels());
    }
    mask_shown = true;
    current_mask_type = type;
    full_render_request = true;
    return true;
}

bool Beautifier3::hide_mask()
{
    if (!mask_shown)
        return false;
    ZGeneralPixelMap* mask = masks[std::size_t(current_mask_type)].get();
    if (brush_controller && mask) {
        ZIntRect full = mask->inq_irect();
        // Takes a hover preview out of the mask, which would otherwise remain in it as if it had
        // been painted.
        brush_controller->remove_last_brush_stroke(mask, full);
        ZIntRect area = to_display(full);
        set_display_to_upate_mask(MaskType(current_mask_type), area);
    }
    mask_shown = false;
    full_render_request = true;
    return true;
}

void Beautifier3::detect_spots(int threshold)
{
    ZGeneralPixelMap* skin = masks[MASK_SKIN].get();
    if (!skin)
        return;
    if (brush_controller)
        brush_controller->save_whole_mask_for_undo(skin);
    current_mask_type = MASK_SKIN;
    if (!spot_detector)
        spot_detector = std::make_unique<B3SpotDetector>();
    // Raising the threshold or switching detection off first puts back the spots found earlier;
    // lowering it adds to them. Going from 30 to 50 undetects and then detects, while 50 to 30
    // only detects.
    if (spot_threshold >= 0 && (threshold < 0 || spot_threshold < threshold))
        spot_detector->undetect_spots(skin);
    if (threshold >= 0 && source_mip)
        spot_detector->detect_spots(skin, source_mip.get(), shape_model.inq_one_cm_in_pixels(), threshold);
    lower_render_level(1);
    mask_changed[MASK_SKIN] = true;
    full_render_request = true;
    spot_threshold = threshold;
}

// --- Brushing and undo --------------------------------------------------------

bool Beautifier3::start_brushing(MaskType type, const ZVector2& pos, double radius, double softness, double opacity,
                                 double value, bool graph_cut, double smartness)
{
    ZGeneralPixelMap* mask = inq_mask(type);
    if (!mask || !brush_controller || !finite(pos) || !std::isfinite(radius) || !std::isfinite(softness) ||
        !std::isfinite(opacity) || !std::isfinite(value) || !std::isfinite(smartness))
        return false;
    // The mouse position is in the reshaped display, but the mask belongs to the original
    // photograph, so it goes back through the warp.
    const ZVector2 p = to_photograph(pos);
    // The brush keeps the mask's state from before the stroke. When the stroke goes to another
    // mask, that state belongs to the wrong pixels.
    if (type != current_mask_type)
        brush_controller->reset_original_mask();
    ZIntRect changed;
    brush_controller->start_brushing(mask, p, radius, softness, opacity, value, changed, !tool_flag, graph_cut,
                                     smartness, true);
    current_mask_type = type;
    // Nothing was painted, for instance with the brush beside the picture, so no redraw is asked
    // for; the mask type has been switched all the same.
    if (changed.inq_is_empty())
        return false;
    ZIntRect area = to_display(changed);
    set_display_to_upate_mask(type, area);
    return true;
}

bool Beautifier3::drag_mouse(const ZVector2& pos, double opacity, bool graph_cut, ZIntRect& changed, double smartness)
{
    // Cleared before any test, so that a refused call hands back an empty area and not the
    // caller's old one.
    changed.set_null();
    if (!brush_controller || !finite(pos) || !std::isfinite(opacity) || !std::isfinite(smartness))
        return false;
    const ZVector2 p = to_photograph(pos);
    brush_controller->drag_mouse(p, opacity, changed, !tool_flag, graph_cut, smartness);
    bool result = false;
    if (!changed.inq_is_empty()) {
        // Handed back in display coordinates, ready for the caller to redraw.
        changed = to_display(changed);
        set_display_to_upate_mask(MaskType(current_mask_type), changed);
        result = true;
    }
    // With the mask overlay hidden the user sees the retouched picture, so the stroke has to reach
    // the pipeline at once.
    if (!mask_shown)
        apply_brush_strokes();
    return result;
}

void Beautifier3::apply_brush_strokes()
{
    if (!brush_controller)
        return;
    ZIntRect area;
    // Fetches the area collected since the last call and empties it, so each stroke area is
    // applied once.
    brush_controller->inq_total_area_changed_and_reset(area);
    if (area.inq_is_null())
        return;
    full_render_request = true;
    // Widens the area by 0.4 cm on the face, rounded up: at 33 pixels per cm that is 13.2, so 14
    // pixels.
    area.add_border(int(std::ceil(shape_model.inq_one_cm_in_pixels() * 0.8 * 0.5)));
    B3ModeEditor* comb = inq_mode_editor(EDIT_HAIR_COMB);
    if (edit_mode == EDIT_HAIR_COMB && comb) {
        comb->force_update();
        if (current_mask_type == MASK_HAIR)
            comb->selection_changed(area, masks[MASK_HAIR].get());
    } else {
        lower_render_level(1);
        // The pipeline's update area is kept in display coordinates, unlike the brush's own area.
        mask_update_area.set_union(to_display(area));
    }
}

bool Beautifier3::hover_mouse(MaskType type, const ZVector2& pos, double radius, double softness, double opacity,
                              double value, ZIntRect& changed, bool graph_cut, double smartness)
{
    ZGeneralPixelMap* mask = inq_mask(type);
    if (!mask || !brush_controller || !finite(pos) || !std::isfinite(radius) || !std::isfinite(softness) ||
        !std::isfinite(opacity) || !std::isfinite(value) || !std::isfinite(smartness))
        return false;
    const ZVector2 p = to_photograph(pos);
    brush_controller->hover_mouse(mask, p, radius, softness, opacity, value, changed, !tool_flag, graph_cut, smartness);
    if (changed.inq_is_empty())
        return false;
    // The caller gets the area in display coordinates, and only when the preview changed
    // something.
    changed = to_display(changed);
    set_display_to_upate_mask(MaskType(current_mask_type), changed);
    return true;
}

bool Beautifier3::hover_leave(MaskType type, ZIntRect& changed)
{
    ZGeneralPixelMap* mask = inq_mask(type);
    if (!mask || !brush_controller)
        return false;
    // Removes the preview that hover_mouse painted into the mask; the area it covered is then
    // shown again without it.
    brush_controller->remove_last_brush_stroke(mask, changed);
    if (changed.inq_is_empty())
        return false;
    changed = to_display(changed);
    set_display_to_upate_mask(MaskType(current_mask_type), changed);
    return true;
}

void Beautifier3::finish_brushing()
{
    if (brush_controller)
        brush_controller->finish_brushing();
    brushed = true;
    // The target colour follows the newly painted hair only while parameter 81 is 0; otherwise it
    // is left alone.
    if (current_mask_type == MASK_HAIR && params[81] == 0)
        initialise_hair_colour();
    // The colour match was calculated from the old skin area and has to be measured again.
    if (current_mask_type == MASK_SKIN)
        colour_match.clear_calculated();
}

void Beautifier3::mask_tool_changed(MaskType type)
{
    ZGeneralPixelMap* mask = masks[std::size_t(current_mask_type)].get();
    if (brush_controller && mask) {
        ZIntRect full = mask->inq_irect();
        brush_controller->remove_last_brush_stroke(mask, full);
    }
    if (brush_controller && type != current_mask_type)
        brush_controller->reset_original_mask();
}

void Beautifier3::clear_mask_cache()
{
    if (brush_controller)
        brush_controller->clear_cache();
}

void Beautifier3::get_undo_data(ZGeneralPixelMap** saved, ZIntRect* area, MaskType* type)
{
    // The outputs are cleared first, so a caller without a brush controller receives null and an
    // empty area.
    if (saved)
        *saved = nullptr;
    if (area)
        area->set_null();
    if (brush_controller && saved && area)
        brush_controller->get_undo_data(saved, area);
    if (type)
        *type = MaskType(current_mask_type);
}

void Beautifier3::perform_undo(ZGeneralPixelMap* saved, ZIntRect& area, MaskType type)
{
    ZGeneralPixelMap* mask = inq_mask(type);
    if (!saved || !mask || area.inq_is_null())
        return;
    BrushController::perform_undo(saved, mask, area);
    // The brush paints from the mask's state before a stroke: after the swap
    // that state is stale, and the next stroke or preview would bring the
    // undone pixels back.
    if (brush_controller)
        brush_controller->reset_original_mask();
    // The undo area is in mask coordinates, and the display needs the warped one.
    ZIntRect shown = to_display(area);
    set_display_to_upate_mask(type, shown);
    B3ModeEditor* comb = inq_mode_editor(EDIT_HAIR_COMB);
    if (edit_mode == EDIT_HAIR_COMB && comb)
        comb->force_update();
    else
        lower_render_level(1);
    full_render_request = true;
}

// --- Edit modes ------------------------------------------------------------------

BaseB3ModeEditor* Beautifier3::inq_editor(EditMode mode) const
{
    // Compared as int, so a negative or too large mode gives null instead of reading outside the
    // table.
    return int(mode) >= 0 && int(mode) < int(editor_table.size()) ? editor_table[std::size_t(mode)] : nullptr;
}

std::unique_ptr<B3ModeEditor> Beautifier3::replace_mode_editor(EditMode mode, std::unique_ptr<B3ModeEditor> editor)
{
    if (mode != EDIT_HAIR_COMB || !editor || edit_mode != EDIT_NORMAL) {
        VWarn("Beautifier3::replace_mode_editor -- only the hair-comb editor, by another, in the normal mode\n");
        // A refused editor goes back to its caller, who can tell refusal from success by getting
        // the same pointer.
        return editor;
    }
    std::unique_ptr<B3ModeEditor> old = std::move(mode_editors[mode]);
    mode_editors[mode] = std::move(editor);
    // The table only borrows its pointer, so it must follow the exchange at once; the old editor
    // now belongs to the caller.
    editor_table[std::size_t(mode)] = mode_editors[mode].get();
    return old;
}

ZGeneralPixelMap* Beautifier3::writable_level0()
{
    if (!source_mip)
        return nullptr;
    const ZGeneralPixelMap* level0 = source_mip->inq_pixmap(0);
    // Already the engine's own copy: the same map is returned without another copy. Callers that
    // write to it call source_mip->invalidate() afterwards, so that the smaller levels follow.
    if (own_level0 && own_level0.get() == level0)
        return own_level0.get();
    // The caller's picture stays as it is: level 0 becomes the engine's copy
    // (and everything that held the pyramid takes the new one).
    own_level0 = std::make_shared<ZGeneralPixelMap>(*level0);
    // Must be compared before the new pyramid is made, as the old level 0 may be gone afterwards.
    const bool was_source = mask_source_marker == static_cast<const void*>(level0);
    source_mip = std::make_unique<ZMipMap>(std::shared_ptr<const ZGeneralPixelMap>(own_level0), true, false);
    // The pixels are the same, only the address is new. Without moving the marker, the next
    // unforced reset_mask would throw away the masks and rebuild them.
    if (was_source)
        mask_source_marker = own_level0.get();
    if (makeup_set)
        makeup_set->set_initial_image(source_mip.get());
    shading_restart = true;
    lower_render_level(0);
    return own_level0.get();
}

bool Beautifier3::inq_mode_editors_need_update() const
{
    for (const auto& entry : mode_editors)
        if (entry.second && entry.second->inq_has_changes())
            return true;
    return false;
}

void Beautifier3::enter_edit_mode(EditMode mode, MaskType mask)
{
    if (mode == edit_mode)
        return;
    B3ModeEditor* editor = inq_mode_editor(mode);
    if (!editor || !source_mip || !working_image) {
        VWarn("Beautifier3::enter_edit_mode -- no editor for the mode or no picture\n");
        return;
    }
    ZProgressTracker progress(0.3);
    clear_caches();
    // The baked results of every mode are taken out: level 0 is the
    // untouched picture again.
    const ZIntRect full = working_image->inq_irect();
    ZGeneralPixelMap* level0 = writable_level0();
    level0->copy(working_image.get());
    level0->fill_opaque();
    // The smaller levels were made from the pixels just overwritten.
    source_mip->invalidate();
    lower_render_level(0);
    mask_shown = false;
    ZGeneralPixelMap* warped = nullptr;
    const std::size_t slot = valid_mask(mask) ? std::size_t(mask) : std::size_t(MASK_SKIN);
    try {
        // The old map is freed before the new one is allocated, which keeps the two full-size maps
        // from existing together.
        edit_base_image.reset();
        edit_base_image = std::make_unique<ZGeneralPixelMap>(full.inq_width(), full.inq_height(),
                                                             working_image->inq_pixelformat());
        // The editor works on the retouched picture, so the whole normal pipeline is rendered here
        // at level 0. Calling this directly bypasses update_area, which would bake the editors'
        // changes in first.
        update_area_split_into_jobs(EDIT_NORMAL, edit_base_image.get(), full, full, 0, true, RENDER_FULL, true, 0.5,
                                    -1);
        clear_caches();
        // The mask as the display shows it, for the editor.
        warped_masks[MASK_SKIN].reset();
        const ZGeneralPixelMap* source_mask = valid_mask(mask) ? masks[slot].get() : nullptr;
        if (source_mask) {
            ZGeneralPixelMap* map = warped_masks[slot].release();
            // ensure_compatible works on a raw pointer that it may replace, so the slot gives up
            // its map before the call and takes back whatever the pointer holds afterwards.
            B3PixelOps::ensure_compatible(source_mask, map, true, full);
            warped_masks[slot].reset(map);
            map = warped_masks[slot].release();
            pixel_ops.warp(source_mask, shape_model.inq_source_warp_points(), map, shape_model.inq_dest_warp_points(),
                           true, shape_model.inq_warp_triangles(), full, full, 0, 0, shape_warped && sections[0], true,
                           true, nullptr, ZIntVector2(0, 0), ZIntRect(), 127, Z8_Pixel_tag(0, 0, 0, 0));
            warped_masks[slot].reset(map);
            warped = map;
        } else {
            warped_masks[slot].reset();
        }
        progress.update_milestone_nothrow(0.5);
        // The other editors' results were removed with the copy into level 0. Those whose
        // parameters have an effect are marked, so that the call below applies them to the base
        // picture.
        for (auto& entry : mode_editors)
            if (entry.first != mode && entry.second && entry.second->inq_params_have_effect())
                entry.second->set_has_changes(true);
        ZIntRect area = full;
        if (apply_all_editor_changes_except(mode, area, edit_base_image.get(), edit_base_image.get()))
            progress.update_milestone_nothrow(1.0);
        else
            progress.alter_current_milestone(1.0);
        editor->intialise(edit_base_image.get(), warped, shape_model.inq_one_cm_in_pixels());
    } catch (const std::bad_alloc&) {
        // Memory ran out: everything made for the mode is dropped and the error goes on to the
        // caller. The engine stays in its previous mode, because edit_mode is not set yet.
        warped_masks[slot].reset();
        edit_base_image.reset();
        editor->clear_caches();
        throw;
    }
    warped_masks[slot].reset();
    // Set only once the editor is ready; until then renders go on in the previous mode.
    edit_mode = mode;
}

void Beautifier3::exit_edit_mode(MaskType mask)
{
    if (edit_mode == EDIT_NORMAL)
        return;
    ZProgressTracker progress(0.3);
    const EditMode mode = EditMode(edit_mode);
    B3ModeEditor* editor = inq_mode_editor(mode);
    const ZIntRect full = working_image ? working_image->inq_irect() : ZIntRect();
    ZGeneralPixelMap* mask_map = valid_mask(mask) ? masks[std::size_t(mask)].get() : nullptr;
    if (editor && working_image && source_mip && (editor->inq_params_have_effect() || editor->inq_has_changes())) {
        // The editor's result is baked into level 0, from the untouched
        // picture.
        if (!shape_warped && editor->inq_is_initialised()) {
            // Without a reshaped face the display and the photograph have the same geometry, so
            // the editor keeps its state and only changes its picture. After a warp it has to
            // start again on the untouched one.
            editor->set_original_image(working_image.get(), mask_map);
        } else {
            editor->clear_caches();
            editor->intialise(working_image.get(), mask_map, shape_model.inq_one_cm_in_pixels());
        }
        progress.update_milestone_nothrow(0.5);
        update_area_split_into_jobs(mode, writable_level0(), full, full, 0, true, RENDER_FULL, true, 0.5, -1);
        // The result is now part of level 0, so the next normal render must not apply it a second
        // time.
        editor->set_has_changes(false);
    }
    progress.update_milestone_nothrow(1.0);
    // Level 0 may have been made anew from the untouched picture, so the other editors with an
    // effect have to be applied on top once more.
    for (auto& entry : mode_editors)
        if (entry.first != mode && entry.second && entry.second->inq_params_have_effect())
            entry.second->set_has_changes(true);
    if (source_mip && working_image) {
        bool others = false;
        for (const auto& entry : mode_editors)
            others = others || (entry.first != mode && entry.second && entry.second->inq_has_changes());
        if (others) {
            ZIntRect area = full;
            ZGeneralPixelMap* level0 = writable_level0();
            apply_all_editor_changes_except(mode, area, level0, level0);
        }
        source_mip->invalidate();
    }
    if (editor)
        editor->clear_caches();
    invalidate_update_image();
    edit_base_image.reset();
    // Changed last, as the work above still needs to know which mode is being left.
    edit_mode = EDIT_NORMAL;
}

void Beautifier3::set_normal_edit_mode()
{
    if (edit_mode == EDIT_HAIR_COMB)
        exit_edit_mode(MASK_HAIR);
}

void Beautifier3::set_hair_comb_mode(bool on)
{
    if (on)
        enter_edit_mode(EDIT_HAIR_COMB, MASK_HAIR);
    else
        exit_edit_mode(MASK_HAIR);
}

bool Beautifier3::apply_all_editor_changes_except(EditMode mode, ZIntRect& area, ZGeneralPixelMap* src,
                                                  ZGeneralPixelMap* dst)
{
    // The keys are collected first, since applying an editor clears the very flag that selects it.
    std::vector<int> keys;
    for (const auto& entry : mode_editors)
        if (entry.first != mode && entry.second && entry.second->inq_has_changes())
            keys.push_back(entry.first);
    if (keys.empty() || !dst)
        return false;
    const double n = double(keys.size());
    ZProgressTracker progress(1.0 / n);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Each editor gets an equal share of the progress: with two of them the milestones are 0.5
        // and 1.
        progress.update_milestone_nothrow(double(k + 1) / n);
        const EditMode key = EditMode(keys[k]);
        pre_apply_editor_changes(inq_mask_type_for_editor(key), area, key, src, dst);
        // Applied: the next render needs it no more.
        mode_editors[key]->set_has_changes(false);
        // The first editor reads src and each later one reads the result so far, so their effects
        // add up in dst and don't replace one another.
        src = dst;
    }
    if (source_mip)
        source_mip->invalidate();
    return true;
}

void Beautifier3::pre_apply_editor_changes(MaskType mask, ZIntRect& area, EditMode mode, ZGeneralPixelMap* src,
                                           ZGeneralPixelMap* dst)
{
    B3ModeEditor* editor = inq_mode_editor(mode);
    if (!editor)
        return;
    ZProgressTracker progress(1.0);
    // An editor that was never opened in this session has no caches yet and gets the source
    // picture and its mask now. One that is already set up goes straight to rendering.
    if (!editor->inq_is_initialised()) {
        progress.alter_current_milestone(0.5);
        editor->intialise(src, valid_mask(mask) ? masks[std::size_t(mask)].get() : nullptr,
                          shape_model.inq_one_cm_in_pixels());
        progress.update_milestone_nothrow(1.0);
    }
    apply_editor_changes(mode, area, area, 0, dst);
    // The caches are given up right after use, so the next application sets the editor up again.
    editor->clear_caches();
}

void Beautifier3::apply_editor_changes(EditMode mode, ZIntRect src_area, ZIntRect dst_area, int level,
                                       ZGeneralPixelMap* dst)
{
    B3ModeEditor* editor = inq_mode_editor(mode);
    if (!editor || !dst)
        return;
    // A full redraw or a visible mask means the editor cannot rely on the rows it drew before.
    if (full_render_request || mask_shown)
        editor->force_update();
    if (!mask_shown)
        editor->set_mask_display(false);
    update_area_split_into_jobs(mode, dst, src_area, dst_area, level, true, RENDER_FULL, true, 0.5, -1);
}

// --- Mask smoothing ------------------------------------------------------------

namespace {

// One pass of the edge-preserving mask smoothing: 2n + 1 whole-number tap weights, their reach n
// to each side, the step between taps, and the colour threshold. Whole numbers let the integer and
// the floating-point version give identical results.
struct MaskSmoothRun
{
    std::vector<std::uint64_t> weights;
    int n = 0;
    int stride = 1;
    std::uint64_t threshold = 0;
};

// Tap weights of a radius: n = ceil(x), (int)(exp(-1.5 (i - n)^2 / x^2)
// (100000 / n / 256)).
void mask_smooth_weights(MaskSmoothRun& run, float x)
{
    // Keeps a zero or negative radius from becoming a divisor; n is then at least 1.
    x = std::max(x, 0.001f);
    run.n = int(std::ceil(x));
    const float x2 = x * x;
    run.weights.assign(std::size_t(2 * run.n + 1), 0);
    for (int i = 0; i <= 2 * run.n; ++i) {
        const double k = double(i - run.n);
        // For x = 2, n is 2 and the factor 100000 / 2 / 256 = 195.3, so the truncated weights are
        // 43, 134, 195, 134, 43.
        run.weights[std::size_t(i)] =
            std::uint64_t(std::exp(-1.5 * k * k / double(x2)) * (100000.0 / run.n / 256.0));
    }
}

// Lowers a tap's weight as its colour moves away from the centre's, so the mask doesn't blur
// across edges of the picture. With w = 195, t = 4000 and a squared distance of 2000 the weight is
// 195 x 4000 / 6000 = 130; at distance t it is half of w.
template <class T>
inline std::uint64_t mask_tap_weight(std::uint64_t w, std::uint64_t t, const T* a, const T* b)
{
    const std::int64_t db = std::int64_t(a[0]) - b[0], dg = std::int64_t(a[1]) - b[1], dr = std::int64_t(a[2]) - b[2];
    const std::uint64_t d = std::uint64_t(db * db + dg * dg + dr * dr), divisor = d + t;
    // Equal colours weigh w t / t = w, without the division, while w t does
    // not wrap (t below 2^32; the weights are far below it). Threshold 0
    // gives equal colours no weight, and a divisor wrapped to 0 none either.
    if (d == 0 && t - 1 < 0xffffffffu)
        return w;
    return divisor == 0 ? 0 : w * t / divisor;
}

// The horizontal pass at column x of a guide row g and mask row m, its taps
// cut to the row: the weighted colour (b, g, r) and value, or the pixel's
// own where no tap weighs anything.
template <class T>
inline void mask_smooth_pixel(const MaskSmoothRun& run, const T* g, const T* m, int x, int w, T* colour, T* value)
{
    const int n = run.n, step = std::max(1, run.stride);
    const std::uint64_t* wt = run.weights.data();
    const T* c = g + 4 * x;
    std::uint64_t s = 0, sb = 0, sg = 0, sr = 0, sv = 0;
    const int last = std::min(w - 1, x + n);
    // Near the left side the taps start at column 0 and not at x - n, so with a step above 1 they
    // fall on other offsets than in the middle of the row. The weight index t - x + n still stays
    // within 0 .. 2n.
    for (int t = std::max(0, x - n); t <= last; t += step) {
        const T* p = g + 4 * t;
        const std::uint64_t k = mask_tap_weight<T>(wt[t - x + n], run.threshold, c, p);
        s += k, sb += k * p[0], sg += k * p[1], sr += k * p[2], sv += k * m[t];
    }
    // Happens when every tap differs too much from the centre and the centre itself isn't among
    // the taps. Keeping the pixel avoids a division by zero.
    if (s == 0) {
        colour[0] = c[0], colour[1] = c[1], colour[2] = c[2];
        *value = m[x];
    } else {
        colour[0] = T(sb / s), colour[1] = T(sg / s), colour[2] = T(sr / s);
        *value = T(sv / s);
    }
}

// One separable run over rows y0 .. y1 (all columns) of the maps, reading
// in and writing out (distinct maps of one size).
template <class T>
void mask_smooth_band(const MaskSmoothRun& run, const ZGeneralPixelMap* guide, const ZGeneralPixelMap* in,
                      ZGeneralPixelMap* out, int y0, int y1)
{
    const int w = guide->inq_width(), h = guide->inq_height(), n = run.n, step = std::max(1, run.stride);
    // The vertical pass needs n rows above and below the band, so these are smoothed horizontally
    // too: rows 100 to 199 with n = 8 need rows 92 to 207. Neighbouring bands compute the overlap
    // twice and so share no buffers.
    const int gy0 = std::max(0, y0 - n), gy1 = std::min(h, y1 + n);
    if (gy0 >= gy1 || w <= 0)
        return;
    const std::size_t rows = std::size_t(gy1 - gy0);
    std::vector<T> colours(rows * std::size_t(w) * 3), values(rows * std::size_t(w));
    const std::uint64_t* wt = run.weights.data();
    for (int y = gy0; y < gy1; ++y) {
        const T* g = guide->inq_row_as<T>(y);
        const T* m = in->inq_row_as<T>(y);
        const std::size_t at = std::size_t(y - gy0) * std::size_t(w);
        for (int x = 0; x < w; ++x)
            mask_smooth_pixel<T>(run, g, m, x, w, &colours[3 * (at + std::size_t(x))], &values[at + std::size_t(x)]);
    }
    for (int y = y0; y < y1; ++y) {
        T* o = out->inq_row_as<T>(y);
        for (int x = 0; x < w; ++x) {
            const std::size_t col = std::size_t(x);
            // The vertical pass compares the horizontally smoothed colours, not the guide's own
            // pixels.
            const T* c = &colours[3 * (std::size_t(y - gy0) * std::size_t(w) + col)];
            std::uint64_t s = 0, sv = 0;
            const int last = std::min(h - 1, y + n);
            for (int q = std::max(0, y - n); q <= last; q += step) {
                const std::size_t at = std::size_t(q - gy0) * std::size_t(w) + col;
                const std::uint64_t k = mask_tap_weight<T>(wt[q - y + n], run.threshold, c, &colours[3 * at]);
                s += k, sv += k * values[at];
            }
            // Without any weight the value of the horizontal pass stays.
            o[x] = s == 0 ? values[std::size_t(y - gy0) * std::size_t(w) + col] : T(sv / s);
        }
    }
}

// The run in floating point, when its numbers allow it: with every weight
// w t, divisor d + t, weighted sum and their sums whole numbers below 2^p
// (p the precision: 24 bits of float for 8-bit samples, 53 of double for
// 16-bit ones) each is exact, and the truncated quotient a / b of two of
// them with a + b below 2^p is the integer quotient (a / b is then at least
// 1 / b below the next integer, more than half a step of the precision).
// So the same integers as mask_smooth_band, computed for many neighbouring
// pixels at once.
template <class T>
bool mask_smooth_in_lanes(const MaskSmoothRun& run)
{
    const int bits = sizeof(T) == 1 ? 24 : 53;
    const std::uint64_t limit = std::uint64_t(1) << bits, top_sample = sizeof(T) == 1 ? 255 : 65535;
    const std::uint64_t largest_d = 3 * top_sample * top_sample, t = run.threshold;
    // Threshold 0 is left to the integer version, because d + t can be 0 there and the fast
    // version divides without a test.
    if (t == 0 || t >= limit)
        return false;
    std::uint64_t top = 0, total = 0;
    for (std::uint64_t w : run.weights) {
        // Bounds w x t before anything is multiplied, so the products here and in the final test
        // cannot wrap. With 8-bit samples, t = 4000 and a top weight of 195, the sum is 780000 +
        // 4000 + 195075 = 979075, well below 2^24.
        if (w >= limit / t || total >= limit)
            return false;
        top = std::max(top, w);
        total += w;
    }
    // Every tap weight k is at most its w; the sums add at most 2n + 1 taps
    // of samples up to top_sample (plus the weights themselves beside them).
    return top * t + t + largest_d < limit && total < limit / (top_sample + 1);
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// GCC on x86-64 builds two versions of a marked function and picks one by the processor at run
// time. The helpers are forced inline so that they are compiled with the instruction set of each
// version.
#define MASK_SMOOTH_CLONES __attribute__((target_clones("avx2", "default")))
#define MASK_SMOOTH_INLINE __attribute__((always_inline)) inline
#else
#define MASK_SMOOTH_CLONES
#define MASK_SMOOTH_INLINE inline
#endif

// The taps of one pass at one offset for a run of count neighbouring
// pixels: centre colours cb, cg, cr, the tap's colours and values tb, tg,
// tr, tv, its weight w t in a, threshold tf; adds the tap weights to s and
// the weighted values to sv, and with colours the weighted colours to sb,
// sg, sr. Every tap weight is at most its w, so it fits an int.
template <bool colours, class C, class F>
MASK_SMOOTH_INLINE void mask_add_taps(const F* __restrict cb, const F* __restrict cg, const F* __restrict cr,
                                      const C* __restrict tb, const C* __restrict tg, const C* __restrict tr,
                                      const C* __restrict tv, F a, F tf, F* __restrict s, F* __restrict sb,
                                      F* __restrict sg, F* __restrict sr, F* __restrict sv, int count)
{
    for (int x = 0; x < count; ++x) {
        const F pb = F(tb[x]), pg = F(tg[x]), pr = F(tr[x]);
        const F db = cb[x] - pb, dg = cg[x] - pg, dr = cr[x] - pr;
        // The cast to int truncates just as the integer division does; without it the sums would
        // no longer match mask_smooth_band.
        const F k = F(int(a / (db * db + dg * dg + dr * dr + tf)));
        s[x] += k;
        sv[x] += k * F(tv[x]);
        // A template constant, so the test costs nothing in the loop. The vertical pass uses false
        // and passes null for the three colour sums.
        if (colours) {
            sb[x] += k * pb;
            sg[x] += k * pg;
            sr[x] += k * pr;
        }
    }
}

// The weighted means sum / s truncated, or the pixel's own value where no
// tap weighed anything (s 0).
template <class T, class F>
MASK_SMOOTH_INLINE void mask_means(const F* __restrict sum, const F* __restrict s, const F* __restrict own,
                                   T* __restrict out, int count)
{
    // Both sides computed for every pixel (s is a whole number, so at
    // least 1 where it is not 0), for lanes without branches.
    for (int x = 0; x < count; ++x) {
        // The smallest divisor is 1, so pixels without weight divide harmlessly before their own
        // value is chosen.
        const int mean = int(sum[x] / std::max(s[x], F(1))), kept = int(own[x]);
        out[x] = T(s[x] == F(0) ? kept : mean);
    }
}

// Samples to floating point, every step-th from the first.
template <int step, class C, class F>
MASK_SMOOTH_INLINE void mask_lanes(const C* __restrict in, F* __restrict out, int count)
{
    for (int x = 0; x < count; ++x)
        out[x] = F(in[step * x]);
}

// mask_smooth_band in floating point F (mask_smooth_in_lanes<T> holds):
// the inner pixels of each row (all taps inside) many at a time, the
// columns near the sides as mask_smooth_pixel does them; the vertical pass
// has the same taps for a whole row.
template <class T, class F>
MASK_SMOOTH_INLINE void mask_smooth_band_lanes(const MaskSmoothRun& run, const ZGeneralPixelMap* guide,
                                               const ZGeneralPixelMap* in, ZGeneralPixelMap* out, int y0, int y1)
{
    const int w = guide->inq_width(), h = guide->inq_height(), n = run.n, step = std::max(1, run.stride);
    const int gy0 = std::max(0, y0 - n), gy1 = std::min(h, y1 + n);
    if (gy0 >= gy1 || w <= 0)
        return;
    const std::size_t rows = std::size_t(gy1 - gy0), uw = std::size_t(w);
    const F tf = F(run.threshold);
    std::vector<F> a(run.weights.size());
    // w x t is the same for every pixel of a tap, so it is multiplied once here.
    // mask_smooth_in_lanes has made sure that F holds it exactly.
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = F(run.weights[i] * run.threshold);
    // The horizontal pass's colours and values, one plane each.
    std::vector<T> planes(rows * uw * 4);
    // Separate planes put equal channels next to each other, which the loops over many pixels
    // need.
    T* const pb = planes.data();
    T* const pg = pb + rows * uw;
    T* const pr = pg + rows * uw;
    T* const pv = pr + rows * uw;
    // Sums and one row's colours and values.
    std::vector<F> lanes(uw * 9);
    F* const s = lanes.data();
    F* const sb = s + uw;
    F* const sg = sb + uw;
    F* const sr = sg + uw;
    F* const sv = sr + uw;
    F* const fb = sv + uw;
    F* const fg = fb + uw;
    F* const fr = fg + uw;
    F* const fv = fr + uw;
    // Inner columns [n, w - n).
    const int x0 = std::min(n, w), x1 = std::max(x0, w - n), inner = x1 - x0;
    for (int y = gy0; y < gy1; ++y) {
        const T* g = guide->inq_row_as<T>(y);
        const T* m = in->inq_row_as<T>(y);
        const std::size_t at = std::size_t(y - gy0) * uw;
        mask_lanes<4>(g, fb, w);
        mask_lanes<4>(g + 1, fg, w);
        mask_lanes<4>(g + 2, fr, w);
        mask_lanes<1>(m, fv, w);
        if (inner > 0) {
            std::fill(s, s + 5 * uw, F(0));
            for (int i = 0; i <= 2 * n; i += step) {
                // The tap's first column. As x0 is n whenever there are inner columns, j runs from
                // 0 to 2n, and the last tap ends exactly at column w.
                const int j = x0 + i - n;
                mask_add_taps<true>(fb + x0, fg + x0, fr + x0, fb + j, fg + j, fr + j, fv + j, a[std::size_t(i)],
                                    tf, s, sb, sg, sr, sv, inner);
            }
            mask_means(sb, s, fb + x0, pb + at + x0, inner);
            mask_means(sg, s, fg + x0, pg + at + x0, inner);
            mask_means(sr, s, fr + x0, pr + at + x0, inner);
            mask_means(sv, s, fv + x0, pv + at + x0, inner);
        }
        // Walks the left margin, jumps over the inner columns and goes on with the right margin.
        for (int x = 0; x < w; x = x + 1 == x0 ? x1 : x + 1) {
            if (x >= x0 && x < x1)
                continue;
            T colour[3];
            const std::size_t o = at + std::size_t(x);
            mask_smooth_pixel<T>(run, g, m, x, w, colour, &pv[o]);
            pb[o] = colour[0], pg[o] = colour[1], pr[o] = colour[2];
        }
    }
    for (int y = y0; y < y1; ++y) {
        const std::size_t at = std::size_t(y - gy0) * uw;
        mask_lanes<1>(pb + at, fb, w);
        mask_lanes<1>(pg + at, fg, w);
        mask_lanes<1>(pr + at, fr, w);
        mask_lanes<1>(pv + at, fv, w);
        std::fill(s, s + uw, F(0));
        std::fill(sv, sv + uw, F(0));
        // All pixels of a row have the same taps here, so the vertical pass has no margin to treat
        // apart.
        const int first = std::max(0, y - n), last = std::min(h - 1, y + n);
        for (int q = first; q <= last; q += step) {
            const std::size_t tap = std::size_t(q - gy0) * uw;
            mask_add_taps<false>(fb, fg, fr, pb + tap, pg + tap, pr + tap, pv + tap, a[std::size_t(q - y + n)], tf,
                                 s, static_cast<F*>(nullptr), static_cast<F*>(nullptr), static_cast<F*>(nullptr),
                                 sv, w);
        }
        // fv holds the horizontally smoothed values, which remain where no tap weighed anything.
        mask_means(sv, s, fv, out->inq_row_as<T>(y), w);
    }
}

// The two depths, each with an AVX2 clone: floats for 8 bits, doubles for 16.
MASK_SMOOTH_CLONES
void mask_smooth_band_lanes8(const MaskSmoothRun& run, const ZGeneralPixelMap* guide, const ZGeneralPixelMap* in,
                             ZGeneralPixelMap* out, int y0, int y1)
{
    mask_smooth_band_lanes<unsigned char, float>(run, guide, in, out, y0, y1);
}

MASK_SMOOTH_CLONES
void mask_smooth_band_lanes16(const MaskSmoothRun& run, const ZGeneralPixelMap* guide, const ZGeneralPixelMap* in,
                              ZGeneralPixelMap* out, int y0, int y1)
{
    mask_smooth_band_lanes<std::uint16_t, double>(run, guide, in, out, y0, y1);
}

// A run over rows y0 .. y1: serially when narrower than 17 pixels or
// shorter than 257 rows, else in eight bands.
template <class T>
void mask_smooth_run(const MaskSmoothRun& run, const ZGeneralPixelMap* guide, const ZGeneralPixelMap* in,
                     ZGeneralPixelMap* out, int y0, int y1)
{
    const int h = y1 - y0;
    // Decided once for the whole run, so every band uses the same arithmetic.
    const bool lanes = mask_smooth_in_lanes<T>(run);
    auto band = [&](int b0, int b1) {
        if (!lanes)
            mask_smooth_band<T>(run, guide, in, out, b0, b1);
        else if (sizeof(T) == 1)
            mask_smooth_band_lanes8(run, guide, in, out, b0, b1);
        else
            mask_smooth_band_lanes16(run, guide, in, out, b0, b1);
    };
    if (guide->inq_width() < 17 || h < 257) {
        band(y0, y1);
        return;
    }
#pragma omp parallel for schedule(static, 1)
    // The bands meet without gaps or overlap: 300 rows split at 0, 37, 75, 112, 150, 187, 225, 262
    // and 300. Each band writes only its own rows of out, and the 64-bit product cannot overflow.
    for (int k = 0; k < 8; ++k)
        band(y0 + int(std::int64_t(h) * k / 8), y0 + int(std::int64_t(h) * (k + 1) / 8));
}

template <class T>
void mask_smooth(ZGeneralPixelMap* mask, const ZGeneralPixelMap* guide, double radius, std::uint64_t threshold)
{
    const double b = -1.0;
    // With b = -1 this comes to 0.4, so the tap step is about four tenths of the radius.
    const double spacing = (1 - b) * 0.3 + 0.2 * b;
    const double x = std::max(radius, 0.001);
    // A radius of 12 gives int(4.8) = 4. Small radii give 1 and take the single dense pass below.
    const int stride = int(std::max(1.0, std::ceil(x) * spacing));
    MaskSmoothRun run;
    run.threshold = threshold;
    const int h = mask->inq_height();
    // Every run reads a copy, so that no band reads rows another has written.
    ZGeneralPixelMap source(*mask);
    if (stride == 1) {
        mask_smooth_weights(run, float(x));
        run.stride = 1;
        mask_smooth_run<T>(run, guide, &source, mask, 0, h);
        return;
    }
    ZGeneralPixelMap temp(mask->inq_width(), mask->inq_height(), mask->inq_pixelformat());
    temp.clear();
    // Large radii are smoothed in two passes. For radius 12 and stride 4 the first has radius 12 -
    // 1.2 = 10.8 and takes every fourth pixel.
    mask_smooth_weights(run, std::max(float(x - 0.3 * stride), 0.001f));
    run.stride = stride;
    mask_smooth_run<T>(run, guide, &source, &temp, 0, h);
    mask_smooth_weights(run, std::max(float(stride), 0.001f));
    // The second pass closes the gaps between the sparse taps: radius 4, the former stride, with
    // step int(1.6) = 1.
    run.stride = std::max(1, int(0.4 * stride));
    mask_smooth_run<T>(run, guide, &temp, mask, 0, h);
}

}  // namespace

int Beautifier3::s_mask_smoothing_level(int width)
{
    int s = 0;
    // Counts the halvings until the width is at most 1024: 1024 gives 0, 1025 gives 1 and 4000
    // gives 2. The limit of 30 keeps the shift within an int.
    while (s < 30 && (width >> s) > 1024)
        ++s;
    return s;
}

void Beautifier3::s_smooth_mask_level(ZGeneralPixelMap* mask, const ZGeneralPixelMap* guide, double radius,
                                      std::uint64_t threshold)
{
    // The passes index guide and mask with the same coordinates, so their sizes must match. A
    // radius that is not finite could not be turned into a tap count.
    if (!mask || !guide || mask->inq_is_empty() || guide->inq_width() != mask->inq_width() ||
        guide->inq_height() != mask->inq_height() || !std::isfinite(radius)) {
        VWarn("Beautifier3::smooth_mask -- the guide is not the mask's size or the radius is not finite\n");
        return;
    }
    const bool wide = mask->inq_pixelformat() == zpf_y16;
    // The template reads both maps with one sample type, so an 8-bit mask needs an 8-bit BGRA
    // guide and a 16-bit mask a 16-bit one.
    if ((wide && guide->inq_pixelformat() != zpf_bgra16) || (!wide && (mask->inq_pixelformat() != zpf_y8 ||
                                                                      guide->inq_pixelformat() != zpf_bgra8))) {
        VWarn("Beautifier3::smooth_mask -- mask and guide of other depths\n");
        return;
    }
    // Bounds the number of taps and with it the running time.
    radius = std::min(radius, 4096.0);
    if (wide)
        mask_smooth<std::uint16_t>(mask, guide, radius, threshold);
    else
        mask_smooth<unsigned char>(mask, guide, radius, threshold);
}

void Beautifier3::smooth_mask(MaskType type)
{
    ZGeneralPixelMap* mask = inq_mask(type);
    if (!mask || !source_mip || !working_image)
        return;
    // Saved before the smoothing writes, so that one undo brings the whole mask back.
    if (brush_controller)
        brush_controller->save_whole_mask_for_undo(mask);
    // The level follows the picture's width but may not go beyond the last level the pyramid has.
    const int s = std::min(s_mask_smoothing_level(working_image->inq_width()), source_mip->inq_no_levels() - 1);
    // The radius is one centimetre on the face in pixels of that level: 90 pixels at level 2 give
    // 90 >> 2 = 22.
    const double radius = double(int(shape_model.inq_one_cm_in_pixels()) >> s);
    // The threshold is held against squared sample differences, which grow with the square of the
    // sample range, so each depth has its own value.
    const std::uint64_t threshold = mask->inq_pixelformat() == zpf_y16 ? 272483534u : 4000u;
    const ZGeneralPixelMap* guide = source_mip->inq_pixmap(s);
    if (s == 0) {
        s_smooth_mask_level(mask, guide, radius, threshold);
    } else {
        // The mask's own pyramid level, smoothed there and stretched back.
        ZMipMap pyramid(mask, true, false);
        ZGeneralPixelMap* level = pyramid.inq_pixmap_non_const(s);
        s_smooth_mask_level(level, guide, radius, threshold);
        // Enlarging the smoothed level also fills in the pixels that the smaller level does not
        // have.
        mask->stretch_copy_rect(level, level->inq_irect(), mask->inq_irect());
    }
    mask_changed[std::size_t(type)] = true;
    lower_render_level(1);
}

// --- Rendering ----------------------------------------------------------------

bool Beautifier3::s_colour_correct_makeup = false;

bool Beautifier3::inq_full_update_required(B3RenderHints hints)
{
    return B3RenderJobs::s_full_update_required(hints);
}

bool Beautifier3::set_no_render_threads(int n)
{
    // prepare_for_render starts the barrier with the number of bands. Changing the number of
    // threads after that would leave the barrier waiting for a different count.
    if (barrier.inq_no_participants() != 0) {
        VWarn("Beautifier3::set_no_render_threads -- a render has fixed the band count\n");
        return false;
    }
    // Bounded by max_bands, the largest number of bands the render caches name.
    n = std::clamp(n, 1, int(B3RenderCaches::max_bands));
    balancers[0].reset();
    balancers[1].reset();
    threads.clear();
    no_threads = n;
    if (n >= 2) {
        for (int i = 0; i < n; ++i)
            threads.push_back(std::make_unique<BeautifyThread>());
        for (auto& balancer : balancers)
            balancer = std::make_unique<ZLoadBalancer>(n, 64);
    }
    return true;
}

// The entry point for drawing: checks the request, bakes in pending editor changes and passes the
// area on in the current edit mode.
void Beautifier3::update_area(ZGeneralPixelMap* dst, ZIntRect rect, int level, bool clear_caches_after,
                              B3RenderHints hints, bool allow_jobs, double margin_factor, int job_pixel_limit)
{
    if (!source_mip)
        return;
    if (!dst || dst->inq_is_empty()) {
        VWarn("Beautifier3::update_area -- no destination\n");
        return;
    }
    // The level is checked against the picture's own pyramid too, because a small picture has
    // fewer levels.
    if (level < 0 || level > 8 || level >= source_mip->inq_no_levels()) {
        VWarn("Beautifier3::update_area -- mip level outside the picture's levels\n");
        return;
    }
    ZProgressTracker progress(0.3);
    const ZGeneralPixelMap* level0 = source_mip->inq_pixmap(0);
    const ZIntRect area = B3RenderJobs::s_clamp_area(rect, level0->inq_width(), level0->inq_height(),
                                                     dst->inq_width(), dst->inq_height(), level);
    if (area.inq_is_null())
        return;
    // The normal mode renders from level 0, which carries the other modes'
    // changes: those not applied yet are baked into it first.
    bool applied = false;
    if (edit_mode == EDIT_NORMAL && working_image && inq_mode_editors_need_update()) {
        ZIntRect whole = working_image->inq_irect();
        // Reads the working picture and writes level 0. The call clears each editor's change flag,
        // so the next update_area doesn't bake again.
        applied = apply_all_editor_changes_except(EDIT_NORMAL, whole, working_image.get(), writable_level0());
    }
    if (applied) {
        // The source the stages cached has changed.
        invalidate_update_image();
        progress.update_milestone_nothrow(1.0);
    } else
        progress.alter_current_milestone(1.0);
    // After a brush stroke only the collected area has to be computed; otherwise source and
    // destination are the same.
    const ZIntRect src_rect = mask_update_area.inq_is_null() ? area : mask_update_area;
    update_area_split_into_jobs(EditMode(edit_mode), dst, src_rect, area, level, clear_caches_after, hints,
                                allow_jobs, margin_factor, job_pixel_limit);
}

void Beautifier3::update_area_split_into_jobs(EditMode mode, ZGeneralPixelMap* dst, ZIntRect src_rect,
                                              ZIntRect dst_rect, int level, bool clear_caches_after,
                                              B3RenderHints hints, bool allow_jobs, double margin_factor,
                                              int job_pixel_limit)
{
    BaseB3ModeEditor* editor = inq_editor(mode);
    if (!editor || !dst)
        return;
    const long long limit = B3RenderJobs::s_job_limit(job_pixel_limit);
    const int count = B3RenderJobs::s_no_jobs(B3RenderJobs::s_job_size(src_rect, level), limit, allow_jobs);
    // Filled again on each call with the strips actually rendered.
    last_jobs.clear();
    // A large area is rendered in strips one after the other, which bounds the memory a single
    // render needs.
    if (count > 1) {
        ZProgressTrackerStepper stepper(count);
        const int shift = std::clamp(level, 0, 30);
        ZIntRect dest_at_level = dst_rect;
        dest_at_level.scale_down_by_power_of_two(shift);
        for (int k = 0; k < count; ++k) {
            stepper.step();
            const ZIntRect job = B3RenderJobs::s_job_rect(dst_rect, k, count);
            last_jobs.push_back(job);
            // The job's rows of dst, at the level.
            ZIntRect view = job;
            // The strip is brought to the level and made relative to dst. At level 1 with dst_rect
            // rows 100 to 500, the strip 300 to 500 becomes 150 to 250, less 50, so rows 100 to
            // 200 of dst.
            view.scale_down_by_power_of_two(shift);
            view.translate(ZIntVector2(-dest_at_level.x0, -dest_at_level.y0));
            view.set_intersection(dst->inq_irect());
            if (view.inq_is_null())
                continue;
            ZGeneralPixelMap sub(dst, view);
            // Each strip is its own source and destination, so a smaller src_rect has no effect
            // once the area is split.
            update_area_multi_thread(mode, &sub, job, job, level, hints, margin_factor);
        }
        stepper.update_milestone_nothrow(1.0);
    } else {
        last_jobs.push_back(dst_rect);
        update_area_multi_thread(mode, dst, src_rect, dst_rect, level, hints, margin_factor);
    }
    // Called once after all strips, not for each: it commits the parameters, and a strip rendered
    // after that would find nothing left to do.
    editor->rendering_finished(dst, src_rect, dst_rect, level, hints);
    if (clear_caches_after)
        editor->clear_caches();
    if (count > 1)
        render_level = 0;
}

void Beautifier3::update_area_multi_thread(EditMode mode, ZGeneralPixelMap* dst, ZIntRect src_rect, ZIntRect dst_rect,
                                           int level, B3RenderHints hints, double margin_factor)
{
    BaseB3ModeEditor* editor = inq_editor(mode);
    if (!editor)
        return;
    ZProgressTracker progress(0.8);
    bool flag = false;
    const int n = int(threads.size());
    // Runs on the calling thread before any band starts, so it may change shared state. It also
    // fills flag, which the bands receive.
    editor->prepare_for_render(src_rect, dst, dst_rect, level, hints, margin_factor, flag, std::max(1, n));
    progress.update_milestone_nothrow(1.0);
    last_bands.clear();
    // The low bit of the mode selects the balancer, so the two modes don't disturb each other's
    // measured split.
    ZLoadBalancer* balancer = balancers[std::size_t(mode & 1)].get();
    if (n < 2 || !balancer) {
        // One band covers everything, and the render runs here without a thread.
        last_bands.push_back(src_rect);
        editor->render_reentrant(src_rect, dst, dst_rect, level, hints, margin_factor, flag, 0, 1);
        return;
    }
    const int height = src_rect.inq_is_null() ? 0 : std::max(0, src_rect.y1 - src_rect.y0);
    // Reset only when the height changes, so the measured split survives from one render to the
    // next.
    if (balancer->inq_total() != height)
        balancer->reset(height);
    // The split this level and these hints measured last time, from the
    // first render after a change of level.
    balancer->select_key(BeautifyThread::s_balance_key(level, hints));
    std::vector<QThread*> list;
    for (int i = 0; i < n; ++i) {
        ZIntRect band = src_rect;
        // Each band ends at the row where the next one starts. With a null area every thread still
        // gets a null band, because prepare_for_render was told to expect n of them.
        if (!band.inq_is_null()) {
            band.y0 = src_rect.y0 + balancer->inq_part(i);
            band.y1 = src_rect.y0 + balancer->inq_part(i + 1);
        }
        last_bands.push_back(band);
        threads[std::size_t(i)]->setup(editor, band, dst, dst_rect, level, hints, margin_factor, flag, i, n);
        list.push_back(threads[std::size_t(i)].get());
    }
    balancer->run_threads(list.data());
}

B3RenderRects::Warp Beautifier3::render_warp() const
{
    B3RenderRects::Warp warp;
    // The pointers are borrowed from the shape model, so the result is valid only while its warp
    // stays as it is.
    warp.warped_points = &shape_model.inq_dest_warp_points();
    warp.source_points = &shape_model.inq_source_warp_points();
    warp.triangles = &shape_model.inq_warp_triangles();
    warp.special_offset = shape_model.inq_special_copy_offset();
    warp.special_rect = shape_model.inq_special_copy_rect();
    return warp;
}

const ZGeneralPixelMap* Beautifier3::render_texture(int level) const
{
    return narrow_texture ? narrow_texture.get() : skin_texture.inq_scaled_skin_texture(level);
}

const ZVector& Beautifier3::render_points() const
{
    return shape_model.inq_current_shape().inq_size() > 0 ? shape_model.inq_current_shape()
                                                            : shape_model.inq_shape_data();
}

double Beautifier3::s_skin_texture_scale(double p104)
{
    // Mirrored around 1: a value of 1 gives 1.5, -1 gives 1 / 1.5 = 0.67, and 0 gives 1.
    return p104 > 0.0 ? 1.0 + 0.5 * p104 : 1.0 / (1.0 - 0.5 * p104);
}

double Beautifier3::s_makeup_sharpness(double sharpness, double p204, double one_cm, int level)
{
    double s = sharpness * (1.0 + p204) * (1.0 + p204) * 0.35;
    // Raises the result to a floor tied to the size of the face. With sharpness 1, p204 = 1 and 60
    // pixels per cm, the formula gives 1.4 and the floor 2, so 2 is used at level 0 and 1 at level
    // 1.
    if (p204 > 0.0)
        s = std::max(s, p204 * one_cm / 30.0);
    return std::ldexp(s, -std::clamp(level, 0, 30));
}

void Beautifier3::s_picture_tone_values(const double* P, double d[14])
{
    // Each control step changes a factor by a tenth. With P[165] = 1 and P[166] = 0, slots 7, 8
    // and 9 become 1.1, 1 and 0.909; with both at 0 all are 1.
    const double w0 = 1.0 + 0.1 * P[165], w1 = 1.0 + 0.1 * P[166];
    const double v[14] = {P[168], P[170], P[167], P[171], 0.0,    P[176], P[169],
                          w0 / w1, w1,    1.0 / (w0 * w1), P[172], P[173], P[174], P[175]};
    std::copy(v, v + 14, d);
}

void Beautifier3::s_lighting_tone_values(double p162, double p163, double p164, double d[14])
{
    const double e0 = 1.0 + 0.1 * p162, e1 = 1.0 + 0.1 * p163;
    // The same layout as the picture tone values, but only the third entry and the three gains are
    // used; the rest stay neutral at 0.
    const double v[14] = {0.0, 0.0, 0.1 * p164, 0.0, 0.0, 0.0, 0.0, e0 / e1, e1, 1.0 / (e0 * e1), 0.0, 0.0, 0.0, 0.0};
    std::copy(v, v + 14, d);
}

void Beautifier3::apply_picture_controls(ZGeneralPixelMap* map, ZIntRect band, ZIntRect dest, int band_index)
{
    if (!map || !sections[7])
        return;
    bool changed = false, any = false;
    for (int i = 165; i <= 176; ++i) {
        // Compared bit by bit, so a NaN equals itself and doesn't count as a change in every
        // render.
        changed = changed || std::memcmp(&params[std::size_t(i)], &last_params[std::size_t(i)], sizeof(double)) != 0;
        any = any || params[std::size_t(i)] != 0.0;
    }
    // With every control at 0 the pixels are left alone, also when the values have just been
    // changed back to 0.
    if (!any)
        return;
    double d[14];
    s_picture_tone_values(params.data(), d);
    pixel_ops.tone_mapping(map, nullptr, band, dest, d, 179, 128, 102, changed, band_index);
}

std::vector<ZIntRect> Beautifier3::result_copy_runs(const ZIntRect& band, const ZIntRect& dest, bool held) const
{
    std::vector<ZIntRect> runs;
    // The row flags must match the height of the copy, one for each row. Otherwise they belong to
    // another frame, and no runs are returned.
    const ZGeneralPixelMap* copy = render_caches->result_copy;
    if (!copy || band.inq_is_null() || dest.inq_is_null() || int(result_copy_rows.size()) != copy->inq_height())
        return runs;
    // From here on rows count from the top of dest, the frame in which the copy is stored.
    ZIntRect local = band.get_translated(ZIntVector2(-dest.x0, -dest.y0));
    local.set_intersection(copy->inq_irect());
    if (local.inq_is_null() || local.x1 <= local.x0)
        return runs;
    // Joins neighbouring rows of the same state: flags 1, 1, 0, 1 with held true give the runs 0
    // .. 1 and 3, and with held false the run 2.
    for (int y = local.y0; y < local.y1;) {
        if ((result_copy_rows[std::size_t(y)] != 0) != held) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < local.y1 && (result_copy_rows[std::size_t(end)] != 0) == held)
            ++end;
        runs.emplace_back(ZIntVector2(local.x0, y), ZIntVector2(local.x1, end));
        y = end;
    }
    return runs;
}

void Beautifier3::ensure_copy_of_result(ZGeneralPixelMap* map, ZIntRect& src, ZIntRect& dst)
{
    ZGeneralPixelMap*& copy = render_caches->result_copy;
    if (!copy || !map)
        return;
    // Asks only for rows that the copy doesn't hold, so rows already saved are not overwritten
    // until drop_result_copy_rows releases them.
    const std::vector<ZIntRect> runs = result_copy_runs(src, dst, false);
    for (const ZIntRect& run : runs) {
        pixel_ops.copy(map, copy, false, run.get_translated(ZIntVector2(dst.x0, dst.y0)), dst);
        // Marked only after the pixels are there, since the flag promises a usable row.
        for (int y = run.y0; y < run.y1; ++y)
            result_copy_rows[std::size_t(y)] = 1;
    }
    // The copy is not made opaque: the result carries the picture's alpha,
    // and both the overlay's restore (the copy back into the destination)
    // and the quick shape path (the copy warped into it) put the copy's
    // alpha on screen; an opaque copy would lose the picture's transparency
    // there.
    if (!runs.empty())
        result_copies.fetch_add(1, std::memory_order_relaxed);
}

void Beautifier3::drop_result_copy_rows(const ZIntRect& band, const ZIntRect& dest)
{
    for (const ZIntRect& run : result_copy_runs(band, dest, true))
        for (int y = run.y0; y < run.y1; ++y)
            result_copy_rows[std::size_t(y)] = 0;
}

void Beautifier3::restore_result_copy(ZGeneralPixelMap* dst, const ZIntRect& band, const ZIntRect& dest)
{
    ZGeneralPixelMap* copy = render_caches->result_copy;
    if (!copy || !dst)
        return;
    // Only rows the copy holds are written back; the others keep what dst contains.
    for (const ZIntRect& run : result_copy_runs(band, dest, true))
        pixel_ops.copy(copy, dst, false, run.get_translated(ZIntVector2(dest.x0, dest.y0)), dest);
}

void Beautifier3::size_result_copy(const ZGeneralPixelMap* dst, const ZIntRect& dest)
{
    ZGeneralPixelMap*& copy = render_caches->result_copy;
    // A newly made copy has no valid rows, so every flag is cleared. The same happens when the
    // number of flags doesn't fit its height.
    if (B3PixelOps::ensure_compatible(dst, copy, true, dest) || !copy ||
        int(result_copy_rows.size()) != copy->inq_height())
        result_copy_rows.assign(copy ? std::size_t(std::max(0, copy->inq_height())) : 0u, 0);
}

void Beautifier3::size_render_caches(const ZGeneralPixelMap* dst, const ZIntRect& dst_rect, int level)
{
    B3RenderCaches& c = *render_caches;
    const ZGeneralPixelMap* source = source_mip->inq_pixmap(level);
    const ZGeneralPixelMap* level0 = source_mip->inq_pixmap(0);
    // Calculated for one band over the whole frame, since the maps sized here are shared by every
    // band.
    const B3RenderRects rects =
        B3RenderRects::s_calc(dst_rect, ZIntRect(), 2.0 * shape_model.inq_one_cm_in_pixels() * std::ldexp(1.0, -level),
                              prepared_margin_factor, render_warp(), level0->inq_width(), level0->inq_height(), level,
                              0, 1);
    // The padded area reaches beyond dest, so that stages which look at neighbouring pixels find
    // them at the borders. Source, value and masks are sized by it.
    const ZIntRect& padded = rects.padded_dest;
    const ZIntRect& dest = rects.dest;
    const bool wide = source->inq_pixelformat() == zpf_bgra16;
    const zpixelformat_t hsv = wide ? zpf_bgrx8 : zpf_bgra8;
    const zpixelformat_t grey = wide ? zpf_y16 : zpf_y8;
    const bool hair_on = sections[4] && B3Config::inq_hair_processing_enabled();
    for (int k = 0; k < no_masks; ++k) {
        const ZGeneralPixelMap* mask = masks[std::size_t(k)].get();
        // A slot that isn't needed is emptied, so that later stages can take a null map as "no
        // mask".
        if (!mask || (k == MASK_HAIR && !hair_on) || padded.inq_is_null()) {
            warped_masks[std::size_t(k)].reset();
            continue;
        }
        ZGeneralPixelMap* slot = warped_masks[std::size_t(k)].release();
        // True means the map was made anew and holds no mask yet. The flag has it warped at the
        // start of the bands.
        if (B3PixelOps::ensure_compatible(mask, slot, true, padded))
            mask_changed[std::size_t(k)] = true;
        warped_masks[std::size_t(k)].reset(slot);
    }
    if (padded.inq_is_null() || dest.inq_is_null())
        return;
    if (const ZGeneralPixelMap* skin = warped_masks[MASK_SKIN].get()) {
        B3PixelOps::ensure_compatible(skin, c.levels_mask, true, dest);
    } else {
        delete c.levels_mask;
        c.levels_mask = nullptr;
    }
    B3PixelOps::ensure_compatible(source, c.warped_source, true, padded);
    B3PixelOps::ensure_compatible(source, c.warped_hsv, true, dest, hsv);
    B3PixelOps::ensure_compatible(source, c.warped_value, true, padded, grey);
    B3PixelOps::ensure_compatible(source, c.smoothed_value, true, dest, grey);
    ZIntRect band_areas[17], dest_areas[17], eyes_at_level[2], eyes_full[2];
    ZIntVector2 origins[17];
    B3BandRenderer::s_feature_areas(shape_model, render_points(), level, dest, dest, band_areas, dest_areas, origins,
                                    eyes_at_level, eyes_full);
    for (int j = 0; j < B3RenderCaches::no_feature_values; ++j) {
        // A feature outside the rendered frame gets no map, and one left from an earlier frame is
        // deleted.
        if (dest_areas[j].inq_is_null()) {
            delete c.feature_values[std::size_t(j)];
            c.feature_values[std::size_t(j)] = nullptr;
            continue;
        }
        B3PixelOps::ensure_compatible(source, c.feature_values[std::size_t(j)], true, dest_areas[j], grey);
    }
    for (int a = 6; a <= 16; ++a) {
        const ZGeneralPixelMap* area_map = area_maps[std::size_t(s_face_area_map_of(a))];
        // Areas 6 to 16 take slots 0 to 10, and the map's format follows the model's area map, not
        // the picture.
        ZGeneralPixelMap*& slot = c.feature_masks[std::size_t(a - 6)];
        if (!area_map || dest_areas[a].inq_is_null()) {
            delete slot;
            slot = nullptr;
            continue;
        }
        B3PixelOps::ensure_compatible(area_map, slot, true, dest_areas[a]);
    }
    const ZGeneralPixelMap* modeled_like = shading_model ? shading_model->inq_modeled(level) : nullptr;
    B3PixelOps::ensure_compatible(modeled_like ? modeled_like : source, c.modeled, true, dest);
    B3PixelOps::ensure_compatible(modeled_like ? modeled_like : c.warped_hsv, c.modeled_hsv, true, dest);
    B3PixelOps::ensure_compatible(source, c.work_hsv, true, dest, hsv);
    if (mask_shown)
        size_result_copy(dst, dest);
}

void Beautifier3::prepare_for_render(ZIntRect src_rect, ZGeneralPixelMap* dst, ZIntRect dst_rect, int level,
                                     B3RenderHints hints, double margin_factor, bool& flag, int thread_count)
{
    flag = false;
    quick_render = false;
    // Presets the report of the bands; render_reentrant overwrites it only when band 0 returns a
    // stage.
    band_reached.store(6);
    band_rgb_ran.store(false);
    render_caches->reset_barrier_counts();
    if (!source_mip || !dst)
        return;
    prepared_margin_factor = margin_factor;
    const double* P = params.data();
    const ZGeneralPixelMap* level0 = source_mip->inq_pixmap(0);
    // The level the bands read is built here, before they start.
    source_mip->inq_pixmap(level);
    const int shift = std::clamp(level, 0, 30);
    auto changed = [&](int i) {
        // Compared by bits with the last committed render, like the test in
        // apply_picture_controls.
        return std::memcmp(&params[std::size_t(i)], &last_params[std::size_t(i)], sizeof(double)) != 0;
    };

    shape_model.set_params(s_fast_mode, P, shape_warped, sections[0], fix_glasses, hints != 0);
    // Everything below that converts between photograph and display reads these points, so they
    // are calculated right after the parameters are set.
    shape_model.calc_warp_points();
    const bool dst16 = dst->inq_pixelformat() == zpf_bgra16;
    // Another rectangle, another level or another depth makes every cache unusable, even if no
    // parameter was touched.
    geometry_changed = !(dst_rect == last_dest_rect && level == last_mip_level) || dst16 != last_render_16bit;
    irises[0].update_iris_determinant();
    irises[1].update_iris_determinant();
    ZGeneralPixelMap* skin_mask = masks[MASK_SKIN].get();
    if (shading_restart && shading_model)
        shading_model->begin_processing(&pixel_ops, &shape_model, source_mip.get(), skin_mask, face_visible,
                                        shape_model.inq_one_cm_in_pixels(), masks[MASK_HAIR].get(), P[105], false);
    if (fast_relight) {
        if ((shading_restart || geometry_changed) && shading_model)
            shading_model->make_quick_relight_image(dst_rect, level + 1,
                                                    fast_relight->inq_fast_relight_x_image(dst_rect, level),
                                                    &shape_model);
        fast_relight->set_relighting_params(P[125], P[126], P[127]);
    }
    // Cleared once both the shading model and the fast relight picture have seen it; clearing it
    // earlier would leave the second one out of date.
    shading_restart = false;
    if (shading_model)
        shading_model->set_params(P, sections[6], sections[6], !fast_relight);
    // The barrier has to know the number of bands before the first one reaches it.
    barrier.begin(thread_count);

    ZIntRect dest_at_level = dst_rect;
    if (!dest_at_level.inq_is_null())
        dest_at_level.scale_down_by_power_of_two(shift);
    if (geometry_changed) {
        render_level = 0;
        full_render_request = true;
        mask_changed.fill(true);
        // The result copy's rows belong to another frame.
        std::fill(result_copy_rows.begin(), result_copy_rows.end(), 0);
    } else if (hints == RENDER_QUICK && !full_render_request && render_level == 0) {
        // While the shape is being dragged, the last finished result is only warped again. This
        // needs an unchanged frame and no pending full render; then most of the preparation below
        // is skipped.
        quick_render = true;
        size_result_copy(dst, dest_at_level);
        const ZGeneralPixelMap* mask = masks[std::size_t(current_mask_type)].get();
        if (mask) {
            ZGeneralPixelMap* slot = warped_masks[std::size_t(current_mask_type)].release();
            // Sized by the frame itself and not by the padded area, as the quick path has no stage
            // that needs more.
            B3PixelOps::ensure_compatible(mask, slot, true, dest_at_level);
            warped_masks[std::size_t(current_mask_type)].reset(slot);
        }
        return;
    }
    if (render_level == 0) {
        // The eyes may have moved or changed size, so the scaled pictures are made again further
        // down.
        scaled_catch_light.reset();
        for (auto& lens : scaled_contact_lens)
            lens.reset();
    }
    const double cm = shape_model.inq_one_cm_in_pixels();
    if (!inq_is_mask_empty(MASK_SKIN) && skin_mask &&
        (level != last_mip_level || !skin_texture.inq_scaled_skin_texture(level) || changed(104))) {
        skin_texture.make_scaled_skin_texture(level, cm * s_skin_texture_scale(P[104]), level0, skin_mask,
                                              s_fast_mode);
        // Without a texture file nothing was made, and nothing changed.
        flag = skin_texture.inq_scaled_skin_texture(level) != nullptr;
    }
    const ZGeneralPixelMap* texture = skin_texture.inq_scaled_skin_texture(level);
    // A 16-bit texture gets an 8-bit copy, made only when the texture is new or its width changed.
    // render_texture() prefers that copy.
    if (texture && texture->inq_pixelformat() == zpf_bgra16) {
        if (flag || !narrow_texture || narrow_texture->inq_width() != texture->inq_width())
            narrow_texture = std::make_unique<ZGeneralPixelMap>(*texture, zpf_bgra8);
    } else {
        narrow_texture.reset();
    }
    // Must stand before the sharpness and eye white steps below, which measure again what this
    // clears.
    if (changed(44) || changed(45) || changed(46) || changed(48))
        reset_image_values();
    // The skin paints in their parameter order; the grease follows P[29]
    // (applied with -P[29] when it is negative).
    if (sections[8] || P[29] < 0.0) {
        static const int paint_of[4] = {PAINT_FACE_SHAPE, PAINT_HIGHLIGHTER, PAINT_DIMENSION, PAINT_GREASE};
        for (int k = 0; k < 4; ++k) {
            SkinPaint& paint = skin_paints[std::size_t(paint_of[k])];
            // Grease is applied for negative values only: P[29] = -0.3 gives strength 0.3, and a
            // positive value gives 0. The other three paints take P[185] to P[187].
            const double strength = k == 3 ? (P[29] < 0.0 ? -P[29] : 0.0) : P[185 + k];
            // A loaded paint stays when its strength is 0 or when it already fits the size of dst
            // and nothing upstream has changed.
            const bool kept = strength == 0.0 || (render_level != 0 && !paint.inq_reload() && paint.inq_has_paint() &&
                                                  paint.inq_warped_width() == dst->inq_width() &&
                                                  paint.inq_warped_height() == dst->inq_height());
            if (kept) {
                if (render_level == 0)
                    paint.set_reload(true);
            } else {
                paint.load_paint(dst->inq_width(), dst->inq_height(), makeup_folder);
            }
        }
    }
    const B3RenderRects rects = B3RenderRects::s_calc(dst_rect, src_rect, 2.0 * cm * std::ldexp(1.0, -level),
                                                      margin_factor, render_warp(), level0->inq_width(),
                                                      level0->inq_height(), level, 0, 0);
    ZIntRect band_areas[17], dest_areas[17], eyes_at_level[2], eyes_full[2];
    ZIntVector2 origins[17];
    B3BandRenderer::s_feature_areas(shape_model, render_points(), level, rects.dest, rects.band, band_areas, dest_areas,
                                    origins, eyes_at_level, eyes_full);
    if (face_visible) {
        calc_eye_white_data(eye_white.data());
        if (shading_model) {
            // The shading model keeps its white point in 8-bit levels (0 ..
            // 255); the eye statistics measure a 16-bit photograph's whites
            // in its own levels, which the model would hold at 255.
            const int levels = level0->inq_pixelformat() == zpf_bgra16 ? 257 : 1;
            int mean_white[3];
            // The average of both eyes in 8-bit levels: a 16-bit mean of 51400 gives 51400 / 257 =
            // 200.
            mean_white[0] = int((eye_white[0].white_b + eye_white[1].white_b) / 2) / levels;
            mean_white[1] = int((eye_white[0].white_g + eye_white[1].white_g) / 2) / levels;
            mean_white[2] = int((eye_white[0].white_r + eye_white[1].white_r) / 2) / levels;
            shading_model->prepare_for_render(&pixel_ops, dst, rects.dest, level, &shape_model, mean_white);
        }
    }
    if (render_sharpness == -1) {
        // Measured around both eyes, or around one when the other lies outside the frame. The
        // border adds a tenth of the width so that the lashes' edges are included.
        ZIntRect eyes = eyes_full[0];
        if (eyes.inq_is_null())
            eyes = eyes_full[1];
        else if (!eyes_full[1].inq_is_null())
            eyes.set_union(eyes_full[1]);
        if (!eyes.inq_is_null())
            eyes.add_border(eyes.inq_width() / 10);
        render_sharpness = B3PixelOps::inq_sharpness(level0, eyes);
    }
    // A static shared by all pixel operations, so it has to be set before the bands start. It
    // halves with each level: a sharpness of 2 at level 1 gives 3.
    PixelOperationBase::s_sharpness = render_sharpness * 3.0 / std::ldexp(1.0, shift);
    if (sections[8] && makeup_set)
        prepare_makeup(dst_rect, level, hints);

    vignette_active = sections[7] && P[351] != 0.0;
    setup_cache(render_caches->rgb_result, true, dst);
    // Without a frame of its own the vignette covers the whole picture.
    const ZIntRect frame = vignette_frame.inq_is_null() ? level0->inq_irect() : vignette_frame;
    if (vignette_renderer)
        vignette_renderer->prepare(P[351], P[357], P[352], ZF_Pixel(P[353], P[354], P[355], 1.0),
                                   (frame.inq_width() >> shift) + 1, (frame.inq_height() >> shift) + 1,
                                   frame.x0 >> shift, frame.y0 >> shift, P[358], P[359]);
    // May flag masks as changed when it makes new maps, so it has to run before the test below
    // that lowers the level for changed masks.
    size_render_caches(dst, dst_rect, level);
    // A changed mask is warped again at the bands' entry; the stages from
    // the skin blur on read it.
    if (render_level > 1 && (mask_changed[0] || mask_changed[1] || mask_changed[2]))
        render_level = 1;
    // The warp stage makes a new source for the shading.
    if (render_level == 0 && shading_model)
        shading_model->force_reshading = true;
    pixel_ops.prepare_to_render();
    irises[0].update_iris_determinant();
    irises[1].update_iris_determinant();
    // Render irises only from a measured iris; an unset one (axes (-1, -1),
    // determinant 0) leaves its render iris unusable, and the eye
    // operations skip it.
    for (int k = 0; k < 2; ++k) {
        Iris& render_iris = irises[std::size_t(2 + k)];
        const Iris& source_iris = irises[std::size_t(k)];
        if (face_visible && source_iris.inq_usable())
            render_iris.init_from(source_iris, ZVector2(P[73 + k] * cm, P[75 + k] * cm), level,
                                  rects.dest.inq_is_null() ? ZVector2(0, 0)
                                                           : ZVector2(rects.dest.x0, rects.dest.y0),
                                  P[77 + k], P[79 + k], shape_model.inq_dest_warp_points(),
                                  shape_model.inq_source_warp_points(), shape_model.inq_warp_triangles());
        else
            render_iris.reset();
    }
    // Comes after the render irises, because the lens pictures are placed by their centres and
    // axes. Each is made only when it is missing.
    if (catch_light && !scaled_catch_light)
        make_scaled_catch_light_image(0, eyes_at_level);
    if (contact_lens && !scaled_contact_lens[0])
        make_scaled_contact_lens_image(0, eyes_at_level, P[151], P[152]);
}

int Beautifier3::s_face_area_map_of(int area)
{
    // The face area maps are held in the order cheeks, eyelids, crow's
    // feet, eye bags, around the brows, around the mouth.
    static const int map_of_area[11] = {3, 3, 2, 2, 4, 4, 5, 0, 0, 1, 1};
    // Area 6 takes map 3, the eye bags, and area 13 takes map 0, the cheeks. Anything outside 6 ..
    // 16 gives -1, which callers must not use as an index.
    return area >= 6 && area <= 16 ? map_of_area[area - 6] : -1;
}

// The makeup colours end before the vignette's parameters (P[351] on).
static_assert(Beautifier3::makeup_colour_params + MakeupFaceGroup::no_colour_params <= 351,
              "the makeup colour parameters overlap the vignette's");

void Beautifier3::prepare_makeup(const ZIntRect& dst_rect, int level, B3RenderHints hints)
{
    const double* P = params.data();
    const double cm = shape_model.inq_one_cm_in_pixels();
    // The third value is the light's strength: P[127] = 0 gives 0.5, or 2.5 with fast relighting,
    // and 0 when section 6 is off. The caller has checked that makeup_set exists.
    makeup_set->set_lighting(0.68 * P[125], 0.68 * P[126],
                             (P[127] + 1.0) * 0.5 * (fast_relight ? 5.0 : 1.0) * (sections[6] ? 1.0 : 0.0));
    makeup_set->set_markup_points(shape_model, hints == RENDER_FULL_FAST);
    makeup_set->set_markup(render_points(), shape_model.inq_warp_triangles(), shape_model.inq_mouth_shut(), dst_rect,
                           level);
    const std::array<int, 3> white =
        shading_model ? shading_model->inq_white_point() : std::array<int, 3>{{255, 255, 255}};
    double gains[3];
    s_makeup_colour_gains(P, gains);
    makeup_set->set_colours(P + makeup_colour_params, white.data(), gains[0], gains[1], gains[2]);
    makeup_set->set_lipstick_coverage(P[203]);
    // Uses the sharpness that prepare_for_render has measured just before, so makeup cannot be
    // prepared ahead of it.
    makeup_set->set_sharpness(s_makeup_sharpness(render_sharpness, P[204], cm, level));
    const ZVector2 axis = shape_model.inq_forehead_center() - shape_model.inq_chin_center();
    // Parameters 205 and 206 lie side by side, so a single comparison covers both.
    const bool changed = std::memcmp(&params[205], &last_params[205], 2 * sizeof(double)) != 0;
    // The axis from chin to forehead, reduced to a hundredth, gives the makeup images the
    // direction and size of the face.
    makeup_set->prepare_images(P[205], P[206], ZVector2(axis.x / 100.0, axis.y / 100.0), changed);
}

void Beautifier3::s_makeup_colour_gains(const double* P, double gains[3])
{
    const double v = (P[167] + 1.0) * (1.0 + 0.5 * P[168]) * (1.0 + 0.5 * P[173]) * (1.0 + 0.25 * P[172]) *
                     (1.0 + 0.25 * P[174]);
    // The same two factors as in s_picture_tone_values, but in the opposite order. With only
    // P[165] = 1 the gains are 0.909, 1 and 1.1; with all values at 0 they are 1.
    const double w0 = 1.0 + 0.1 * P[165], w1 = 1.0 + 0.1 * P[166];
    gains[0] = v / (w0 * w1);
    gains[1] = v * w1;
    gains[2] = v * w0 / w1;
}

void Beautifier3::make_scaled_catch_light_image(int, const ZIntRect* eyes)
{
    scaled_catch_light.reset();
    if (!catch_light || catch_light->inq_is_empty() || !eyes)
        return;
    // One picture serves both eyes, so it takes the larger width and the larger height of the two
    // boxes.
    int box_w = 0, box_h = 0;
    for (int e = 0; e < 2; ++e)
        if (!eyes[e].inq_is_null()) {
            box_w = std::max(box_w, eyes[e].inq_width());
            box_h = std::max(box_h, eyes[e].inq_height());
        }
    // Boxes without area, or with a side above 65536 pixels, give no picture and so no oversized
    // allocation.
    if (box_w <= 0 || box_h <= 0 || box_w > 1 << 16 || box_h > 1 << 16)
        return;
    auto scaled = std::make_unique<ZGeneralPixelMap>(box_w, box_h, zpf_bgra8);
    scaled->clear();
    const ZGeneralPixelMap light(*catch_light, zpf_bgra8);
    // The light is drawn as a square as high as the box and centred across it: a box of 60 x 20
    // takes columns 20 to 39, and the rest stays transparent.
    scaled->stretch_copy_rect(&light, light.inq_irect(), ZIntRect(ZIntVector2((box_w - box_h) / 2, 0), box_h, box_h));
    scaled_catch_light = std::move(scaled);
}

void Beautifier3::make_scaled_contact_lens_image(int, const ZIntRect* eyes, double size_0, double size_1)
{
    delete_scaled_contact_lens_images();
    if (!contact_lens || contact_lens->inq_is_empty() || !eyes)
        return;
    const ZGeneralPixelMap lens(*contact_lens, zpf_bgra8);
    const double lens_w = lens.inq_width(), lens_h = lens.inq_height();
    ZIntVector triangles(6);
    // Two triangles share the diagonal from corner 0 to corner 2 and together cover the lens.
    const int t[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i)
        triangles[i] = t[i];
    for (int k = 0; k < 2; ++k) {
        const Iris& iris = irises[std::size_t(2 + k)];
        const ZIntRect& box = eyes[k];
        // An eye without a usable iris or a box in the frame is passed over, and its slot stays
        // empty.
        if (!iris.inq_usable() || box.inq_is_null() || box.inq_width() <= 0 || box.inq_height() <= 0 ||
            box.inq_width() > 1 << 16 || box.inq_height() > 1 << 16)
            continue;
        // The lens reaches a little beyond the iris: size 0 gives 1.1 times the axes and size 1
        // gives 1.3 times.
        const double s = 1.1 + 0.2 * (k == 0 ? size_0 : size_1);
        const ZVector2 c = iris.inq_centre(), a = iris.inq_axis_a() * s, b = iris.inq_axis_b() * s;
        const ZVector2 corner(box.x0, box.y0);
        // The four corners around the iris, relative to the eye's box. Their order must match the
        // corners in from, or the lens would come out twisted.
        const ZVector2 to[4] = {c + a + b - corner, c + a - b - corner, c - a - b - corner, c - a + b - corner};
        const double from[8] = {0, 0, 0, lens_w, lens_h, lens_w, lens_h, 0};
        ZIntVector src_points(8), dst_points(8);
        bool finite = true;
        for (int i = 0; i < 4; ++i) {
            // The warp takes its points in 1/256 pixel, so a coordinate of 10.5 becomes 2688.
            src_points[2 * i] = int(from[2 * i] * 256);
            src_points[2 * i + 1] = int(from[2 * i + 1] * 256);
            // Limits each coordinate to a million, so that 256 times its value still fits an int;
            // a NaN fails the comparison as well. One bad corner drops the lens for this eye.
            finite = finite && std::fabs(to[i].x) < 1e6 && std::fabs(to[i].y) < 1e6;
            if (finite) {
                dst_points[2 * i] = int(std::lround(to[i].x * 256));
                dst_points[2 * i + 1] = int(std::lround(to[i].y * 256));
            }
        }
        if (!finite)
            continue;
        auto scaled = std::make_unique<ZGeneralPixelMap>(box.inq_width(), box.inq_height(), zpf_bgra8);
        scaled->clear();
        // The pyramid lets the warp shrink a large lens picture without skipping pixels.
        ZMipMap mip(&lens, true, false);
        scaled->warp(&mip, src_points, dst_points, triangles, scaled->inq_irect());
        scaled_contact_lens[std::size_t(k)] = std::move(scaled);
    }
}

void Beautifier3::render_reentrant(ZIntRect band, ZGeneralPixelMap* dst, ZIntRect dst_rect, int level,
                                   B3RenderHints hints, double margin_factor, bool flag, int band_index, int no_bands)
{
    if (!source_mip || !dst)
        return;
    // Runs on several threads at once, so each band has a renderer of its own; the engine behind
    // it is shared.
    B3BandRenderer renderer(*this, band, dst, dst_rect, level, hints, margin_factor, flag, band_index, no_bands);
    const int reached = renderer.run();
    // Only band 0 reports, so the committed level comes from a single band. A negative result
    // keeps the preset.
    if (reached >= 0 && band_index == 0)
        band_reached.store(reached);
}

void Beautifier3::rendering_finished(ZGeneralPixelMap* dst, ZIntRect, ZIntRect dst_rect, int level,
                                     B3RenderHints hints)
{
    // A render whose RGB stage ran shows a final result.
    if (band_rgb_ran.load())
        result_provisional = false;
    // True for every render that ran the pipeline. After a quick render the parameters are not
    // committed, so they still count as changed for the full render that follows.
    if (hints != RENDER_QUICK || full_render_request || render_level != 0 || !quick_render) {
        commit_render_state(band_reached.load());
        last_warped_shape = shape_model.inq_dest_warp_points();
        // With the level and depth below, this is what the next prepare_for_render compares to see
        // whether its frame is still the same.
        last_dest_rect = dst_rect;
        last_mip_level = level;
        full_render_request = false;
        last_render_16bit = dst && dst->inq_pixelformat() == zpf_bgra16;
        if (mask_shown)
            result_provisional = true;
        // Cleared only when the shading section is on; otherwise the request waits until shading
        // is really done.
        if (sections[6] && shading_model)
            shading_model->force_reshading = false;
    } else {
        // A quick render only reshaped the last result; the next full render
        // runs the whole pipeline (render level 0).
        result_provisional = true;
        if (mask_shown)
            mask_changed[std::size_t(current_mask_type)] = false;
    }
    quick_render = false;
    for (SkinPaint& paint : skin_paints)
        paint.unload_paint();
}
