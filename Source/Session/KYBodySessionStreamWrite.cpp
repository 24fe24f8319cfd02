#include "Source/Session/KYBodySessionStreamWrite.h"

#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageGlobalEffectsParameters.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/BodyModelStreamWrite.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZJpgDataWriter.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VString;

namespace {

std::vector<BodyModel*> persons_of(const BodyModels* models)
{
    std::vector<BodyModel*> out;
    if (models)
        for (unsigned int i = 0; i < models->inq_no_body_models(); ++i)
            out.push_back(const_cast<BodyModels*>(models)->inq_body_model(i));
    return out;
}

// The thumbnail as 8-bit JPEG bytes; empty when there is no picture.
ZData thumbnail_jpeg(const ImageData* data)
{
    ZData out;
    std::unique_ptr<ZGeneralPixelMap> thumb(data ? data->new_thumbnail(false, false) : nullptr);
    if (!thumb || thumb->inq_width() <= 0 || thumb->inq_height() <= 0)
        return out;
    ZGeneralPixelMap bgra(*thumb, zpf_bgra8);
    ZPixelMap map(ZPixelMapAttrs(bgra.inq_width(), bgra.inq_height(), true), bgra.inq_data(), bgra.inq_row_bytes());
    ZJpgDataWriter(90).compress(&map, &out);
    return out;
}

// The adjustments' stored form at their neutral values, for a document
// whose adjustments cannot be made (no picture).
void write_neutral_adjustments(ZWStream& out)
{
    // The parameters live while their list is read.
    const ImageGlobalEffectsParameters neutral;
    const std::vector<EditableAdjustement>& values = neutral.inq_adjustments();
    out.put(static_cast<int>(values.size()));
    for (const EditableAdjustement& e : values)
        out.put(static_cast<float>(e.inq_value()));
}

}  // namespace

KYBodySessionStreamWrite::KYBodySessionStreamWrite(KYBodySession* s, bool image) : session(s), include_image(image) {}

KYBodySessionStreamWrite::KYBodySessionStreamWrite(KYBodySession* s, bool image, const ZData* bytes,
                                                   std::vector<Deferred>* later)
    : session(s), include_image(image), written(bytes), deferred(later)
{
}

ZData KYBodySessionStreamWrite::finish(const ZData& bytes, const std::vector<Deferred>& later)
{
    ZData out;
    ZWMemory stream(&out);
    int at = 0;
    for (const Deferred& d : later) {
        const int upto = std::max(at, std::min(d.offset, bytes.inq_nbytes()));
        stream.put(bytes.inq_data() + at, upto - at);
        at = upto;
        ZData payload;
        {
            ZWMemory body(&payload);
            d.encode(body);
        }
        write_object(&stream, d.type, &payload);
    }
    stream.put(bytes.inq_data() + at, bytes.inq_nbytes() - at);
    return out;
}

void KYBodySessionStreamWrite::put_or_defer(unsigned short type, std::function<void(ZWStream&)> encode)
{
    if (!deferred || !written) {
        put_object(type, encode);
        return;
    }
    deferred->push_back({written->inq_nbytes(), type, std::move(encode)});
}

KYBodySessionStreamWrite::~KYBodySessionStreamWrite() = default;

ZData KYBodySessionStreamWrite::inq_magic() const
{
    return BodyModelStreamWrite::inq_body_magic();
}

void KYBodySessionStreamWrite::put_object(unsigned short type, const std::function<void(ZWStream&)>& body)
{
    ZWMemory& out = begin_object(type);
    body(out);
    end_object(false, false);
}

