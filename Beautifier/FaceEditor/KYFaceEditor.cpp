#include "Beautifier/FaceEditor/KYFaceEditor.h"

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"

KYFaceEditor::KYFaceEditor(KYSimpleFaceEditor* face_editor) : owner(face_editor)
{
    sliders.init();
}

bool KYFaceEditor::select_face(const ZVector2& point)
{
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

void KYFaceEditor::refresh()
{
    markup.clear();
    sliders.reset_values();
    const KYSimpleFaceEditor::Face* f = owner->current_face();
    if (!f)
        return;
    for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p)
        markup.set_point(p, f->points[p]);
    for (const auto& [id, value] : f->slider_values)
        if (ZSliderNode* node = sliders.find_slider_with_id(id))
            node->set_value(value);
}

void KYFaceEditor::reset_sliders()
{
    sliders.reset_values();
    if (KYSimpleFaceEditor::Face* f = owner->current_face())
        f->slider_values.clear();
    update_background_section_enabled_state();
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
