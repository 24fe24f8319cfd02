// KYBodySessionStreamWrite: writes the open document as a body project
// stream ("!#KYB \n"; the container of ZBOFStreamWriter). Every object is
// written plain, in this fixed order:
//
//   0x1001  thumbnail (JPEG, quality 90)          only with the image
//   0x1100  original file: extension, bytes       only with the image
//   0x1200  current person index, session value
//   0x1300  original persons, then warped persons
//   0x1380  bone order
//   0x1401  faces, original persons then warped persons
//   0x1500  hands and feet, original then warped
//   0x1603  skin maps of the original persons
//   0x1701  photometric parameters of every original person, then the
//           retexturer's section for the current person
//   0x1750  the retexturer's smoothing record       only while it belongs
//           to the stored layer (see ImageRetexturer); readers without it
//           skip it and smooth the layer themselves
//   0x1802  bulges of the warped persons
//   0x1900  face editor data                     only when there is some
//   0x2000  whole-picture adjustments
//   0x2200  shape sliders
//   0x2103  warp constraints
//   0x2300  brush offsets of the meshes (point list)
//   0x2400  current right mode name, view bounds
//   0x1350  curve statistics
//   0x2500  lite-mode flag
//
// Before writing, the warper's mesh is marked dirty and the curve
// transformation applied again, so that the offsets and constraints
// written belong to the current meshes. A part the document has not got
// (no warper before the first person, no retexturer without its exemplar
// files) is written in its empty form: a fresh constraint set over the
// picture, no offsets, a retexturer section without a layer.
//
// GUI thread. An autosave takes the deferred form: the skin maps and the
// retexturer's section (the objects that compress whole pictures) are only
// copied out while the objects are written (the smoothing record is shared,
// being immutable), and finish() encodes them and
// assembles the same stream on any thread.
#pragma once

#include "ZLibrary/Core/ZBOFStreamWriter.h"

#include <functional>
#include <vector>

class KYBodySession;
class ZWStream;

class KYBodySessionStreamWrite : public ZBOFStreamWriter
{
public:
    enum
    {
        thumbnail_object = 0x1001,
        original_image_object = 0x1100,
        session_state_object = 0x1200,
        body_models_object = 0x1300,
        curve_stats_object = 0x1350,
        bone_priorities_object = 0x1380,
        faces_object = 0x1401,
        hands_feet_object = 0x1500,
        skin_maps_object = 0x1603,
        photometric_object = 0x1701,
        smoothed_layer_object = 0x1750,
        bulges_object = 0x1802,
        face_editor_object = 0x1900,
        global_effects_object = 0x2000,
        shape_sliders_object = 0x2200,
        warp_constraints_object = 0x2103,
        warp_offsets_object = 0x2300,
        mode_zoom_object = 0x2400,
        lite_mode_object = 0x2500
    };

    // An object left for later: where it goes in the bytes written before
    // it, its type and the encoder of its payload, which holds copies of
    // what it needs and touches nothing of the session.
    struct Deferred
    {
        int offset = 0;
        unsigned short type = 0;
        std::function<void(ZWStream&)> encode;
    };

    // The session is not owned.
    KYBodySessionStreamWrite(KYBodySession* session, bool include_image);
    // The deferred form: `written` is the buffer the output stream appends
    // to (it gives each deferred object's offset); the objects left for
    // later are appended to `deferred`.
    KYBodySessionStreamWrite(KYBodySession* session, bool include_image, const ZData* written,
                             std::vector<Deferred>* deferred);
    // The whole stream: the bytes written with every deferred object encoded
    // and framed at its offset. Any thread; throws nothing.
    static ZData finish(const ZData& written, const std::vector<Deferred>& deferred);
    ~KYBodySessionStreamWrite() override;

    // "!#KYB \n" and a zero byte.
    ZData inq_magic() const override;
    void write_objects() override;

private:
    void put_object(unsigned short type, const std::function<void(ZWStream&)>& body);
    // Written at once, or left for finish() in the deferred form.
    void put_or_defer(unsigned short type, std::function<void(ZWStream&)> encode);

    KYBodySession* session;
    bool include_image;
    const ZData* written = nullptr;
    std::vector<Deferred>* deferred = nullptr;
};
