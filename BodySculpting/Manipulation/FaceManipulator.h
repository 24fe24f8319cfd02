// FaceManipulator: the body editor's bridge to the face editor. It finds
// the facial features of each person the body markup located, moves the
// current face's sliders, check boxes and points, renders the retouched
// faces into the project's retextured image, hands the face mesh points and
// mouth indices to the face part of the body warp, keeps the face editor's
// skin mask to the face, and stores and restores the face editor's state.
//
// Points here are in the body's image coordinates (row 0 at the top); the
// face editor counts rows from the bottom, and every point is converted
// with the original image's height.
//
// Calls come from the GUI thread and from the markup's worker thread. Every
// call into the face editor and finder holds the mutex, which is not
// recursive: it is released before a signal is emitted and before another
// locking operation of this class is called, since the signals' slots call
// back into this class. The face editor's skin mask is the retouch engine's
// own for a face the engine holds, which a render reads on another thread:
// it is read and written only under the mutex, and no pointer to it leaves
// this class (inq_skin_mask hands out a copy).
#pragma once

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QMutex>
#include <QObject>

#include <memory>
#include <set>
#include <vector>

class KYSimpleFaceFinder;
class ZData;
class ZGeneralPixelMap;

namespace BodySculpting {

class BodyModelProject;

class FaceManipulator : public QObject
{
    Q_OBJECT

public:
    // Control identifier of the fix-glasses check box.
    static constexpr int s_fix_glasses_id = 5000;

    // No face editor until init() or set_ky_face_editor_data().
    explicit FaceManipulator(BodyModelProject* project);
    ~FaceManipulator() override;

    // A new face editor over a copy of the original image, rendering
    // without its own warp, and a finder over it with the small point set.
    bool init();
    // The same, with the face editor's state loaded from data; then person
    // 0's face is selected and both signals are emitted. A block that does
    // not load leaves a fresh face editor, as init() makes, and gives false.
    bool set_ky_face_editor_data(const ZData* data);
    // The face editor's state; false without a face editor.
    bool get_ky_face_editor_data(ZData* data) const;
    // As many faces in the face editor as persons in the project.
    bool inq_ky_face_editor_initialised() const;

    // --- Faces ------------------------------------------------------------
    // Selects the face at the centre of the person's face rectangle.
    bool set_current_face(int person);
    // Finds the person's face when the face editor does not know it yet.
    void set_current_subject(int person, bool quiet);
    // Every person whose face rectangle meets the picture: found, and the
    // body model gets the face mesh points as its face feature points. A
    // face the editor already knows whose skin map has no face ellipse
    // gets the ellipse (and skin mask) a find gives it.
    void find_all_face_points();
    // Deletes the person's face; nothing when no face is at its rectangle.
    void delete_face(int person);
    bool inq_curr_mouth_shut() const;

    // --- Sliders and check boxes ------------------------------------------
    void set_slider_value(int person, int id, int value);
    // The sliders that change only the face's shape.
    static bool inq_slider_shape_only(int id);
    int inq_slider_value(int id) const;
    // Of the slider node with that identifier; an identifier naming no
    // node gives default 0, largest 100 and smallest 0.
    int inq_default_slider_value(int id) const;
    int inq_slider_max(int id) const;
    int inq_slider_min(int id) const;
    // Only the fix-glasses box; other identifiers change nothing and read
    // false.
    void set_checkbox_value(int person, int id, bool on);
    bool inq_checkbox_value(int id) const;

    // --- Points -----------------------------------------------------------
    HLXVisionLib::VPoint2D inq_point_position(KYSimpleFaceEditor::point_t p) const;
    void set_point_position(KYSimpleFaceEditor::point_t p, const HLXVisionLib::VPoint2D& position, bool final);
    // Unset markup points give unset points.
    HLXVisionLib::VPoint2DVec inq_markup_points() const;
    // The non-rigid mesh points of the current face; empty without one.
    HLXVisionLib::VPoint2DVec inq_original_ky_mesh_points() const;
    HLXVisionLib::VPoint2DVec inq_warped_ky_mesh_points() const;
    // Mouth indices renumbered over the non-rigid points only.
    std::vector<int> inq_inner_mouth_indices() const;
    std::vector<int> inq_outer_mouth_indices() const;
    // A copy of the current face's skin mask, taken under the mutex; null
    // without a face editor or a mask.
    std::shared_ptr<ZGeneralPixelMap> inq_skin_mask() const;

    // --- Rendering --------------------------------------------------------
    // The face editor's original image becomes a copy of image, which the
    // retouch engine then processes in the session's working profile; the
    // next render redoes the effects (sets the render flag).
    void set_source_image(const ZGeneralPixelMap* image);
    // Every person's face with full effects into the retextured image.
    void render_full();
    // The person's face into level 0 of the retextured mip-map (skipped
    // for a picture of 50 pixels or less either way); clears the render
    // flag and answers the face region. The view is not used.
    HLXVisionLib::VRect render(const HLXVisionLib::VRect& view, int person);
    // The person's face region: the box of the skin map's extended face
    // ellipse on the pixel grid, cut to the picture; empty without one.
    HLXVisionLib::VRect inq_face_region(int person) const;

    // Keeps the skin mask to an ellipse around the person's face points,
    // which also becomes the skin map's extended face ellipse unless
    // set_ellipse is false (a skin map that came with an opened project
    // keeps its own). The mask is written under the mutex.
    void restrict_skin_mask_to_face(int person, bool set_ellipse = true);

    bool inq_render_flag() const;
    bool inq_final_points_flag() const;

    // For the face section and tests: the face editor, or null. Calls into
    // it must not run beside this class's own.
    KYSimpleFaceEditor* inq_face_editor() const { return face_editor.get(); }

signals:
    void warped_ky_points_changed();
    void original_ky_points_changed();

protected:
    // Called by restrict_skin_mask_to_face right after it wrote the skin
    // mask, with the mutex still held; nothing here (a subclass may look).
    virtual void skin_mask_written() {}

private:
    // The set-up shared by init() and set_ky_face_editor_data(), under the
    // mutex: data null makes a fresh face editor; else it is loaded, and
    // false means it did not load (a fresh face editor is left).
    bool make_face_editor(const ZData* data, const char* failure_message);
    int image_height() const;
    HLXVisionLib::VPoint2DVec mesh_points(bool warped) const;
    std::vector<int> nonrigid_indices(const std::vector<int>& indices) const;
    void paste_opaque(const ZGeneralPixelMap& rendered, const ZIntRect& at, ZGeneralPixelMap* target) const;

    BodyModelProject* project;
    std::unique_ptr<KYSimpleFaceEditor> face_editor;
    std::unique_ptr<KYSimpleFaceFinder> face_finder;
    bool render_flag = true;
    bool final_points = false;
    // The persons whose skin mask in this face editor has been kept to their
    // face (the keeping is not idempotent: it fades a band each time).
    std::set<int> restricted_persons;
    mutable QMutex mutex;
};

}  // namespace BodySculpting
