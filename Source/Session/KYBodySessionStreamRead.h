// KYBodySessionStreamRead: reads a body project stream into a project, the
// image manipulator made over it and, when given, the session. The body
// objects go to BodyModelProjectStreamRead; this reader takes the rest (see
// KYBodySessionStreamWrite for the layout). Older forms are read as well:
// constraints 0x2100 to 0x2102 by the constraint set in that version.
// Thumbnails (0x1001) and hands and feet (0x1500) are skipped.
//
// The retexturer's smoothed layer is made once every object is read: from
// the smoothing record (0x1750) when the file has one that belongs to the
// brushed layer read from 0x1701, otherwise (an older file, or a record
// that is damaged or made from another layer: one warning) by smoothing
// the layer anew. A stream that stops early still leaves the layer made.
//
// Without a session (the command-line export) the session state, the shape
// sliders and the lite-mode flag are skipped and no loading time is sent.
//
// Every object is read from its own bounded payload; a length beyond the
// bytes left, or a payload that does not hold its records, gives 1 or 5
// and stops the container:
//   - a retexturer section with brush edits or a blurred belly while the
//     retexturer cannot be made (no photograph to make it over), since
//     opening without it would drop the edits at the next save; missing
//     exemplar files only turn their features off (see ImageRetexturer);
//   - face editor data the face editor refuses.
// A stored mode "EDIT_BACKGROUND" reads as "EDIT_CONSTRAINTS"; which of the
// names a mode exists for is the opener's concern. An offset list that does
// not fit the meshes even after the border region is rebuilt is dropped
// with a warning and the rest opens.
//
// GUI thread.
#pragma once

#include "BodySculpting/Project/BodyModelProjectStreamRead.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZData.h"

#include <QString>

class KYBodySession;
class ZRMemory;

namespace BodySculpting {
class BodyModelProject;
class ImageManipulator;
class ImageRetexturer;
}  // namespace BodySculpting

class KYBodySessionStreamRead : public BodySculpting::BodyModelProjectStreamRead
{
public:
    enum
    {
        session_state_object = 0x1200,
        photometric_object = 0x1701,
        smoothed_layer_object = 0x1750,
        face_editor_object = 0x1900,
        global_effects_object = 0x2000,
        warp_constraints_v0_object = 0x2100,
        warp_constraints_object = 0x2103,
        shape_sliders_object = 0x2200,
        warp_offsets_object = 0x2300,
        mode_zoom_object = 0x2400,
        lite_mode_object = 0x2500
    };

    // None owned; the session may be null.
    KYBodySessionStreamRead(BodySculpting::BodyModelProject* project, BodySculpting::ImageManipulator* manipulator,
                            KYBodySession* session);
    ~KYBodySessionStreamRead() override;

    int decode_object(ZRStream& stream, unsigned short type, int length) override;
    // The brush offsets go onto the meshes once every object is read: the
    // curve statistics, which come last, lay the persons out again and so
    // decide the meshes the offsets were saved against.
    void end_of_stream() override;

    // What object 0x2400 held (empty before).
    const QString& inq_mode_name() const { return mode_name; }
    const HLXVisionLib::VRect& inq_zoom_rect() const { return zoom_rect; }

private:
    bool read_session_state(ZRMemory& payload);
    bool read_photometric(ZRMemory& payload);
    bool read_face_editor(const ZData& bytes);
    bool read_global_effects(ZRMemory& payload);
    bool read_warp_constraints(ZRMemory& payload, unsigned short type);
    bool read_warp_offsets(ZRMemory& payload);
    void apply_warp_offsets();
    bool read_mode_zoom(ZRMemory& payload);
    bool read_lite_mode(ZRMemory& payload);
    // The retexturer's smoothed layer from the record kept, or smoothed
    // anew; nothing when no section was read.
    void finish_smoothed_layer();

    BodySculpting::ImageManipulator* manipulator;
    KYBodySession* session;
    HLXVisionLib::VRect zoom_rect;
    QString mode_name;
    HLXVisionLib::VPoint2DVec warp_offsets;
    bool has_warp_offsets = false;
    BodySculpting::ImageRetexturer* smoothing_pending = nullptr;
    ZData smoothing_record;
    bool has_smoothing_record = false;
};
