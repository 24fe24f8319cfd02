// Beautifier3: the face-retouch engine. One engine holds everything needed
// to retouch one face of a photograph: the source image and its colour
// profile, the face class and its model data, the landmark shape, the 360
// retouch parameters in their sections, the fifteen list parameters, the
// masks and the collaborators (shading model, makeup set, skin texture and
// paints, brush, hair-comb editor, colour effects, render threads).
//
// The face editor drives it in this order: construct, init with the data
// folder, load_models and set_makeup_dir for the face class,
// set_image_to_process, reset and set_markup_shape, set_shape_from_markup
// and set_data_from_server; then any number of parameter, section, list and
// toggle changes. Every setter lowers the render level (the first render
// stage that must run again) and marks that stage changed instead of
// rendering at once.
//
// The engine is large: create it on the heap. It is not locked: one
// controlling thread calls it at a time.
#pragma once

#include "Beautifier/B3ListParamType.h"
#include "Beautifier/Engine/ColorMatch.h"
#include "Beautifier/Engine/Iris.h"
#include "Beautifier/ModelData/FaceInfo.h"
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/EyeWhitenData.h"
#include "Beautifier/Shape/B3ShapeModel.h"
#include "Beautifier/Skin/B3SkinTexture.h"
#include "Beautifier/Skin/SkinPaint.h"
#include "Beautifier/Engine/B3RenderRects.h"
#include "Beautifier/Engine/BaseB3ModeEditor.h"
#include "Beautifier/Engine/SyncThreads.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class B3BandRenderer;
class B3ModeEditor;
struct B3RenderCaches;
class B3SpotDetector;
class B4ShadingModel;
class BeautifyThread;
class BrushController;
class FastRelight;
class MakeupFaceGroup;
class SkinHairFinderBase;
class VignetteRenderer;
class ZbDataCache;
class ZGeneralPixelMap;
class ZICC;
class ZLoadBalancer;
class ZMipMap;

class Beautifier3 final : public BaseB3ModeEditor
{
public:
    enum MaskType : int { MASK_SKIN = 0, MASK_HAIR = 1, MASK_RESTORE = 2 };
    enum EditMode : int { EDIT_NORMAL = 0, EDIT_HAIR_COMB = 1 };
    // The nine switchable parameter sections are 0-8; 9-11 are stored
    // flags without further effect. Sections 4 and 5 are the hair sections.
    typedef int ParamSectionType;

    enum { no_params = 360, no_section_flags = 12, no_masks = 3, no_stages = 8 };

    // Passed to the pixel operations, the shading model and the render
    // stages; nothing in the application sets it.
    static bool s_fast_mode;
    // When set, each new engine makes its fast relight.
    static bool s_fast_relight_mode;
    // Makes the skin and hair finder of an engine; empty until the
    // application installs its own (SkinHairFinderThirdParty::install).
    static std::function<std::unique_ptr<SkinHairFinderBase>(Beautifier3*)> s_skin_hair_mask_creator;

    // One render thread, or one per processor with use_all_cores (two or
    // more threads also make the band balancers); a brush controller only
    // with brushing.
    explicit Beautifier3(bool use_all_cores = false, bool enable_brushing = false);
    ~Beautifier3();
    Beautifier3(const Beautifier3&) = delete;
    Beautifier3& operator=(const Beautifier3&) = delete;

    // --- Teardown helpers and image-derived state ------------------------
    // Deletes the masks whose bit (1 << type) is set (bits beyond 2
    // ignored), detaching the brush from a mask it is painting first.
    void free_masks(int bits);
    // Forgets what was derived from the image (eye-white data, colour match,
    // irises' axes and pupil ratio) and names the skin paints ("Oval",
    // "Highlighter", "Dimension", "Grease"), each to be reloaded.
    void reset(bool all);
    void reset_image_values();
    // Drops the render caches the stages rebuild (not the warped masks, the
    // catch-light and contact-lens images), the scaled skin textures, and
    // sets the shading restart.
    void clear_caches() override;
    // Makes slot a map of like's size and format when wanted (reformatting
    // an existing map), else deletes it.
    static void setup_cache(ZGeneralPixelMap*& slot, bool wanted, const ZGeneralPixelMap* like);
    // Keeps map's rows of src (at the render level; dst is the frame the
    // result copy covers) in the result copy, unless the copy already holds
    // them: a row stays held from the band that copied it until a band
    // redraws the clean result there (the composite), the copy is remade or
    // the caches are cleared. So the overlay of a second render, and every
    // quick shape render after the first, start from the clean result of the
    // last full render, not from what is on screen. The picture's alpha is
    // kept (see the definition).
    void ensure_copy_of_result(ZGeneralPixelMap* map, ZIntRect& src, ZIntRect& dst);
    // How many band copies ensure_copy_of_result made since the engine was
    // built (one per band that copied rows).
    long inq_no_result_copies() const { return result_copies.load(std::memory_order_relaxed); }

