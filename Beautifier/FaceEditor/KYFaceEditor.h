// KYFaceEditor: the session of a face editor: which face is selected, the
// engine with its markup and retouch controls, and the session switches.
//
// This is the least session, over the least engine.
#pragma once

#include "Beautifier/Beautifier3.h"
#include "Beautifier/FaceEditor/BeautySliders.h"
#include "Beautifier/MarkupData.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <memory>

class KYSimpleFaceEditor;
class ZGeneralPixelMap;
class ZICC;

class KYFaceEditor
{
public:
    explicit KYFaceEditor(KYSimpleFaceEditor* owner);
    KYFaceEditor(const KYFaceEditor&) = delete;
    KYFaceEditor& operator=(const KYFaceEditor&) = delete;

    // Selects the first face whose rectangle holds the point; false, with
    // the selection kept, when none does.
    bool select_face(const ZVector2& point);
    // Deletes the current face; the first remaining face becomes current.
    void delete_curr_face();

    std::shared_ptr<ZGeneralPixelMap> inq_original_image() const;
    std::shared_ptr<const ZICC> inq_working_icc() const { return working_icc; }
    void set_working_icc(std::shared_ptr<const ZICC> icc) { working_icc = std::move(icc); }
    Beautifier3* inq_beautifier() { return &beautifier; }
    // The markup of the current face: its named points.
    MarkupData* inq_beautifier_markup_data() { return &markup; }
    BeautySliders* inq_beauty_sliders() { return &sliders; }
    const BeautySliders* inq_beauty_sliders() const { return &sliders; }

    // Every retouch control of the session and of the current face back to
    // its default ("Reset to Original").
    void reset_sliders();
    // Whether the photograph has a background to edit; the background
    // section of the controls follows it.
    void set_background_enabled(bool on);
    bool inq_background_enabled() const { return background_enabled; }
    // The background section's enabled state brought back to the session's
    // (a preset or a reset may have changed it).
    void update_background_section_enabled_state();

    void set_fix_glasses(bool on) { fix_glasses = on; }
    bool inq_fix_glasses() const { return fix_glasses; }
    // Notes that the markup changed; counts the notes.
    void markup_changed(bool final);
    int inq_markup_changes() const { return markup_changes; }

private:
    friend class KYSimpleFaceEditor;
    // Markup and slider values from the current face.
    void refresh();

    KYSimpleFaceEditor* owner;
    Beautifier3 beautifier;
    MarkupData markup;
    BeautySliders sliders;
    std::shared_ptr<const ZICC> working_icc;
    bool fix_glasses = false;
    bool background_enabled = false;
    int markup_changes = 0;
};
