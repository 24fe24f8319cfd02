// KYFaceEditor: the session of a face editor: which face is selected, the
// retouch engine (a render thread per processor core, as the engine's
// all-cores construction gives, unless the face editor sets another count
// before the first render) with
// its markup and retouch controls, and the session switches. The controls
// reach the engine through the control table (BeautySliders) after every
// change; the face editor sets the engine up on a face when it first
// renders it.
#pragma once

#include "Beautifier/Beautifier3.h"
#include "Beautifier/FaceEditor/BeautySliders.h"
#include "Beautifier/MarkupData.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <map>
#include <memory>

class KYSimpleFaceEditor;
class ZGeneralPixelMap;
class ZFileLocation;
class ZICC;
class ZRStream;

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

    // Reads a face stream in preset mode into the current face's project
    // (from the stream, or from the preset file) and, on success, puts the
    // face's controls into the session's. Without apply_shape_sections the
    // shape sections' sliders (100, 102, 103) keep their values, and
    // *shape_sections_seen (when given) tells whether the preset held any.
    // A preset that fails midway leaves the face as it was: false, with a
    // warning. Other faces are never touched.
    bool load_preset(ZRStream& in, bool apply_shape_sections, bool* shape_sections_seen);
    bool load_preset(const ZFileLocation& location, bool apply_shape_sections, bool* shape_sections_seen);

    void set_fix_glasses(bool on) { fix_glasses = on; }
    bool inq_fix_glasses() const { return fix_glasses; }
    // The engine's parameters and section switches from the session's
    // controls through the control table (BeautySliders); run after every
    // change of the controls (a slider, a face selected, a reset, a
    // preset).
    void update_engine_params();

    // Notes that the markup changed; counts the notes.
    void markup_changed(bool final);
    int inq_markup_changes() const { return markup_changes; }

private:
    friend class KYSimpleFaceEditor;
    // Markup and slider values from the current face.
    void refresh();
    // The sliders below node that are away from their defaults or already
    // named in values, into values.
    static void store_slider_values(const ZBaseNode* node, std::map<int, int>* values);

    KYSimpleFaceEditor* owner;
    Beautifier3 beautifier;
    MarkupData markup;
    BeautySliders sliders;
    std::shared_ptr<const ZICC> working_icc;
    bool fix_glasses = false;
    bool background_enabled = false;
    int markup_changes = 0;
};