    // --- Set-up ----------------------------------------------------------------
    // Catch-light and contact-lens folders, the skin texture, the hair
    // palette and the shading model of the data folder.
    void init(const ZFileLocation& data_folder);
    // The face class's model data (from the model cache, the process-wide
    // one unless another is set) and shading data; parameters cleared.
    // The cache's exceptions reach the caller.
    void load_models(const FaceInfo& info, const ZICC* icc);
    void set_model_cache(ZbDataCache* cache) { model_cache = cache; }
    ZbDataCache* inq_model_cache() const { return model_cache; }
    void set_makeup_dir(const ZFileLocation& folder, bool flag);
    void set_mirrored(bool mirrored, const ZShortVectorN& mirror_map);
    void set_auto_colour_ratios(double a, double b, double c);
    // 127 without a shading model, else its mean brightness truncated.
    int inq_mean_brightness(int channel) const;

    // --- Image and shape input ---------------------------------------------
    // Same pixel format as before: the masks are kept. Another one: every
    // mask is converted to the new sample width and marked changed, and the
    // caches are cleared.
    void set_image_to_process(std::shared_ptr<const ZGeneralPixelMap> image, const std::shared_ptr<const ZICC>& profile);
    std::shared_ptr<const ZGeneralPixelMap> inq_image_to_process() const { return source_image; }
    std::shared_ptr<const ZICC> inq_profile() const { return profile; }
    void invalidate_update_image();
    void set_markup_shape(const ZVector& points, bool flag);
    void markup_shape_changed(bool flag);
    void markup_changed(bool keep);
    // The head-turn class (-2 .. 2) of five landmark points: a and d span the
    // first line, b and e the second, c is the centre.
    int calc_model_orientation(const ZVector2& a, const ZVector2& b, const ZVector2& c, const ZVector2& d,
                               const ZVector2& e, bool allow_profile) const;
    // The class of o = 2 (t - 0.5): 0 below 0.4 in size (and for NaN), else
    // its sign, doubled from 1.35 on; held to -1 .. 1 without profiles.
    static int s_orientation_class(double o, bool allow_profile);
    void set_shape_from_markup();
    void set_data_from_server();
    // The skin and hair masks of the processed face (kept when the face
    // editor has just loaded them), the shading restarted for them and the
    // hair mask handed to the shape model.
    void process_client_data();
    void update_hair_shape();
    void set_is_visible_face(bool visible) { face_visible = visible; }
    // The palette entry nearest the hair (nothing with hair processing off
    // or an empty palette).
    void initialise_hair_colour();
    // Clears the eye-white data; with scaled contact lenses, drops them and
    // lowers the render level to 4. The caller fills the record (0 or 1).
    Iris& update_iris(int index);
    // The two eyes' white and iris statistics of level 0 of the source,
    // over the whole picture, from the shape's points (the current shape,
    // or the base shape before any reshaping), its eye contours and the
    // photograph's irises. Nothing without an image.
    void calc_eye_white_data(EyeWhitenData* out);

