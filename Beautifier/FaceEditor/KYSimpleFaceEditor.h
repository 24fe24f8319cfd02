// KYSimpleFaceEditor: the narrow facade of the face editor that the body
// editor calls: the faces of one photograph, their named points, mesh
// points, mouth indices and retouch values, rendering and the stored state.
//
// A face is a record added by add_face (the face finder adds the faces it
// finds, with their projects filled). The current face renders through the
// session's retouch engine once its project holds a markup shape (a face
// the finder found): the engine is set up on the face the first time it
// renders (the data folder's model data of the face's class, the
// photograph, the markup shape as the shape, the masks through the
// application's finder hook, the project's irides, then the controls'
// parameters).
// Other faces, or every face when the engine cannot be set up, render as
// the photograph. Points are in the face editor's coordinates: y grows
// upwards from the bottom of the photograph.
//
// Stored state: store writes the faces as a multi-face project stream
// without images (KYSuperProjectWriter::s_write_without_images), the form
// the body project keeps. Every face of the editor counts as processed
// (add_face and load mark its project so), so the stream carries each
// face's whole project (markup shape, point states, irides, controls,
// sections, masks) and one processor-settings block named settings_name
// with what the project does not hold: the rectangle, the named points, the
// mesh points with their non-rigid flags, the mouth indices, the values by
// id, the person's and mouth flags, the markup shape and irides at full
// precision (the stream keeps the shape to 1/16 and the irides to 1/4 of a
// pixel), and the editor's culture and glasses switch (read from the first
// face; without faces the editor keeps its own). None of these can be
// recomputed from a face's markup: the mesh points and the named points are
// the face finder's landmarks (the named points their means), not the
// shape model's warp points, and the rectangle is the detection's. load
// reads this stream, or the older block starting with store_magic ("KYFE").
#pragma once

#include "Beautifier/FaceEditor/KYFaceEditor.h"
#include "Beautifier/Presets/KYPreset.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <map>
#include <memory>
#include <vector>

class KYPresetsManager;
class QString;
class ZbDataCache;
class ZData;
class ZGeneralPixelMap;
class ZUString;

// The face editor's cultural setting for beauty ideals.
enum beautyculture_t { beautyculture_default = 0, beautyculture_western = 1, beautyculture_eastern = 2 };

class KYSimpleFaceEditor
{
public:
    // The 21 named face markup points.
    enum point_t {
        outer_corner_right_eye = 0,
        outer_corner_left_eye = 1,
        inner_corner_right_eye = 2,
        inner_corner_left_eye = 3,
        right_eye_upper = 4,
        right_eye_lower = 5,
        left_eye_upper = 6,
        left_eye_lower = 7,
        nose_tip = 8,
        right_corner_mouth = 9,
        left_corner_mouth = 10,
        top_upper_lip = 11,
        bottom_lower_lip = 12,
        chin = 13,
        left_ear = 14,
        right_ear = 15,
        right_cheek = 16,
        left_cheek = 17,
        outline_right = 18,
        outline_left = 19,
        forehead = 20,
    };
    static constexpr int no_points = 21;

    // One face: its rectangle, the named points, the mesh points (with their
    // non-rigid flags), the mouth indices into the mesh, the retouch values
    // and the person's classification. The face editor gives every face it
    // holds a face project of its own (add_face and load make a fresh one),
    // whose control tree holds the face's retouch values; slider_values
    // keeps the values set or loaded by id (also of sliders the tree does
    // not hold), which the stored state carries.
    struct Face
    {
        ZIntRect rect;
        ZVector2 points[no_points];
        std::vector<ZVector2> mesh_points;
        std::vector<bool> nonrigid;
        std::vector<int> inner_mouth;
        std::vector<int> outer_mouth;
        std::map<int, int> slider_values;
        bool is_female = false;
        bool is_child = false;
        bool mouth_shut = true;
        std::shared_ptr<KYProject> project;
    };

    // Magic and version of the older stored state (read only).
    static constexpr unsigned int store_magic = 0x4b594645;  // "KYFE"
    static constexpr int store_version = 1;
    // Name and version of each face's processor-settings block.
    static constexpr const char* settings_name = "KYSimpleFaceEditor";
    static constexpr int settings_version = 1;

    explicit KYSimpleFaceEditor(beautyculture_t culture);
    ~KYSimpleFaceEditor();
    KYSimpleFaceEditor(const KYSimpleFaceEditor&) = delete;
    KYSimpleFaceEditor& operator=(const KYSimpleFaceEditor&) = delete;

    // Ready for use; error gets nothing. Always true.
    // Also makes the presets manager over the presets folders (by default
    // KYPresetsManager's built-in and user folders; set_presets_folders
    // before init chooses others).
    bool init(ZUString* error);
    void set_presets_folders(const ZFileLocation& builtin, const ZFileLocation& user);
    // Null before init.
    KYPresetsManager* inq_presets_manager() { return presets.get(); }
    beautyculture_t inq_culture() const { return culture; }

    // The photograph, shared; the faces stay.
    void load_image(std::shared_ptr<ZGeneralPixelMap> image);
    // After load: the photograph, which the stored state does not hold.
    void set_original_image_after_load(std::shared_ptr<ZGeneralPixelMap> image);
    std::shared_ptr<ZGeneralPixelMap> inq_original_image() const { return original; }
    void set_no_warp_render_mode(bool on) { no_warp_render = on; }
    bool inq_no_warp_render_mode() const { return no_warp_render; }

    // The state: faces, current face, session switches (see the top).
    // load replaces the whole state only when the stream (or older block)
    // reads in full and every face has a sound settings block; otherwise it
    // warns, answers false and changes nothing.
    void store(ZData* out) const;
    bool load(const ZData& data);