void KYBodySessionStreamWrite::write_objects()
{
    BodyModelProject* project = session ? session->inq_project() : nullptr;
    if (!project)
        return;
    KYBodyMain* main = session->inq_main();
    ImageManipulator* manipulator = session->inq_image_manipulator();
    ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    if (warper) {
        warper->set_mesh_dirty();
        warper->apply_curve_transformation();
    }
    const BodyModels* original = project->inq_body_models();
    const BodyModels* warped = project->inq_warped_body_models();
    const ImageData* image_data = project->inq_image_data();

    if (include_image) {
        put_object(thumbnail_object, [&](ZWStream& out) { out.put(thumbnail_jpeg(image_data)); });
        put_object(original_image_object, [&](ZWStream& out) {
            VString extension = HLXVisionLib::VFile::inq_extension(image_data->inq_original_file_name());
            extension.write_to_stream(out);
            out.put(image_data->inq_original_image_data());
        });
    }
    put_object(session_state_object, [&](ZWStream& out) {
        out.put(session->inq_current_body_index());
        out.put(session->inq_session_value());
    });
    put_object(body_models_object, [&](ZWStream& out) {
        original->write_to_stream(out);
        warped->write_to_stream(out);
    });
    put_object(bone_priorities_object, [&](ZWStream& out) { project->inq_bone_priorities()->write_to_stream(out); });
    put_object(faces_object, [&](ZWStream& out) {
        for (const BodyModels* list : {original, warped})
            for (BodyModel* m : persons_of(list))
                m->inq_face()->write_to_stream(out);
    });
    put_object(hands_feet_object, [&](ZWStream& out) {
        for (const BodyModels* list : {original, warped})
            for (BodyModel* m : persons_of(list)) {
                if (m->inq_has_hands_feet())
                    m->inq_hands_feet()->write_to_stream(out);
                else
                    HandsFeet().write_to_stream(out);
            }
    });
    // The skin maps and the retexturer's section are copied here and encoded
    // by the closures, at once or (deferred) later on another thread.
    {
        auto maps = std::make_shared<std::vector<SkinMap::StreamRecord>>();
        for (BodyModel* m : persons_of(original))
            maps->push_back(m->inq_has_skin_map() ? m->inq_skin_map()->inq_stream_record() : SkinMap().inq_stream_record());
        put_or_defer(skin_maps_object, [maps](ZWStream& out) {
            for (const SkinMap::StreamRecord& map : *maps)
                SkinMap::write_stream_record(out, map);
        });
    }
    {
        auto parameters = std::make_shared<ZData>();
        {
            ZWMemory out(parameters.get());
            for (BodyModel* m : persons_of(original))
                m->inq_photometric_parameters()->write_to_stream(out);
        }
        const int current = session->inq_current_body_index();
        ImageRetexturer* retexturer = nullptr;
        if (manipulator && manipulator->init_image_retexturer(current, true))
            retexturer = manipulator->inq_image_retexturer();
        // A layer is always stored, so that a file read and saved again is
        // the same file; without a retexturer the section has no layer.
        auto section = std::make_shared<ImageRetexturer::StreamSection>();
        if (retexturer) {
            retexturer->initialise_brushed_image();
            *section = retexturer->inq_stream_section(session->inq_current_body_model());
        }
        put_or_defer(photometric_object, [parameters, section](ZWStream& out) {
            out.put(parameters->inq_data(), parameters->inq_nbytes());
            ImageRetexturer::write_stream_section(out, *section);
        });
        // The smoothing the layer was made from, while it still belongs to
        // the stored layer: an opener takes it instead of smoothing again.
        if (std::shared_ptr<const ImageRetexturer::SmoothingRecord> smoothing = section->smoothing)
            put_or_defer(smoothed_layer_object, [smoothing](ZWStream& out) {
                ImageRetexturer::write_smoothing_record(out, *smoothing);
            });
    }
    put_object(bulges_object, [&](ZWStream& out) {
        for (BodyModel* m : persons_of(warped)) {
            if (m->inq_has_bulges())
                m->inq_bulges()->write_to_stream(out);
            else
                Bulges().write_to_stream(out);
        }
    });
    ZData face_data;
    if (session->get_ky_face_editor_data(&face_data))
        put_object(face_editor_object, [&](ZWStream& out) { out.put(face_data); });
    put_object(global_effects_object, [&](ZWStream& out) {
        ImageGlobalEffects* effects = manipulator ? manipulator->inq_image_global_effects() : nullptr;
        if (effects)
            effects->write_to_stream(out);
        else
            write_neutral_adjustments(out);
    });
    put_object(shape_sliders_object, [&](ZWStream& out) { session->write_shape_sliders(out); });
    put_object(warp_constraints_object, [&](ZWStream& out) {
        ImageWarpConstraintManagerInterface* constraints =
            warper ? warper->inq_warp_constraint_manager_interface() : nullptr;
        // Lines still being found are waited for, so that the file keeps
        // them and the opened project does not look for them again.
        if (constraints)
            constraints->inq_automatic_worker().wait_for_lines();
        if (constraints)
            constraints->write_to_stream(out);
        else
            ImageWarpConstraintManagerInterface(image_data->inq_original_image_rect()).write_to_stream(out);
    });
    put_object(warp_offsets_object, [&](ZWStream& out) {
        if (warper)
            warper->inq_image_meshes().inq_brush_offsets().write_to_stream(out);
        else
            HLXVisionLib::VPoint2DVec().write_to_stream(out);
    });
    put_object(mode_zoom_object, [&](ZWStream& out) {
        KYBodyModeBase* mode = main ? main->inq_right_mode() : nullptr;
        VString name(mode ? mode->inq_handle() : QString());
        name.write_to_stream(out);
        // The view the canvases show, or, while they are still moving to
        // a view, that view: a file saved during the animation does not
        // depend on how far it has got.
        // While a document opens (an autosave made then enters the mode
        // before the view is set) the canvases still show the document
        // before or only their own pixel rectangle: the view the document
        // opens to is stored. A canvas never given a view of this picture
        // otherwise has no view of the document either, and the empty
        // rectangle is stored, which the opening takes as the mode's
        // previous view.
        HLXVisionLib::VRect bounds;
        if (session->inq_opening_view(&bounds)) {
            // bounds is the opening's view.
        } else if (KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr) {
            const bool moving = views->inq_view_rect_changing() || views->inq_animation_pending();
            if (moving && !views->inq_animation_target().inq_is_empty()) {
                bounds = views->inq_animation_target();
            } else {
                const KYBodyCanvas* item = views->inq_visible_canvas();
                const VQCanvas* canvas = item ? item->inq_canvas() : nullptr;
                const HLXVisionLib::VRect requested =
                    canvas ? HLXVisionLib::VRect(canvas->inq_view_bounds()) : HLXVisionLib::VRect();
                if (!requested.inq_is_empty() && requested.inq_intersects(image_data->inq_original_image_rect()))
                    bounds = views->inq_view_bounds();
            }
        }
        bounds.write_to_stream(out);
    });
    put_object(curve_stats_object, [&](ZWStream& out) { original->write_curve_stats_to_stream(out); });
    put_object(lite_mode_object, [&](ZWStream& out) { out.put(session->inq_lite_mode()); });
}