    // --- Parameters, sections and lists --------------------------------------
    void clear_params();
    // Copies no_params values (null: nothing) and passes them, with section
    // 5's flag, to the hair-comb editor; then update_dirty_level.
    void set_params(const double* values);
    void update_dirty_level();
    // update_dirty_level, then rebuilds the masks that are missing: skin and
    // hair also when not loaded, the restore mask only when absent.
    void recalc_from_params();
    void force_rerender();
    bool inq_shape_update_needed() const { return render_level == 0; }
    // Sections 4 and 5 only with hair processing on; sections outside
    // 0 .. 11 are refused.
    void set_section_enabled(ParamSectionType section, bool enabled, bool force);
    bool inq_section_enabled(ParamSectionType section) const;
    void set_remove_red_eye(bool on);
    void set_fix_glasses(bool on);
    void set_target_hair_color(int index);
    int inq_target_hair_color() const { return target_hair_colour; }
    QStringList inq_list(B3ListParamType type) const;
    QString inq_list_value(B3ListParamType type) const;
    // Only a value of inq_list(type) is taken (case counts); empty values
    // and values with '/' or '..' never are.
    void set_list_value(B3ListParamType type, const QString& value);
    void set_catch_light_path(const ZFileLocation& path);
    void set_contact_lens_path(const ZFileLocation& path);
    void delete_scaled_contact_lens_images();
    void set_skin_texture_default();
    bool set_skin_texture_filename(const ZUString& name);

    // The commit of a finished render: the current parameters, section
    // flags and vignette flag become the last-rendered ones, the mask update
    // area and the mask-changed flags are cleared, the stage marks too, and
    // the render level rises to the level the bands reached.
    void commit_render_state(int reached);

    // --- Rendering ---------------------------------------------------------
    // Fills dst with the retouched pixels of rect (full-resolution pixels of
    // the photograph) at 1 / 2^level scale. rect is cut to the photograph
    // and to what dst holds at the level; a pending mask update area is the
    // area the bands render. Areas of more pixels at the level than the job
    // limit (-1: 20,000,000) render in successive jobs when allow_jobs is
    // set. margin_factor scales the render margin (1 final, 0.5
    // interactive). Nothing without a source image, a destination or with a
    // level outside 0 .. 8.
    void update_area(ZGeneralPixelMap* dst, ZIntRect rect, int level, bool clear_caches_after, B3RenderHints hints,
                     bool allow_jobs, double margin_factor, int job_pixel_limit = -1);
    void update_area_split_into_jobs(EditMode mode, ZGeneralPixelMap* dst, ZIntRect src_rect, ZIntRect dst_rect,
                                     int level, bool clear_caches_after, B3RenderHints hints, bool allow_jobs,
                                     double margin_factor, int job_pixel_limit);
    void update_area_multi_thread(EditMode mode, ZGeneralPixelMap* dst, ZIntRect src_rect, ZIntRect dst_rect,
                                  int level, B3RenderHints hints, double margin_factor);
    static bool inq_full_update_required(B3RenderHints hints);
    void prepare_for_render(ZIntRect src_rect, ZGeneralPixelMap* dst, ZIntRect dst_rect, int level,
                            B3RenderHints hints, double margin_factor, bool& flag, int no_threads) override;
    void render_reentrant(ZIntRect band, ZGeneralPixelMap* dst, ZIntRect dst_rect, int level, B3RenderHints hints,
                          double margin_factor, bool flag, int band_index, int no_bands) override;
    void rendering_finished(ZGeneralPixelMap* dst, ZIntRect src_rect, ZIntRect dst_rect, int level,
                            B3RenderHints hints) override;
    // Replaces the render threads and balancers with n (at least 1) before
    // the first render; refused (warned) once a render has fixed the
    // barrier's participant count.
    bool set_no_render_threads(int n);
    // True while the picture on screen came from a quick or mask-overlay
    // render.
    bool inq_result_provisional() const { return result_provisional; }
    int inq_reached_level() const { return reached_level; }
    const ZIntRect& inq_last_dest_rect() const { return last_dest_rect; }
    int inq_last_mip_level() const { return last_mip_level; }
    bool inq_last_render_16bit() const { return last_render_16bit; }
    // How many jobs the last update_area rendered in, and their rectangles.
    int inq_no_last_jobs() const { return int(last_jobs.size()); }
    const std::vector<ZIntRect>& inq_last_jobs() const { return last_jobs; }
    // The bands the last job ran (one per render thread).
    const std::vector<ZIntRect>& inq_last_bands() const { return last_bands; }
    ZLoadBalancer* inq_balancer(EditMode mode) const { return balancers[std::size_t(mode & 1)].get(); }
    // The render caches and the run counters of the band stages.
    const B3RenderCaches& inq_render_caches() const { return *render_caches; }

