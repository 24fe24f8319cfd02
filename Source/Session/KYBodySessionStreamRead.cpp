#include "Source/Session/KYBodySessionStreamRead.h"

#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/BodyModelStreamRead.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZRStream.h"

#include <QElapsedTimer>

#include <exception>

using namespace BodySculpting;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VString;

namespace {

// The border points of the constraint set: a grid along the picture's
// rectangle with the meshes' number of points on its smaller side, on
// whole pixels.
VPoint2DVec border_points(const BodyModelProject* project)
{
    return VPoint2DVec::grid_points_vector(project->inq_image_data()->inq_original_image_rect(),
                                           ImageMeshes::inq_no_mesh_points_smallest_side())
        .inq_round();
}

}  // namespace

KYBodySessionStreamRead::KYBodySessionStreamRead(BodyModelProject* project, ImageManipulator* m, KYBodySession* s)
    : BodyModelProjectStreamRead(project), manipulator(m), session(s)
{
}

KYBodySessionStreamRead::~KYBodySessionStreamRead()
{
    // A stream that stopped after the retexturer's section.
    try {
        finish_smoothed_layer();
    } catch (const std::exception& e) {
        VWarn("KYBodySessionStreamRead::~KYBodySessionStreamRead -- the smoothed layer could not be made (%s)\n",
              e.what());
    }
}

int KYBodySessionStreamRead::decode_object(ZRStream& stream, unsigned short type, int length)
{
    const int body = BodyModelProjectStreamRead::decode_object(stream, type, length);
    if (body != zbof_skip)
        return body;
    switch (type) {
    case session_state_object:
    case shape_sliders_object:
    case lite_mode_object:
        if (!session)
            return zbof_skip;
        break;
    case photometric_object:
    case smoothed_layer_object:
    case face_editor_object:
    case global_effects_object:
    case 0x2100:
    case 0x2101:
    case 0x2102:
    case warp_constraints_object:
    case warp_offsets_object:
    case mode_zoom_object:
        break;
    default:
        return zbof_skip;
    }
    ZData bytes;
    if (!BodyModelStreamRead::read_payload(stream, length, &bytes)) {
        VWarn("KYBodySessionStreamRead::decode_object -- object 0x%04x of %d bytes is cut short\n",
              static_cast<unsigned int>(type), length);
        return zbof_eos;
    }
    if (!inq_project())
        return zbof_ok;
    if (type == smoothed_layer_object) {
        // Taken once the section it belongs to has been read.
        smoothing_record = std::move(bytes);
        has_smoothing_record = true;
        return zbof_ok;
    }
    ZRMemory payload(bytes);
    bool ok = false;
    switch (type) {
    case session_state_object:
        ok = read_session_state(payload);
        break;
    case photometric_object:
        ok = read_photometric(payload);
        break;
    case face_editor_object:
        ok = read_face_editor(bytes);
        break;
    case global_effects_object:
        ok = read_global_effects(payload);
        break;
    case shape_sliders_object:
        ok = session->read_shape_sliders(bytes);
        break;
    case warp_offsets_object:
        ok = read_warp_offsets(payload);
        break;
    case mode_zoom_object:
        ok = read_mode_zoom(payload);
        break;
    case lite_mode_object:
        ok = read_lite_mode(payload);
        break;
    default:
        ok = read_warp_constraints(payload, type);
        break;
    }
    if (!ok) {
        VWarn("KYBodySessionStreamRead::decode_object -- object 0x%04x does not hold its records\n",
              static_cast<unsigned int>(type));
        return zbof_corrupt;
    }
    return zbof_ok;
}

bool KYBodySessionStreamRead::read_session_state(ZRMemory& payload)
{
    int index = -1, value = -1;
    const bool ok = payload.get(&index) && payload.get(&value);
    if (!ok)
        return false;
    session->set_current_body_index(index);
    session->set_session_value(value);
    return true;
}

bool KYBodySessionStreamRead::read_photometric(ZRMemory& payload)
{
    QElapsedTimer timer;
    timer.start();
    BodyModels* persons = inq_project()->inq_body_models();
    for (unsigned int i = 0; persons && i < persons->inq_no_body_models(); ++i)
        if (!persons->inq_body_model(i)->inq_photometric_parameters()->read_from_stream(payload))
            return false;
    ImageRetexturer* retexturer = nullptr;
    if (manipulator && manipulator->init_image_retexturer(0, true))
        retexturer = manipulator->inq_image_retexturer();
    if (retexturer) {
        // The smoothed layer is made after the last object (see
        // finish_smoothed_layer), also when the section fails.
        smoothing_pending = retexturer;
        if (!retexturer->read_from_stream(payload, false))
            return false;
    } else {
        // Without a retexturer only a section without edits can be taken:
        // a layer or a blurred belly would be lost at the next save.
        int w = -1, h = -1;
        unsigned char flag = 1;
        if (!payload.get(&w) || !payload.get(&h) || w != 0 || h != 0 || !payload.get(&flag) || flag != 0) {
            VWarn("KYBodySessionStreamRead::read_photometric -- the skin edits cannot be opened without the "
                  "retexturer\n");
            return false;
        }
    }
    if (session && session->inq_main() && session->inq_main()->inq_analytics())
        session->inq_main()->inq_analytics()->send_loading_time(VString("ReadFromFile_photometric"),
                                                                timer.nsecsElapsed() / 1e9);
    return true;
}

