/*
 * Keeps one photograph and its faces together as a document. Faces enter through add_face, which
 * refuses null and duplicates, so the loops elsewhere can dereference each pointer and delete it
 * once. Turning the photograph passes the same turn on to the faces and the crop. Session presets
 * go through a byte block held in memory, filled by a stream writer and played back into a manager
 * by a reader.
 */
#include "Beautifier/FaceProject/KYSuperProject.h"

#include "Beautifier/Background/KYBackground.h"

#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/PhotoImage.h"
#include "Beautifier/Presets/KYPresetsManager.h"
#include "Beautifier/Presets/KYSessionPresetsReader.h"
#include "Beautifier/Presets/KYSessionPresetsWriter.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <exception>

KYSuperProject::KYSuperProject() : background(std::make_shared<KYBackground>()) {}

KYSuperProject::KYSuperProject(const std::shared_ptr<PhotoImage>& photo)
    : original_image(photo), background(std::make_shared<KYBackground>())
{
}

KYSuperProject::~KYSuperProject()
{
    for (KYProject* face : faces)
        delete face;
    faces.clear();
    thumbnail.reset();
}

void KYSuperProject::set_thumbnail_image(ZGeneralPixelMap* map)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the map and leave it
    // dangling, so passing the same map again does nothing.
    if (map != thumbnail.get())
        thumbnail.reset(map);
}

void KYSuperProject::add_face(KYProject* face)
{
    if (!face) {
        VWarn("KYSuperProject::add_face -- no face given\n");
        return;
    }
    // A face held twice would be deleted twice.
    if (std::find(faces.begin(), faces.end(), face) != faces.end()) {
        VWarn("KYSuperProject::add_face -- the face is in the project already\n");
        return;
    }
    faces.push_back(face);
}

void KYSuperProject::remove_face(KYProject* face)
{
    const auto it = std::find(faces.begin(), faces.end(), face);
    if (face && it != faces.end())
        faces.erase(it);
}

void KYSuperProject::remove_all_faces()
{
    for (KYProject* face : faces)
        delete face;
    faces.clear();
    current_face_index = -1;
}

void KYSuperProject::remove_non_located_faces()
{
    std::vector<KYProject*> kept;
    kept.reserve(faces.size());
    for (KYProject* face : faces) {
        // A face that is not visible is kept even without markup: with A marked up, B visible but
        // unmarked and C hidden, B is deleted and A, C remain.
        if (face->inq_is_visible_face() && !face->inq_markup_set())
            delete face;
        else
            kept.push_back(face);
    }
    faces.swap(kept);
}

KYProject* KYSuperProject::inq_face(int index) const
{
    // A current face index of -1, or one left past the end after faces were removed, therefore
    // yields null.
    if (index < 0 || index >= inq_no_faces())
        return nullptr;
    return faces[static_cast<size_t>(index)];
}

int KYSuperProject::inq_n_processed_faces() const
{
    return static_cast<int>(std::count_if(faces.begin(), faces.end(), [](const KYProject* f) { return f->inq_is_processed(); }));
}

int KYSuperProject::inq_image_rotate() const
{
    return original_image ? original_image->inq_rotate() : 0;
}

void KYSuperProject::rotate_image(zrotate_t r, int width, int height)
{
    if (!original_image) {
        VWarn("KYSuperProject::rotate_image -- the project has no photograph\n");
        return;
    }
    original_image->rotate_image(r);
    for (KYProject* face : faces)
        face->rotate_image(r, width, height);
    // A null crop stands for the whole photograph at any rotation, so it has nothing to turn.
    if (!cropped_image_bounds.inq_is_null())
        cropped_image_bounds.rotate(r, width, height);
}

void KYSuperProject::copy_session_presets_from(const KYPresetsManager* manager)
{
    KYSessionPresetsWriter writer(manager);
    // The result is dropped here, so a failed write shows only as the warning.
    copy_session_presets_from(&writer);
}

bool KYSuperProject::copy_session_presets_from(ZBOFStreamWriter* writer)
{
    if (!writer) {
        VWarn("KYSuperProject::copy_session_presets_from -- no writer given\n");
        return false;
    }
    // Writing goes to a fresh block, so a throw halfway leaves session_presets_data untouched, and
    // whoever shares the old block keeps its bytes unchanged.
    auto block = std::make_shared<ZData>();
    try {
        ZWMemory out(block.get());
        writer->write_stream(&out);
    } catch (const ZException&) {
        VWarn("KYSuperProject::copy_session_presets_from -- writing the session presets failed; the previous ones are kept\n");
        return false;
    } catch (const std::exception&) {
        VWarn("KYSuperProject::copy_session_presets_from -- writing the session presets failed; the previous ones are kept\n");
        return false;
    }
    session_presets_data = block;
    return true;
}

void KYSuperProject::copy_session_presets_to(KYPresetsManager* manager) const
{
    // Returning before the clear means a project without a block leaves the manager's own session
    // presets in place.
    if (!session_presets_data || !manager)
        return;
    manager->clear_session_presets();
    try {
        ZRMemory in(*session_presets_data);
        KYSessionPresetsReader reader(manager);
        reader.read_stream(&in);
    } catch (const ZException&) {
        // What was read before the failure stays in the manager.
    }
}