    // The picture controls (section 7) on map over band inside dest (both
    // at the render level, map covering dest): nothing when every picture
    // parameter (165 .. 176) is 0.
    void apply_picture_controls(ZGeneralPixelMap* map, ZIntRect band, ZIntRect dest, int band_index);
    // The tone values of the picture controls from parameters 165 .. 176 of
    // params, and of the lighting exposure from P[162], P[163], P[164].
    static void s_picture_tone_values(const double* params, double d[14]);
    static void s_lighting_tone_values(double p162, double p163, double p164, double d[14]);
    // The skin texture's scale for P[104]: 1 + 0.5 p above 0, else
    // 1 / (1 - 0.5 p).
    static double s_skin_texture_scale(double p104);
    // The makeup's sharpness at the level: s = sharpness (1 + p204)^2 0.35,
    // at least p204 cm / 30 when p204 > 0, divided by 2^level.
    static double s_makeup_sharpness(double sharpness, double p204, double one_cm, int level);
    // The makeup's channel gains from the picture controls: with
    // V = (P[167] + 1)(1 + 0.5 P[168])(1 + 0.5 P[173])(1 + 0.25 P[172])
    // (1 + 0.25 P[174]), W0 = 1 + 0.1 P[165], W1 = 1 + 0.1 P[166]:
    // V / (W0 W1), V W1, V W0 / W1.
    static void s_makeup_colour_gains(const double* params, double gains[3]);
    // The makeup set's colour parameters start here (MakeupFaceGroup's
    // no_colour_params values, layer by layer).
    static constexpr int makeup_colour_params = 207;
    // The makeup set's share of the preparation (section 8 with a makeup
    // set): its light, the shape's tables and points, colours, lipstick
    // coverage, sharpness and shading amounts for this render.
    void prepare_makeup(const ZIntRect& dst_rect, int level, B3RenderHints hints);
    // The catch-light image fitted to the eyes: a cleared 8-bit map as wide
    // as the wider eye rectangle and as high as the higher one, with the
    // whole image stretched into the square of the box's height centred
    // across it. Nothing without an image or with empty eye rectangles.
    void make_scaled_catch_light_image(int, const ZIntRect* eyes_at_level);
    // The contact-lens image fitted to each render iris: per eye a cleared
    // 8-bit map of the eye rectangle's size, the lens warped onto the
    // iris's axes grown by 1.1 + 0.2 size_k. An eye without a usable render
    // iris or rectangle gets no lens.
    void make_scaled_contact_lens_image(int, const ZIntRect* eyes_at_level, double size_0, double size_1);
    // The vignette's frame (full resolution; null: the whole picture).
    void set_vignette_frame(const ZIntRect& frame) { vignette_frame = frame; }
    // The image values the bands search once per picture: the lips' white
    // points (two records of blue, green, red, score) and the teeth's; -1
    // in the first entry while unset.
    const int* inq_lip_white_point(int lip) const { return lip_white_point[lip & 1]; }
    const int* inq_teeth_data() const { return teeth_data; }
    int inq_render_sharpness() const { return render_sharpness; }
    // Makeup colours corrected by the shading model's white point; nothing
    // in the application sets it.
    static bool s_colour_correct_makeup;

    // --- Masks (the part the set-up needs) ---------------------------------
    ZGeneralPixelMap* inq_mask(MaskType type) const;
    // New skin and hair masks of the source's size (zero, changed, not
    // loaded); the restore mask stays absent.
    void clear_masks();
    void invalidate_masks();
    void set_mask_loaded(MaskType type, bool loaded);
    bool inq_mask_changed(MaskType type) const { return valid_mask(type) && mask_changed[std::size_t(type)]; }
    bool inq_mask_loaded(MaskType type) const { return valid_mask(type) && mask_loaded[std::size_t(type)]; }
    bool inq_mask_empty(MaskType type) const { return !valid_mask(type) || mask_empty[std::size_t(type)]; }
    unsigned int inq_mask_colour(MaskType type) const;