bool KYBodySessionStreamRead::read_face_editor(const ZData& bytes)
{
    FaceManipulator* face = manipulator ? manipulator->inq_face_manipulator() : nullptr;
    if (!face || !face->set_ky_face_editor_data(&bytes)) {
        VWarn("KYBodySessionStreamRead::read_face_editor -- the face editor refuses its data\n");
        return false;
    }
    return true;
}

bool KYBodySessionStreamRead::read_global_effects(ZRMemory& payload)
{
    ImageGlobalEffects* effects = manipulator ? manipulator->inq_image_global_effects() : nullptr;
    // A document without a picture has no adjustments to take the values.
    return !effects || effects->read_from_stream(payload);
}

bool KYBodySessionStreamRead::read_warp_constraints(ZRMemory& payload, unsigned short type)
{
    ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    ImageWarpConstraintManagerInterface* constraints =
        warper ? warper->inq_warp_constraint_manager_interface() : nullptr;
    // Before the first person there is no warper; the stored set is the
    // empty one a new warper starts with.
    if (!constraints)
        return true;
    return constraints->read_from_stream(payload, border_points(inq_project()), type);
}

bool KYBodySessionStreamRead::read_warp_offsets(ZRMemory& payload)
{
    VPoint2DVec offsets;
    if (!offsets.read_from_stream(payload))
        return false;
    warp_offsets = offsets;
    has_warp_offsets = true;
    return true;
}

void KYBodySessionStreamRead::finish_smoothed_layer()
{
    ImageRetexturer* retexturer = smoothing_pending;
    smoothing_pending = nullptr;
    if (!retexturer)
        return;
    if (has_smoothing_record) {
        ZRMemory record(smoothing_record);
        retexturer->read_smoothed_from_stream(record);
    } else {
        retexturer->initialise_smoothed_image(true);
    }
    smoothing_record = ZData();
    has_smoothing_record = false;
}

void KYBodySessionStreamRead::end_of_stream()
{
    finish_smoothed_layer();
    BodyModelProjectStreamRead::end_of_stream();
    if (has_warp_offsets && inq_project())
        apply_warp_offsets();
    has_warp_offsets = false;
}

void KYBodySessionStreamRead::apply_warp_offsets()
{
    ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    if (!warper)
        return;
    auto rebuild = [warper] {
        warper->set_mesh_dirty();
        warper->apply_curve_transformation();
    };
    rebuild();
    ImageMeshes& meshes = warper->inq_image_meshes();
    if (warp_offsets.inq_no_points() != meshes.inq_mesh_points_before().inq_no_points()) {
        ImageWarpConstraintManagerInterface* constraints = warper->inq_warp_constraint_manager_interface();
        if (constraints) {
            constraints->remove_border_constraint();
            constraints->add_border_constraint(border_points(inq_project()));
        }
        rebuild();
    }
    if (warp_offsets.inq_no_points() == meshes.inq_mesh_points_before().inq_no_points())
        meshes.set_brush_offsets(warp_offsets, false);
    else
        VWarn("KYBodySessionStreamRead::read_warp_offsets -- Number of offsets different from number of mesh "
              "points\n");
}

bool KYBodySessionStreamRead::read_mode_zoom(ZRMemory& payload)
{
    VString name;
    name.read_from_stream(payload);
    if (!payload.is_good())
        return false;
    mode_name = name.to_q_string();
    if (mode_name == QLatin1String("EDIT_BACKGROUND"))
        mode_name = QStringLiteral("EDIT_CONSTRAINTS");
    HLXVisionLib::VRect rect;
    rect.read_from_stream(payload);
    if (!payload.is_good())
        return false;
    zoom_rect = rect;
    return true;
}

bool KYBodySessionStreamRead::read_lite_mode(ZRMemory& payload)
{
    bool lite = false;
    if (!payload.get(&lite))
        return false;
    session->set_lite_mode(lite);
    return true;
}
