/*
 * Turns the tagged objects of a project stream into calls on the project's image data, person
 * lists and bone order. Control enters at decode_object, which copies one object's payload into
 * memory and hands it to the read step chosen by identifier. The steps share the project and
 * stored_curve_sets, which the persons object fills and the curve statistics object uses later.
 * Face, skin map and bulge payloads are walked by the person lists as they stand, so the persons
 * must have been read before them.
 */
#include "BodySculpting/Project/BodyModelProjectStreamRead.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/BodyModelStreamRead.h"
#include "BodySculpting/Project/BodyModelStreamWrite.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZRStream.h"

#include <vector>

using HLXVisionLib::VString;

namespace BodySculpting {

namespace {

// Lists the persons in list order, which is the order their records are read in; a null list gives
// an empty result. The pointers stay owned by models and hold only while that list is unchanged.
std::vector<BodyModel*> persons_of(BodyModels* models)
{
    std::vector<BodyModel*> out;
    if (models)
        for (unsigned int i = 0; i < models->inq_no_body_models(); ++i)
            out.push_back(models->inq_body_model(i));
    return out;
}

}  // namespace

BodyModelProjectStreamRead::BodyModelProjectStreamRead(BodyModelProject* project) : project(project) {}

ZData BodyModelProjectStreamRead::inq_magic() const
{
    return BodyModelStreamWrite::inq_body_magic();
}

// Works in two passes over the identifier. The first switch decides whether the object belongs
// here before a single byte is taken, so a skipped object leaves the stream at the start of its
// payload. The second picks the step. A new identifier has to be added to both; in the first alone
// it would fall into the skin map default.
int BodyModelProjectStreamRead::decode_object(ZRStream& stream, unsigned short id, int length)
{
    switch (id) {
    case original_image_object:
    case body_models_object:
    case curve_stats_object:
    case bone_priorities_object:
    case faces_rect_object:
    case faces_object:
    case skin_maps_v1_object:
    case skin_maps_v2_object:
    case skin_maps_object:
    case bulges_object:
        break;
    default:
        return zbof_skip;
    }
    ZData bytes;
    if (!BodyModelStreamRead::read_payload(stream, length, &bytes)) {
        VWarn("BodyModelProjectStreamRead::decode_object -- object 0x%04x of %d bytes is cut short\n",
              static_cast<unsigned int>(id), length);
        return zbof_eos;
    }
    // Checked only after the payload was taken, so that without a project the stream still
    // advances to the next object.
    if (!project)
        return zbof_ok;
    // The steps read from this copy, so a faulty record cannot run into the object that follows it
    // in the stream.
    ZRMemory payload(bytes);
    bool ok = false;
    switch (id) {
    case original_image_object:
        ok = read_image_data(payload);
        break;
    case body_models_object:
        ok = read_body_models(payload);
        break;
    case curve_stats_object:
        ok = read_curve_stats(payload);
        break;
    case bone_priorities_object:
        ok = read_bone_priorities(payload);
        break;
    case faces_rect_object:
    case faces_object:
        ok = read_faces(payload, id == faces_rect_object);
        break;
    case bulges_object:
        ok = read_bulges(payload);
        break;
    default:
        // Only the three skin map identifiers can get here, and their low digits are the version:
        // 0x1602 - 0x1600 = 2.
        ok = read_skin_map(payload, id - 0x1600);
        break;
    }
    if (!ok) {
        VWarn("BodyModelProjectStreamRead::decode_object -- object 0x%04x does not hold its records\n",
              static_cast<unsigned int>(id));
        return zbof_corrupt;
    }
    return zbof_ok;
}

bool BodyModelProjectStreamRead::read_image_data(ZRMemory& payload)
{
    // The extension has to be read first, because it moves the payload to the first byte of the
    // image file. With "jpg" and its zero byte, a payload of 100 bytes leaves 96 for the file.
    VString extension;
    extension.read_from_stream(payload);
    if (!payload.is_good()) {
        VWarn("BodyModelProjectStreamRead::read_image_data -- the file extension does not end inside the object\n");
        return false;
    }
    ZData file;
    payload.extract_data(&file);
    int status = 0;
    if (!project->inq_image_data()->set_original_image_data(file, extension, &status))
        return false;
    // The picture stored in the project decides the project's image status.
    project->set_image_status(static_cast<unsigned int>(status));
    return true;
}

bool BodyModelProjectStreamRead::read_body_models(ZRMemory& payload)
{
    // Only the original list records its curve set counts. The warped list follows in the same
    // payload and is not tried when the original one fails.
    return project->inq_body_models()->read_from_stream(payload, &stored_curve_sets) &&
           project->inq_warped_body_models()->read_from_stream(payload);
}

bool BodyModelProjectStreamRead::read_bone_priorities(ZRMemory& payload)
{
    return project->inq_bone_priorities()->read_from_stream(payload);
}

bool BodyModelProjectStreamRead::read_faces(ZRMemory& payload, bool rect_form)
{
    // One sequence of records covers both lists, so the original persons must come first.
    std::vector<BodyModel*> persons = persons_of(project->inq_body_models());
    for (BodyModel* m : persons_of(project->inq_warped_body_models()))
        persons.push_back(m);
    for (BodyModel* m : persons) {
        BodyModelFace* face = m->inq_face();
        // A person without a face record fails the object instead of being passed over; otherwise
        // its record would be given to the next person.
        if (!face)
            return false;
        if (!(rect_form ? face->read_from_stream_rect(payload) : face->read_from_stream(payload)))
            return false;
    }
    return true;
}

// The layers for versions 1 and 2 are calculated once for the whole list, after the last person's
// map was read.
bool BodyModelProjectStreamRead::read_skin_map(ZRMemory& payload, int version)
{
    for (BodyModel* m : persons_of(project->inq_body_models()))
        if (!m->inq_skin_map()->read_from_stream(payload, version))
            return false;
    // Older skin maps have no probability layer of their own.
    if (version < 3)
        project->inq_body_models()->calculate_skin_map_gauss();
    return true;
}

bool BodyModelProjectStreamRead::read_bulges(ZRMemory& payload)
{
    for (BodyModel* m : persons_of(project->inq_warped_body_models()))
        if (!m->inq_bulges()->read_from_stream(payload))
            return false;
    return true;
}

// The order matters: the original persons take the stored statistics, the warped ones copy them,
// the warped positioners are updated, and only then are curves laid out from the result.
bool BodyModelProjectStreamRead::read_curve_stats(ZRMemory& payload)
{
    // Persons saved before they had curve sets store no statistics; they
    // are read with the table's sets, and their priors come later as for
    // any new person. The statistics stored are those of the persons saved
    // with curve sets.
    if (payload.inq_nbytes_left() == 0)
        return true;
    BodyModels* original = project->inq_body_models();
    BodyModels* warped = project->inq_warped_body_models();
    // The counts kept from the persons object tell which persons have Gaussians here, which the
    // payload alone does not show.
    if (!original->read_curve_stats_from_stream(payload, &stored_curve_sets))
        return false;
    // The object holds the Gaussians of those sets and nothing else.
    if (payload.inq_nbytes_left() != 0) {
        VWarn("BodyModelProjectStreamRead::read_curve_stats -- %lld bytes follow the statistics of the persons\n",
              static_cast<long long>(payload.inq_nbytes_left()));
        return false;
    }
    if (warped->inq_no_body_models() == 0)
        return true;
    if (!warped->copy_curve_stats(original))
        return false;
    for (BodyCurveSet* set : warped->inq_curve_sets())
        set->inq_curve_positioner()->copy_gaussian_to_original();
    // Persons stored before they had statistics keep their curves as read.
    for (unsigned int j = 0; j < warped->inq_no_body_models(); ++j) {
        // The loop runs over the warped list, so the original list may be shorter: with one
        // original and two warped persons, j = 1 touches only the warped one.
        if (j < original->inq_no_body_models() && original->inq_body_model(j)->inq_has_curve_stats())
            original->inq_body_model(j)->update_after_read_curve_stats();
        if (warped->inq_body_model(j)->inq_has_curve_stats())
            warped->inq_body_model(j)->update_after_read_curve_stats();
    }
    return true;
}

// Not called from decode_object. A derived reader that calls it must pass a payload with one
// record per person, after the persons were read.
bool BodyModelProjectStreamRead::read_hands_feet(ZRMemory& payload)
{
    std::vector<BodyModel*> persons = persons_of(project->inq_body_models());
    for (BodyModel* m : persons_of(project->inq_warped_body_models()))
        persons.push_back(m);
    for (BodyModel* m : persons)
        if (!m->inq_hands_feet()->read_from_stream(payload))
            return false;
    return true;
}

}  // namespace BodySculpting