    // --- Masks: rebuilding, display updates, spots -------------------------
    // Display areas are in the reshaped face's geometry, masks in the
    // photograph's; the two are mapped through the shape's warp points.
    bool inq_is_mask_empty(MaskType type) const;
    void set_mask_color(MaskType type, unsigned int rgba);
    // The current level 0 becomes the masks' source: reset_mask(false, ..)
    // keeps masks the face editor has just loaded.
    void set_masks_loaded();
    void set_mask_height_extension(int extension) { mask_height_extension = extension; }
    int inq_mask_height_extension() const { return mask_height_extension; }
    // Rebuilds the masks of bits (1 skin, 2 hair, 4 restore) through the
    // installed finder factory (empty: std::bad_function_call; a VException
    // while the finder is made: ZProgramErrorException with its text),
    // unless level 0 is still the masks' source and force is false. The
    // hair mask only with hair processing on; the restore mask all full.
    void reset_mask(bool force, int bits);
    // With a skin mask that is not empty: the shading restarts, render level
    // at most 1.
    void reset_shading();
    void mask_editing_finished(MaskType type);
    // Joins a display area (null: nothing at all) to the mask update area,
    // or hands it to the hair-comb editor while it edits the hair mask.
    void set_display_to_upate_mask(MaskType type, ZIntRect& area);
    void invalidate_cur_mask();
    bool show_mask(MaskType type);
    bool hide_mask();
    // Marks the skin's spots at threshold (-1: none), taking back earlier
    // marks first when the threshold falls to none or rises.
    void detect_spots(int threshold);
    // Edge-aware smoothing of one mask, guided by the photograph, at the
    // level no wider than 1024 pixels and stretched back (undo saved
    // first). Nothing for an absent mask.
    void smooth_mask(MaskType type);
    // The level smooth_mask works at: the smallest s with width >> s <= 1024.
    static int s_mask_smoothing_level(int width);
    // The smoothing itself on one level, in place: guide a colour map of the
    // mask's size and depth, radius in pixels, threshold T (4000 at 8 bits,
    // 272483534 at 16).
    static void s_smooth_mask_level(ZGeneralPixelMap* mask, const ZGeneralPixelMap* guide, double radius,
                                    std::uint64_t threshold);
    static MaskType inq_mask_type_for_editor(EditMode mode) { return mode == EDIT_HAIR_COMB ? MASK_HAIR : MASK_SKIN; }
    const ZIntRect& inq_mask_update_area() const { return mask_update_area; }
    bool inq_full_render_request() const { return full_render_request; }
    MaskType inq_current_mask_type() const { return MaskType(current_mask_type); }
    bool inq_mask_shown() const { return mask_shown; }
    bool inq_brushed() const { return brushed; }
    int inq_spot_threshold() const { return spot_threshold; }
    // A display position in the photograph, a photograph area on display.
    ZVector2 to_photograph(const ZVector2& display) const;
    ZIntRect to_display(const ZIntRect& photograph) const;

    // --- Brushing and undo (positions on display; brushing needs the brush
    // controller, positions or radii that are not finite do nothing) ------
    void cur_tool_changed(bool flag) { tool_flag = flag; }
    bool start_brushing(MaskType mask, const ZVector2& pos, double radius, double softness, double opacity,
                        double value, bool graph_cut, double smartness);
    bool drag_mouse(const ZVector2& pos, double opacity, bool graph_cut, ZIntRect& changed, double smartness);
    void apply_brush_strokes();
    bool hover_mouse(MaskType mask, const ZVector2& pos, double radius, double softness, double opacity, double value,
                     ZIntRect& changed, bool graph_cut, double smartness);
    bool hover_leave(MaskType mask, ZIntRect& changed);
    void finish_brushing();
    void mask_tool_changed(MaskType mask);
    void clear_mask_cache();
    // The part of the mask before the last stroke (photograph geometry) and
    // the current mask type; the caller owns *saved.
    void get_undo_data(ZGeneralPixelMap** saved, ZIntRect* area, MaskType* type);
    // Swaps the saved pixels back; the display update covers the area on
    // display.
    void perform_undo(ZGeneralPixelMap* saved, ZIntRect& area, MaskType type);

