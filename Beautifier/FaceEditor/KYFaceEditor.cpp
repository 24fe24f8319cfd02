/*
 * Keeps a session's markup, retouch controls and engine parameters in step with the owner's
 * current face. Data flows from the face (its points, its project's controls, its slider values by
 * id) into the session's controls, and from there through update_engine_params into the engine.
 * Whatever changes the controls in bulk therefore ends by restoring the background section's
 * state, where it may have changed, and pushing the parameters.
 */
#include "Beautifier/FaceEditor/KYFaceEditor.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/FaceEditor/ZSectionNode.h"
#include "Beautifier/FaceProject/KYReader.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZRFile.h"

#include <vector>

// The owner is held as a plain pointer and must outlive this object. The control trees are empty
// until init, and lookups by id would find nothing.
KYFaceEditor::KYFaceEditor(KYSimpleFaceEditor* face_editor) : owner(face_editor), beautifier(true)
{
    sliders.init();
}

bool KYFaceEditor::select_face(const ZVector2& point)
{
    // Right and bottom edges are outside: x0 = 10, x1 = 20 holds 19.9 but not 20. Where rectangles
    // overlap, the lowest index wins.
    for (int i = 0; i < owner->inq_no_faces(); ++i) {
        const ZIntRect& r = owner->faces[static_cast<size_t>(i)].rect;
        if (!r.inq_is_empty() && point.x >= r.x0 && point.x < r.x1 && point.y >= r.y0 && point.y < r.y1) {
            owner->select(i);
            return true;
        }
    }
    return false;
}

void KYFaceEditor::delete_curr_face()
{
    const int i = owner->current;
    if (i < 0 || i >= owner->inq_no_faces())
        return;
    owner->faces.erase(owner->faces.begin() + i);
    owner->forget_engine_face();
    // Indices shift after the erase, so selection restarts at 0, or -1 when no face is left.
    owner->select(owner->inq_no_faces() > 0 ? 0 : -1);
}

std::shared_ptr<ZGeneralPixelMap> KYFaceEditor::inq_original_image() const
{
    return owner->inq_original_image();
}

void KYFaceEditor::markup_changed(bool)
{
    ++markup_changes;
}

// Later steps override earlier ones: defaults, then the project's controls, then the values stored
// by id. The initial reset keeps the previous face's values from showing through.
void KYFaceEditor::refresh()
{
    markup.clear();
    sliders.reset_values();
    const KYSimpleFaceEditor::Face* f = owner->current_face();
    if (!f) {
        update_engine_params();
        return;
    }
    for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p)
        markup.set_point(p, f->points[p]);
    if (f->project)
        sliders.assign_values(*f->project->inq_controls());
    // assign_values also copies section states, so the session's background switch is put back
    // after it.
    update_background_section_enabled_state();
    for (const auto& [id, value] : f->slider_values)
        if (ZSliderNode* node = sliders.find_slider_with_id(id))
            node->set_value(value);
    update_engine_params();
}

void KYFaceEditor::update_engine_params()
{
    // The whole vector is rebuilt on each call, so a slider returned to 0 leaves nothing behind.
    // With smile (1801) at 50, P[20] gets 3 * 50 / 100 = 1.5.
    std::vector<double> params(BeautySliders::no_engine_params, 0.0);
    sliders.fill_engine_params(params.data());
    beautifier.set_params(params.data());
    for (int id = 100; id <= 106; ++id) {
        const auto* s = dynamic_cast<const ZSectionNode*>(sliders.find_node_with_id(id));
        const int engine_section = BeautySliders::s_engine_section(id);
        if (s && engine_section >= 0)
            beautifier.set_section_enabled(engine_section, s->inq_is_enabled(), false);
    }
}

void KYFaceEditor::reset_sliders()
{
    sliders.reset_values();
    if (KYSimpleFaceEditor::Face* f = owner->current_face()) {
        // Without this, the next refresh would bring the old values back.
        f->slider_values.clear();
        if (f->project)
            f->project->inq_controls()->reset_values();
    }
    update_background_section_enabled_state();
    update_engine_params();
}

void KYFaceEditor::set_background_enabled(bool on)
{
    background_enabled = on;
    update_background_section_enabled_state();
}

void KYFaceEditor::update_background_section_enabled_state()
{
    sliders.set_background_is_enabled(background_enabled);
}

bool KYFaceEditor::load_preset(ZRStream& in, bool apply_shape_sections, bool* shape_sections_seen)
{
    KYSimpleFaceEditor::Face* f = owner->current_face();
    if (!f || !f->project) {
        VWarn("KYFaceEditor::load_preset -- there is no current face\n");
        return false;
    }
    KYProject& face = *f->project;
    // What a preset may change, kept to put back should it fail midway.
    BeautySliders kept;
    // assign_values copies only into nodes that exist, so the snapshot needs its trees built
    // first.
    kept.init();
    kept.assign_values(*face.inq_controls());
    const int kept_height = face.inq_mask_height_extension();
    const bool kept_touched = face.inq_skin_mask_user_touched();

    KYReader reader(&face);
    reader.set_preset_mode(true);
    reader.set_skip_shape_sections(!apply_shape_sections);
    const int rc = reader.read_stream(&in);
    if (rc != 0) {
        VWarn("KYFaceEditor::load_preset -- the preset could not be read (%d); the face is as it was\n", rc);
        // The reader writes straight into the face's project, so a failed read has to be undone
        // here; the session's controls have not been touched yet.
        face.inq_controls()->assign_values(kept);
        face.set_mask_height_extension(kept_height);
        face.set_skin_mask_user_touched(kept_touched);
        face.update_sliders_shown();
        return false;
    }
    // Written only on success; a failed load leaves the caller's value alone.
    if (shape_sections_seen)
        *shape_sections_seen = reader.inq_shape_sections_seen();
    // The face's values by id follow its tree.
    for (ZBaseNode* root : {face.inq_controls()->inq_root(0), face.inq_controls()->inq_root(1)})
        store_slider_values(root, &f->slider_values);
    sliders.assign_values(*face.inq_controls());
    update_background_section_enabled_state();
    update_engine_params();
    return true;
}

bool KYFaceEditor::load_preset(const ZFileLocation& location, bool apply_shape_sections, bool* shape_sections_seen)
{
    try {
        ZRFile in(location);
        const bool ok = load_preset(in, apply_shape_sections, shape_sections_seen);
        in.close();
        return ok;
    } catch (const ZException&) {
        VWarn("KYFaceEditor::load_preset -- the preset file could not be read\n");
        return false;
    }
}

void KYFaceEditor::store_slider_values(const ZBaseNode* node, std::map<int, int>* values)
{
    if (!node)
        return;
    if (const auto* s = dynamic_cast<const ZSliderNode*>(node)) {
        // The map stays sparse, but an id already in it is updated even at its default. With 1001
        // stored as 40 and a preset setting it to 0, skipping it would let refresh restore the 40.
        if (s->inq_value() != s->inq_default_value() || values->count(s->inq_id()) != 0)
            (*values)[s->inq_id()] = s->inq_value();
    }
    for (int i = 0; i < node->inq_no_children(); ++i)
        store_slider_values(node->inq_child(i), values);
}