    // Adds a face and makes it the current one; mesh flags, mouth indices
    // and points beyond the mesh are checked (false, nothing added).
    bool add_face(const Face& face);
    int inq_no_faces() const { return static_cast<int>(faces.size()); }
    // The current face, or -1.
    int inq_current_face() const { return current; }
    const Face* inq_face(int i) const;

    // Retouch values of the current face: the stored one, else the node's
    // default, else 0. Setting without a current face answers false.
    int inq_slider_value(int id) const;
    bool set_slider_value(int id, int value, unsigned flags);

    // The retouched photograph over rect (cut to the photograph; rect gets
    // the cut) at full resolution, or null when nothing is left: the engine's
    // render of the face (face, or the current one for -1; another face
    // becomes current) through update_area, with the full-fast hints when
    // fast, and the shape alone (every section but the shape's off for
    // this render) without effects; the photograph where the face does not
    // render through the engine. level is not used.
    std::shared_ptr<ZGeneralPixelMap> render(ZIntRect& rect, int level, bool effects, bool fast, int face);
    // The folder of the engine's data (model data in "data", the skin and
    // hair finder's, textures, makeup); the application folder unless set.
    void set_data_folder(const ZFileLocation& folder);
    // The engine's render threads (one per processor core unless set; the
    // pixels do not depend on the count), before its first
    // render; false once it has rendered.
    bool set_no_render_threads(int n) { return session.inq_beautifier()->set_no_render_threads(n); }
    // Whether the engine holds the current face, set up (see the top).
    bool inq_engine_holds_current_face() const { return engine_face >= 0 && engine_face == current; }

    // The person's gender and age for the current face: its flags, and its
    // project's gender (confirmed), child flag and model row (the class at
    // the head turn the model had).
    void set_is_female(bool on);
    void set_is_child(bool on);
    bool inq_mouth_is_shut(bool warped) const;

    // Named points of the current face; (0, 0) without one.
    ZVector2 inq_point_position(point_t p) const;
    // Moves a named point. On a face the finder found, the markup points of
    // the landmarks the named point stands for (KYSimpleFaceFinder's table)
    // move with it, set by hand; the engine (set up on the face first)
    // takes the markup, regularises it and makes it the shape, and the
    // face's project keeps the regularised markup; the session notes the
    // change (markup_changed, final or not).
    void set_point_position(point_t p, const ZVector2& position, bool final);

    // Mesh points of the current face; empty without a face. The warped points equal the original ones
    // while nothing warps the face.
    std::vector<ZVector2> inq_warped_points(bool final) const;
    std::vector<ZVector2> inq_original_points() const;
    std::vector<int> inq_inner_mouth_indices() const;
    std::vector<int> inq_outer_mouth_indices() const;
    std::vector<bool> inq_nonrigid_points() const;
    // An 8-bit mask of the photograph's size, full when first asked for;
    // the face editor keeps it, so changes made to it stay until another
    // photograph comes. Null without a photograph. (The engine's own skin
    // mask stays the engine's.)
    std::shared_ptr<ZGeneralPixelMap> inq_skin_mask() const;

    // --- Presets of the face section ------------------------------------
    // The list under the face section's sliders: the global presets shown
    // for the current face (KYPreset::inq_show_preset, a woman when the
    // face's woman flag is set, else a man, and its child flag), in the
    // manager's order, which puts
    // "Reset to Original" first; deleted built-in presets are left out.
    // Empty without a presets manager or a current face.
    std::vector<std::shared_ptr<KYPreset>> inq_face_section_presets() const;
    // Applies the preset of that display name from the list through the
    // presets manager. A name not in the list, or a preset that fails to
    // read, applies nothing: false, with a warning.
    bool apply_face_section_preset(const QString& name);

    // Every control of the current face (its control tree and its values
    // by id, and the two project values a preset sets beside the tree: the
    // mask height extension and the skin mask's touched flag), to be put
    // back exactly by restore_controls.
    struct ControlsSnapshot
    {
        std::map<int, int> slider_values;
        std::shared_ptr<BeautySliders> controls;
        int mask_height_extension = 0;
        bool skin_mask_user_touched = false;
    };
    // Null controls without a current face.
    ControlsSnapshot inq_controls_snapshot() const;
    // The current face's controls as in the snapshot; the session's
    // controls and the engine follow. False (nothing changed) without a
    // current face or with an empty snapshot.
    bool restore_controls(const ControlsSnapshot& snapshot);

    KYFaceEditor& inq_session() { return session; }
    const KYFaceEditor& inq_session() const { return session; }

private:
    friend class KYFaceEditor;
    void select(int i);
    bool load_project(const ZData& data);
    bool load_old_block(const ZData& data);
    // Sets the engine up on the current face unless it holds it; false
    // (warned once per face) when the face cannot render through it.
    bool prepare_engine();
    // The engine holds no face of this editor any more (faces or the
    // photograph changed).
    void forget_engine_face();
    Face* current_face();
    const Face* current_face() const;

    beautyculture_t culture;
    std::shared_ptr<ZGeneralPixelMap> original;
    mutable std::shared_ptr<ZGeneralPixelMap> skin_mask;
    bool no_warp_render = false;
    std::vector<Face> faces;
    int current = -1;
    KYFaceEditor session;
    std::shared_ptr<KYPresetsManager> presets;
    ZFileLocation data_folder;
    bool data_folder_set = false;
    std::unique_ptr<ZbDataCache> model_cache;
    bool engine_initialised = false;
    int engine_face = -1;
    const ZGeneralPixelMap* engine_image = nullptr;
    int engine_refused_face = -1;
    bool presets_folders_set = false;
    ZFileLocation presets_builtin_folder;
    ZFileLocation presets_user_folder;
};