    // --- Edit modes ------------------------------------------------------------
    // Entering a mode other than the normal one: level 0 of the source goes
    // back to the untouched working image, the normal result is rendered
    // into the edit base image, and the mode's editor starts from it with
    // the mask warped to the display. Out of memory while the editor starts:
    // the edit base and the warped mask are dropped, the editor's caches
    // cleared, the mode stays and the exception is passed on.
    void enter_edit_mode(EditMode mode, MaskType mask);
    // Leaving it bakes the editor's result (when it has effect or changes)
    // into level 0 of the source, applies the other editors, and renders
    // the normal result afresh. Nothing in the normal mode.
    void exit_edit_mode(MaskType mask);
    void set_normal_edit_mode();
    void set_hair_comb_mode(bool on);
    bool inq_mode_editors_need_update() const;
    // Renders, in key order, the changes of every editor but mode's that
    // has changes, each from the previous one's output; false when none had
    // any.
    bool apply_all_editor_changes_except(EditMode mode, ZIntRect& area, ZGeneralPixelMap* src,
                                         ZGeneralPixelMap* dst);
    void pre_apply_editor_changes(MaskType mask, ZIntRect& area, EditMode mode, ZGeneralPixelMap* src,
                                  ZGeneralPixelMap* dst);
    void apply_editor_changes(EditMode mode, ZIntRect src_area, ZIntRect dst_area, int level,
                              ZGeneralPixelMap* dst);
    // The render interface of each edit mode: the engine for the normal
    // mode, the mode's editor otherwise (null outside the modes).
    BaseB3ModeEditor* inq_editor(EditMode mode) const;
    // Replaces a mode's editor (tests give their own); the old one is
    // handed back. Only in the normal mode; a null editor is refused.
    std::unique_ptr<B3ModeEditor> replace_mode_editor(EditMode mode, std::unique_ptr<B3ModeEditor> editor);
    const ZGeneralPixelMap* inq_edit_base_image() const { return edit_base_image.get(); }
    const ZGeneralPixelMap* inq_warped_mask(MaskType type) const
    {
        return valid_mask(type) ? warped_masks[std::size_t(type)].get() : nullptr;
    }

    // --- State queries --------------------------------------------------------
    int inq_render_level() const { return render_level; }
    bool inq_stage_changed(int stage) const { return stage >= 0 && stage < no_stages && stage_changed[std::size_t(stage)]; }
    void clear_stage_changes() { stage_changed.fill(false); }
    double inq_param(int i) const { return i >= 0 && i < no_params ? params[std::size_t(i)] : 0.0; }
    double inq_last_param(int i) const { return i >= 0 && i < no_params ? last_params[std::size_t(i)] : 0.0; }
    bool inq_remove_red_eye() const { return remove_red_eye; }
    bool inq_fix_glasses() const { return fix_glasses; }
    bool inq_brushing_enabled() const { return brushing_enabled; }
    bool inq_face_visible() const { return face_visible; }
    bool inq_server_data() const { return server_data; }
    bool inq_mirrored() const { return mirrored; }
    bool inq_has_extra_areas() const { return has_extra_areas; }
    bool inq_shading_restart() const { return shading_restart; }
    int inq_section_switch_state() const { return section_switch_state; }
    int inq_no_threads() const { return no_threads; }
    int inq_no_render_threads() const { return int(threads.size()); }
    bool inq_has_load_balancers() const { return balancers[0] != nullptr && balancers[1] != nullptr; }
    const FaceInfo& inq_face_info() const { return face_info; }
    const ZGeneralPixelMap* inq_face_area_map(int k) const { return k >= 0 && k < 6 ? area_maps[std::size_t(k)] : nullptr; }
    // The face area map (the index of inq_face_area_map) of feature area
    // 6 to 16: eye bags for 6 and 7, crow's feet for 8 and 9, around the
    // brows for 10 and 11, around the mouth for 12, cheeks for 13 and 14,
    // eyelids for 15 and 16; -1 for other areas.
    static int s_face_area_map_of(int area);
    const ZVector* inq_model_vector() const { return model_vector; }
    const ZGeneralPixelMap* inq_working_image() const { return working_image.get(); }
    ZMipMap* inq_source_mip_map() const { return source_mip.get(); }
    const ZFileLocation& inq_catch_light_location() const { return catch_light_location; }
    const ZFileLocation& inq_contact_lens_location() const { return contact_lens_location; }
    const ZFileLocation& inq_skin_texture_folder() const { return skin_texture_folder; }
    const ZFileLocation& inq_makeup_folder() const { return makeup_folder; }
    const ZGeneralPixelMap* inq_catch_light_image() const { return catch_light.get(); }
    const ZGeneralPixelMap* inq_contact_lens_image() const { return contact_lens.get(); }
    // The render's scaled copies (made by the render preparation).
    std::unique_ptr<ZGeneralPixelMap>& inq_scaled_catch_light() { return scaled_catch_light; }
    std::unique_ptr<ZGeneralPixelMap>& inq_scaled_contact_lens(int k) { return scaled_contact_lens[std::size_t(k & 1)]; }
    const Iris& inq_iris(int index) const { return irises[std::size_t(index & 3)]; }
    const EyeWhitenData& inq_eye_white_data(int eye) const { return eye_white[std::size_t(eye & 1)]; }
    const ColorMatch& inq_colour_match() const { return colour_match; }
    const SkinPaint& inq_skin_paint(int k) const { return skin_paints[std::size_t(k & 3)]; }
    const B3SkinTexture& inq_skin_texture() const { return skin_texture; }
    B3ShapeModel& inq_shape_model() { return shape_model; }
    B4ShadingModel* inq_shading_model() const { return shading_model.get(); }
    MakeupFaceGroup* inq_makeup_set() const { return makeup_set.get(); }
    FastRelight* inq_fast_relight() const { return fast_relight.get(); }
    BrushController* inq_brush_controller() const { return brush_controller.get(); }
    VignetteRenderer* inq_vignette_renderer() const { return vignette_renderer.get(); }
    B3ModeEditor* inq_mode_editor(EditMode mode) const;
    int inq_edit_mode() const { return edit_mode; }
    B3PixelOps& inq_pixel_ops() { return pixel_ops; }
    SyncThreads& inq_barrier() { return barrier; }

