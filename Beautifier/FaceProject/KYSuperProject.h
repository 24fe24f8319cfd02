// KYSuperProject: the face editor's document: one photograph with any
// number of faces. It owns the faces (one KYProject each, in the order
// added) and the thumbnail; the photograph, the background model, the
// session presets block and the restore mask are shared.
//
// A new project has a new default background model (KYBackground); the
// stream writes none when it is replaced by none.
//
// The crop rectangle is the edited region of the photograph; the null
// rectangle means the whole photograph. The current face index is -1 for
// none. The face mode is the editor's mode word ("PHOTO" and the empty word
// are the same mode to the stream).
//
// Session presets travel as one byte block in the session presets stream
// form ("!#KYPR\n"). When writing them throws, the block that was there
// stays (a cut stream would read back as a shorter list without a word) and
// a warning says so.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <memory>
#include <vector>

class KYBackground;
class KYPresetsManager;
class KYProject;
class PhotoImage;
class ZBOFStreamWriter;
class ZData;
class ZGeneralPixelMap;

class KYSuperProject
{
public:
    // An empty project without a photograph.
    KYSuperProject();
    // The same with the photograph set (the crop rectangle null).
    explicit KYSuperProject(const std::shared_ptr<PhotoImage>& photo);
    // Deletes the faces, then the thumbnail; releases the rest.
    ~KYSuperProject();
    KYSuperProject(const KYSuperProject&) = delete;
    KYSuperProject& operator=(const KYSuperProject&) = delete;

    void set_project_path(const ZFileLocation& path) { project_path = path; }
    const ZFileLocation& inq_project_path() const { return project_path; }

    void set_original_image(std::shared_ptr<PhotoImage> photo) { original_image = std::move(photo); }
    const std::shared_ptr<PhotoImage>& inq_original_image() const { return original_image; }

    void set_background(std::shared_ptr<KYBackground> bg) { background = std::move(bg); }
    const std::shared_ptr<KYBackground>& inq_background() const { return background; }

    // Takes ownership; the old thumbnail is deleted.
    void set_thumbnail_image(ZGeneralPixelMap* map);
    const ZGeneralPixelMap* inq_thumbnail_image() const { return thumbnail.get(); }

    // Faces: the project owns them.
    void add_face(KYProject* face);
    // Unlinks the first entry holding the face without deleting it (the
    // caller takes it back); nothing when it is absent or null.
    void remove_face(KYProject* face);
    // Deletes every face; the current face index becomes -1.
    void remove_all_faces();
    // Deletes every visible face whose markup is not set; the others keep
    // their order. The current face index is left to the caller.
    void remove_non_located_faces();
    int inq_no_faces() const { return static_cast<int>(faces.size()); }
    // Null outside 0 ... faces - 1.
    KYProject* inq_face(int index) const;
    int inq_n_processed_faces() const;

    void set_current_face_index(int index) { current_face_index = index; }
    int inq_current_face_index() const { return current_face_index; }

    void set_cropped_image_bounds(const ZIntRect& r) { cropped_image_bounds = r; }
    void set_cropped_bounds_to_full_image() { cropped_image_bounds = ZIntRect(); }
    const ZIntRect& inq_cropped_image_bounds() const { return cropped_image_bounds; }

    void set_face_mode(const ZString& mode) { face_mode = mode; }
    const ZString& inq_face_mode() const { return face_mode; }

    void set_session_presets_data(std::shared_ptr<ZData> data) { session_presets_data = std::move(data); }
    const std::shared_ptr<ZData>& inq_session_presets_data() const { return session_presets_data; }

    void set_restore_mask(std::shared_ptr<ZGeneralPixelMap> mask) { restore_mask = std::move(mask); }
    const std::shared_ptr<ZGeneralPixelMap>& inq_restore_mask() const { return restore_mask; }

    // The photograph's quarter turns; 0 without a photograph.
    int inq_image_rotate() const;
    // Turns the photograph, every face and (unless null) the crop
    // rectangle; width and height are the photograph's before the turn.
    // Without a photograph it warns and changes nothing.
    void rotate_image(zrotate_t r, int width, int height);

    // The manager's session presets as a new block (see the top).
    void copy_session_presets_from(const KYPresetsManager* manager);
    // The block written by any writer of session presets: true when it was
    // written whole and now replaces the block; false, with the block that
    // was there kept and a warning, when the writer threw.
    bool copy_session_presets_from(ZBOFStreamWriter* writer);
    // Without a block nothing happens; else the manager's session presets
    // are cleared and read back from the block (a failure stops the copy
    // where it happened).
    void copy_session_presets_to(KYPresetsManager* manager) const;

private:
    ZFileLocation project_path;
    std::shared_ptr<PhotoImage> original_image;
    std::shared_ptr<KYBackground> background;
    std::unique_ptr<ZGeneralPixelMap> thumbnail;
    std::vector<KYProject*> faces;
    ZIntRect cropped_image_bounds;
    int current_face_index = -1;
    std::shared_ptr<ZData> session_presets_data;
    std::shared_ptr<ZGeneralPixelMap> restore_mask;
    ZString face_mode;
};
