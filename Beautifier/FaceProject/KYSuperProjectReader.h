// KYSuperProjectReader: reads a "!#KYX \n" stream (see KYSuperProjectWriter)
// into an empty multi-face project. Project objects are decoded here; every
// new-face object (0x1010) adds a face and opens a face reader (KYReader
// with the project) that decodes the face objects after it, up to the next
// new face. Face objects before the first new face are skipped.
//
// Without the read-images flag the thumbnail (0x1001) and the photograph's
// file (0x1100) are skipped, as the body project reads its embedded copy.
//
// Every object is read within its own bytes: small ones from a copy (never
// allocating more than arrived), image blocks with their rows bounded by the
// object's length in 64 bits and the rest of the object skipped.
//
// When the read ends (the end object, or close_face_reader after a failed
// read), a current face index outside -1 ... faces - 1 becomes -1.
#pragma once

#include "ZLibrary/Core/ZBOFStreamReader.h"

#include <memory>

class KYReader;
class KYSuperProject;
class ZGeneralPixelMap;

class KYSuperProjectReader : public ZBOFStreamReader
{
public:
    explicit KYSuperProjectReader(KYSuperProject* project, bool read_images = true);
    // Deletes an open face reader without completing it.
    ~KYSuperProjectReader() override;

    // Reads the stream in bytes (as the body project stores it, without
    // images) into the empty project; the container's status (0 when read
    // whole). Any open face reader is closed before it returns.
    static int s_read_without_images(const ZData& bytes, KYSuperProject* project);

    ZData inq_magic() const override;
    int decode_object(ZRStream& in, unsigned short id, int length) override;
    // Completes the open face reader and checks the current face index.
    void read_stream_complete() override;
    // The same, for a read that stopped early.
    void close_face_reader();

    // A JPEG thumbnail; one that does not decode, or whose header states
    // more than 256 pixels a byte, leaves the project without (warned).
    int read_thumbnail_obj(ZRStream& in, int length);
    int read_new_face_obj(ZRStream& in, int length);
    int read_curr_face_index_obj(ZRStream& in, int length);
    int read_face_mode_obj(ZRStream& in, int length);
    int read_session_presets_obj(ZRStream& in, int length);
    // A background map (0x1C00, 0x1C01, 0x1C10, 0x1C11); 1 when the block
    // does not decode.
    int read_background_image_obj(ZRStream& in, unsigned short id, int length);
    // The background's settings record (and an older project's single
    // layer); the record's read status.
    int read_background_settings_obj(ZRStream& in, int length);
    // A layer of section id - 0x1C21, appended; a record that gives no
    // layer is passed over with a warning.
    int read_layer_obj(ZRStream& in, unsigned short id, int length);
    // The restore mask; a block that does not decode leaves it unchanged
    // (with a warning) and the read goes on.
    int read_restore_mask_obj(ZRStream& in, int length);

    // An image block within length bytes of in; the rest of the object is
    // skipped. Null when it does not decode (*skipped false when even the
    // rest could not be skipped).
    static ZGeneralPixelMap* read_image_obj(ZRStream& in, int length, bool* skipped);

private:
    void finish_face();

    KYSuperProject* project;
    bool read_images;
    std::unique_ptr<KYReader> face_reader;
};