    // The skin paints in their order.
    enum { PAINT_DIMENSION = 0, PAINT_FACE_SHAPE = 1, PAINT_HIGHLIGHTER = 2, PAINT_GREASE = 3 };

private:
    friend class B3BandRenderer;
    static bool valid_mask(MaskType type) { return int(type) >= 0 && int(type) < int(no_masks); }
    void lower_render_level(int level, int stage);
    void lower_render_level(int level) { lower_render_level(level, level); }
    SkinPaint* paint_of_list(B3ListParamType type);
    const SkinPaint* paint_of_list(B3ListParamType type) const;

    bool brushing_enabled;
    bool remove_red_eye = false;
    bool fix_glasses = false;
    int mask_height_extension = 0;
    std::array<double, no_params> last_params{};
    std::array<double, no_params> params{};
    std::array<bool, no_section_flags> sections{};
    std::array<bool, no_section_flags> last_sections{};
    bool vignette_active = false, last_vignette_active = false;
    FaceInfo face_info;
    std::array<const ZGeneralPixelMap*, 6> area_maps{};  // borrowed from the model data
    const ZVector* model_vector = nullptr;               // borrowed
    std::shared_ptr<const void> model_data;              // keeps the borrowed data alive
    std::unique_ptr<ZGeneralPixelMap> working_image;
    std::shared_ptr<const ZGeneralPixelMap> source_image;
    std::shared_ptr<const ZICC> profile;
    std::unique_ptr<ZMipMap> source_mip;
    std::unique_ptr<ZGeneralPixelMap> edit_base_image;
    std::array<std::unique_ptr<ZGeneralPixelMap>, no_masks> masks;
    std::array<bool, no_masks> mask_changed{{true, true, true}};
    std::array<bool, no_masks> mask_loaded{};
    std::array<bool, no_masks> mask_empty{{true, true, true}};
    ZIntRect mask_update_area;
    int current_mask_type = 0;
    std::map<int, unsigned int> mask_colours;
    bool brushed = false;
    bool mask_shown = false;
    bool face_visible = true;
    ZVector last_warped_shape;
    int render_level = 0;
    std::array<bool, no_stages> stage_changed{};
    bool full_render_request = false;
    bool shape_warped = false;
    bool last_render_16bit = false, geometry_changed = false;
    std::unique_ptr<ZGeneralPixelMap> catch_light, scaled_catch_light;
    std::unique_ptr<ZGeneralPixelMap> contact_lens;
    std::array<std::unique_ptr<ZGeneralPixelMap>, 2> scaled_contact_lens;
    std::array<std::unique_ptr<ZGeneralPixelMap>, no_masks> warped_masks;
    ZFileLocation catch_light_location, contact_lens_location;
    ZFileLocation skin_texture_folder;
    int last_mip_level = -1;
    ZIntRect last_dest_rect;
    int spot_threshold = -1;
    std::unique_ptr<B3SpotDetector> spot_detector;
    std::array<Iris, 4> irises;
    std::array<EyeWhitenData, 2> eye_white{};
    const void* mask_source_marker = nullptr;
    int image_values[5] = {-1, -1, -1, -1, -1};
    const void* image_value_pointer = nullptr;
    B3SkinTexture skin_texture;
    B3ShapeModel shape_model;
    std::unique_ptr<B4ShadingModel> shading_model;
    bool shading_restart = true;
    std::unique_ptr<MakeupFaceGroup> makeup_set;
    std::unique_ptr<FastRelight> fast_relight;
    B3PixelOps pixel_ops;
    std::unique_ptr<BrushController> brush_controller;
    ColorMatch colour_match;
    std::array<SkinPaint, 4> skin_paints;
    std::unique_ptr<VignetteRenderer> vignette_renderer;
    bool tool_flag = false;
    std::map<int, std::unique_ptr<B3ModeEditor>> mode_editors;
    std::array<BaseB3ModeEditor*, 2> editor_table{};  // the engine, the hair-comb editor
    int edit_mode = EDIT_NORMAL;
    // Level 0 of the source once the edit modes have written it: the
    // engine's own copy, the caller's picture is never written.
    std::shared_ptr<ZGeneralPixelMap> own_level0;
    ZGeneralPixelMap* writable_level0();
    ZFileLocation makeup_folder;
    int no_threads = 1;
    std::vector<std::unique_ptr<BeautifyThread>> threads;
    std::array<std::unique_ptr<ZLoadBalancer>, 2> balancers;
    int reached_level = 6;
    SyncThreads barrier;
    bool result_provisional = false;
    bool quick_render = false;
    std::atomic<int> band_reached{6};
    std::atomic<bool> band_rgb_ran{false};
    int lip_white_point[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
    int teeth_data[4] = {-1, -1, -1, -1};
    int render_sharpness = -1;
    double prepared_margin_factor = 1.0;
    // The skin passes read an 8-bit texture tile; a 16-bit picture's scaled
    // texture is handed to them through this 8-bit copy.
    std::unique_ptr<ZGeneralPixelMap> narrow_texture;
    const ZGeneralPixelMap* render_texture(int level) const;
    ZIntRect vignette_frame;
    // The face warp as the render rectangles follow it, and the shape's
    // current points (the base shape before any reshaping).
    B3RenderRects::Warp render_warp() const;
    const ZVector& render_points() const;
    // The result copy's rows that hold the clean result under what dst shows
    // there, one flag per row of the copy; sized with the copy in the
    // preparation, and each band writes only its own rows' flags.
    std::vector<unsigned char> result_copy_rows;
    std::atomic<long> result_copies{0};
    // Makes the result copy a map of dest's size in dst's format; a copy
    // remade or reformatted holds no rows.
    void size_result_copy(const ZGeneralPixelMap* dst, const ZIntRect& dest);
    // The rows of band (relative to dest, at the level) no longer hold the
    // clean result: a band drew it anew.
    void drop_result_copy_rows(const ZIntRect& band, const ZIntRect& dest);
    // Copies the held rows of band back into dst (the overlay hidden again);
    // rows the copy does not hold carry no overlay and are left.
    void restore_result_copy(ZGeneralPixelMap* dst, const ZIntRect& band, const ZIntRect& dest);
    // The runs of rows of band (cut to the copy, relative to dest) whose
    // flag is `held`, as rectangles relative to dest.
    std::vector<ZIntRect> result_copy_runs(const ZIntRect& band, const ZIntRect& dest, bool held) const;
    void size_render_caches(const ZGeneralPixelMap* dst, const ZIntRect& dst_rect, int level);
    std::vector<ZIntRect> last_jobs, last_bands;
    std::unique_ptr<B3RenderCaches> render_caches;

    ZbDataCache* model_cache = nullptr;
    bool image_processed = false;
    bool server_data = false;
    bool markup_features_dirty = false;
    bool mirrored = false;
    bool has_extra_areas = false;
    int target_hair_colour = -1;
    int section_switch_state = 0;
};
