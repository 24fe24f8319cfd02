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
// face; without faces the editor keeps its own). The named points (the
// finder's landmark means) and the rectangle (the detection's) cannot be
// recomputed from a face's markup; the mesh points, their flags and the
// mouth indices are kept as the face had them when stored, so a face that
// is not set up in the engine again (or a project of an older form) keeps
// its mesh. load reads this stream, or the older block starting with
// store_magic ("KYFE").
//
// Mesh: once the engine is set up on a face (its first render, its skin
// mask asked for, a named point moved), the face's mesh points, non-rigid
// flags and mouth indices are the engine's shape model's: the mesh points
// its source warp points (the 40 points of the photograph's border, the
// markup points the model keeps, the hair points), the border points the
// rigid ones; the inner mouth indices the warp points of the upper inner
// lip then the lower inner lip, the outer ones those of the upper outer lip
// then the lower outer lip (corner to corner, seven each; a lip with a
// point the model does not keep is left out of both lists). The face keeps
// that mesh; each render of it takes it again. Before that, and for faces
// the engine cannot hold, the mesh is the one the face came with (the
// finder's landmarks).
//
// Skin mask and face region: the skin mask of a face the engine holds is
// the engine's own (the mask its skin smoothing reads), so a caller that
// clears it outside the face region (FaceManipulator keeps it to an
// ellipse round the face, whose bounding box is the region it renders)
// keeps the smoothing inside that region. Each face keeps its own: the
// engine's mask of a face is kept when another face takes the engine and
// given back when it is set up on the face again (unless a named point of
// the face moved since: then the engine makes one for the new markup, as
// for a project opened with it).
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
        // The engine's skin mask of the face as it was when another face
        // took the engine, given back when the face takes it again (not
        // stored; dropped with the photograph and when a named point
        // moves: the face then gets a mask made for its new markup).
        std::shared_ptr<ZGeneralPixelMap> skin_mask;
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
    // fast; the photograph where the face does not render through the
    // engine. level is not used. Without effects the render does not ask
    // for the effects to be redone, but the face keeps those it has: a
    // render after a change of the shape alone shows the retouch with the
    // new shape, as the render with effects does (the engine works out
    // again only what the change touched).
    // The engine renders only what changed since its last render, into the
    // map it rendered into then: the editor keeps that map for the
    // rectangle (a new rectangle, photograph or face starts from the
    // photograph and renders in full), so asking again without a change
    // gives the same picture.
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

    // Mesh points of the current face (see the top); empty without a face.
    // The warped points are the shape model's destination warp points of
    // the engine's last render while the engine holds the face, else the
    // original ones. After a named point moved, until the next render,
    // they are the new mesh points each moved as that render moved it
    // (the new mesh points themselves when no control reshapes the face).
    std::vector<ZVector2> inq_warped_points(bool final) const;
    std::vector<ZVector2> inq_original_points() const;
    std::vector<int> inq_inner_mouth_indices() const;
    std::vector<int> inq_outer_mouth_indices() const;
    std::vector<bool> inq_nonrigid_points() const;
    // The skin mask, of the photograph's size (8 bits for an 8-bit
    // photograph). For a current face the engine can be set up on (set up
    // first when it is not): the engine's skin mask, which the engine
    // owns: valid until the photograph, the current face or the engine's
    // masks change, so ask again rather than keep it; changes made to it
    // before the next render are rendered (it is marked changed for the
    // engine). Otherwise a mask the face editor keeps, full when first
    // asked for, whose changes stay until another photograph comes. Null
    // without a photograph.
    std::shared_ptr<ZGeneralPixelMap> inq_skin_mask();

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
    // The current face takes the mesh of the engine's shape model (see the
    // top); the engine holds it.
    void take_engine_mesh();
    // The engine's skin mask kept with the face it was made for (before
    // the engine takes another face).
    void keep_engine_skin_mask();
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
    // The shape model's destination warp points after the engine's last
    // render of engine_face (bottom-up), one per mesh point.
    std::vector<ZVector2> engine_warped;
    // The map the engine last rendered into (engine_face's render of
    // engine_target_rect, the photograph where it did not write), or null.
    std::unique_ptr<ZGeneralPixelMap> engine_target;
    ZIntRect engine_target_rect;
    // The photograph the engine's skin mask was last made or given back for
    // a face of (null: none since the photograph came).
    const ZGeneralPixelMap* engine_mask_made_for = nullptr;
    // A named point of engine_face moved after its mask was made: the mask
    // is not kept for it.
    bool engine_mask_outdated = false;
    bool presets_folders_set = false;
    ZFileLocation presets_builtin_folder;
    ZFileLocation presets_user_folder;
};
