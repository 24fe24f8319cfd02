#include "BodySculpting/Manipulation/ImageManipulator.h"

#include "BodySculpting/Manipulation/AnimationFrameBlend.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Manipulation/ImageWarperFace.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using HLXVisionLib::VArrayInt;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace BodySculpting {

namespace {

VArrayInt to_array(const std::vector<int>& values)
{
    VArrayInt a(1, static_cast<unsigned>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        a.set(static_cast<unsigned>(i), values[i]);
    return a;
}

bool same_points(const VPoint2DVec& a, const VPoint2DVec& b)
{
    if (a.inq_no_points() != b.inq_no_points())
        return false;
    for (unsigned i = 0; i < a.inq_no_points(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

template <typename Sample>
void dim_rows(ZGeneralPixelMap* map, double factor)
{
    const int h = map->inq_height(), w = map->inq_width();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < h; ++y) {
        Sample* row = map->inq_row_as<Sample>(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = static_cast<Sample>(row[4 * x + c] * factor);
    }
}

}  // namespace

ImageManipulator::ImageManipulator(BodyModelProject* p) : project(p) {}

ImageManipulator::~ImageManipulator()
{
    face_manipulator.reset();
    global_effects.reset();
    warper.reset();
    retexturer.reset();
    animation_frame.reset();
}

bool ImageManipulator::has_original() const
{
    return project && project->inq_image_data() && project->inq_image_data()->inq_p_original_image_z();
}

bool ImageManipulator::init_warper()
{
    if (!warper && has_original() && project->inq_no_body_models() > 0)
        warper = std::make_unique<ImageWarper>(project);
    return warper != nullptr;
}

ImageWarper* ImageManipulator::inq_image_warper()
{
    if (!warper && project && project->inq_no_body_models() > 0 && !init_warper())
        VWarn("ImageManipulator::inq_image_warper(): Image warper initialisation failed\n");
    return warper.get();
}

void ImageManipulator::reinitialise_image_warper()
{
    warper.reset();
    if (init_warper())
        warper->initialise(false);
}

bool ImageManipulator::init_face_manipulator()
{
    if (!face_manipulator && project) {
        face_manipulator = std::make_unique<FaceManipulator>(project);
        if (face_manipulator->init()) {
            connect(face_manipulator.get(), &FaceManipulator::warped_ky_points_changed, this,
                    &ImageManipulator::warped_ky_points_changed);
            connect(face_manipulator.get(), &FaceManipulator::original_ky_points_changed, this,
                    &ImageManipulator::original_ky_points_changed);
        }
    }
    return face_manipulator != nullptr;
}

FaceManipulator* ImageManipulator::inq_face_manipulator()
{
    if (!face_manipulator && !init_face_manipulator())
        VWarn("ImageManipulator::inq_face_manipulator(): Face manipulator initialisation failed\n");
    return face_manipulator.get();
}

void ImageManipulator::reset_face_manipulator() { face_manipulator.reset(); }

bool ImageManipulator::init_image_retexturer(int person, bool unused)
{
    (void)unused;
    if (!retexturer && has_original()) {
        double cm_to_pixels = 0.0;
        bool female = true;
        if (person >= 0 && static_cast<unsigned>(person) < project->inq_no_body_models()) {
            BodyModel* model = project->inq_body_model(static_cast<unsigned>(person));
            cm_to_pixels = model ? BodyModelInfo::inq_cm_to_pixels(model) : 0.0;
            if (model && model->inq_face())
                female = model->inq_face()->inq_female();
        }
        // A missing or damaged exemplar file is reported there and gives
        // null: nothing is thrown across the caller's event loop.
        retexturer.reset(ImageRetexturer::create(project, cm_to_pixels, female));
    }
    return retexturer != nullptr;
}

ImageRetexturer* ImageManipulator::inq_image_retexturer()
{
    if (!retexturer && !init_image_retexturer(0, false))
        VWarn("ImageManipulator::inq_image_retexturer(): Image retexturer initialisation failed\n");
    return retexturer.get();
}

bool ImageManipulator::init_image_global_effects()
{
    if (!global_effects && has_original())
        global_effects = std::make_unique<ImageGlobalEffects>(project->inq_image_data()->inq_p_original_image_z());
    return global_effects != nullptr;
}

ImageGlobalEffects* ImageManipulator::inq_image_global_effects()
{
    if (!global_effects && !init_image_global_effects())
        VWarn("ImageManipulator::inq_image_global_effects(): Image global effects initialisation failed\n");
    return global_effects.get();
}

ZMipMap* ImageManipulator::display_source(bool use_retextured) const
{
    const ImageData* data = project->inq_image_data();
    if (use_retextured && data->inq_p_retextured_mipmap())
        return data->inq_p_retextured_mipmap();
    return data->inq_p_original_mipmap();
}

void ImageManipulator::render_warped_image_for_display(const VRect& display, double scale, const VRect& view,
                                                       bool use_retextured)
{
    if (!has_original())
        return;
    ImageWarper* w = inq_image_warper();
    if (!w) {
        VWarn("ImageManipulator::render_warped_image_for_display -- no image warper; the display image is left as it is\n");
        return;
    }
    ImageData* data = project->inq_image_data();
    data->resize_displayed_images(display, scale);
    w->transform_and_warp_image(display_source(use_retextured), data->inq_p_warped_image(), view, 1.0);
}

void ImageManipulator::render_unwarped_image_for_display(const VRect& display, double scale, const VRect& view,
                                                         bool use_retextured)
{
    if (!has_original())
        return;
    ImageData* data = project->inq_image_data();
    data->resize_displayed_images(display, scale);
    HLXVisionLib::VWarpImage::render_image(display_source(use_retextured), data->inq_p_unwarped_image(), view,
                                           Z8_Pixel_tag(45, 45, 45, 255));
}

void ImageManipulator::apply_image_global_effects_for_display(ZGeneralPixelMap* map, const VRect& view)
{
    if (!map || !init_image_global_effects())
        return;
    const VRect drawn = project->inq_image_data()->inq_drawn_image_rect(view, true);
    global_effects->adjust_image(map, map, drawn);
}

void ImageManipulator::apply_photometric_pipeline_to_original_image(bool retexture, bool face, bool adjustments,
                                                                    int person)
{
    if (!has_original())
        return;
    ImageData* data = project->inq_image_data();
    const ZGeneralPixelMap* original = data->inq_p_original_image_z();
    ZGeneralPixelMap* retextured = data->inq_p_retextured_image();
    if (retextured && retextured->inq_width() == original->inq_width() &&
        retextured->inq_height() == original->inq_height() &&
        retextured->inq_pixelformat() == original->inq_pixelformat())
        retextured->copy(original);
    else
        data->set_retextured_image(original);
    retextured = data->inq_p_retextured_image();
    if (retexturer && retexture && person >= 0 && static_cast<unsigned>(person) < project->inq_no_body_models())
        retexturer->update_retextured(project->inq_body_model(static_cast<unsigned>(person)), retextured);
    if (face_manipulator) {
        face_manipulator->set_source_image(retextured);
        if (face)
            face_manipulator->render_full();
    }
    if (global_effects && adjustments)
        global_effects->adjust_image(retextured, retextured, data->inq_original_image_rect());
    data->update_retextured_image_mipmap();
}

void ImageManipulator::apply_ky_effects_for_display(const VRect& view, int person)
{
    if (!has_original())
        return;
    FaceManipulator* faces = inq_face_manipulator();
    if (!faces)
        return;
    ImageData* data = project->inq_image_data();
    const VRect changed = faces->render(view, person);
    ZMipMap* mipmap = data->inq_p_retextured_mipmap();
    if (!mipmap)
        return;
    ZGeneralPixelMap* level0 = mipmap->inq_pixmap_non_const(0);
    if (global_effects && level0)
        global_effects->adjust_image(level0, level0, changed);
    if (!changed.inq_is_empty()) {
        // Whole rows and columns, row 0 at the bottom of the photograph.
        ZIntRect rows = changed.to_z_int_rect(data->inq_original_image_height());
        rows.set_intersection(mipmap->inq_irect());
        if (!rows.inq_is_empty())
            mipmap->update(rows);
    }
    ImageWarper* w = inq_image_warper();
    if (!w) {
        VWarn("ImageManipulator::apply_ky_effects_for_display -- no image warper; the display image is left as it is\n");
        return;
    }
    w->transform_and_warp_image(mipmap, data->inq_p_warped_image(), view, 1.0);
}

void ImageManipulator::render_image_for_animation(const VRect& display, double scale, const VRect& view, double t)
{
    if (!has_original())
        return;
    ImageWarper* w = inq_image_warper();
    if (!w) {
        VWarn("ImageManipulator::render_image_for_animation -- no image warper; the display image is left as it is\n");
        return;
    }
    if (!(t >= 0.0 && t <= 1.0)) {
        VWarn("ImageManipulator::render_image_for_animation -- the value %g lies outside 0 to 1; it is held to them\n", t);
        t = std::isnan(t) ? 0.0 : std::min(1.0, std::max(0.0, t));
    }
    ImageData* data = project->inq_image_data();
    data->resize_displayed_images(display, scale);
    ZGeneralPixelMap* warped = data->inq_p_warped_image();
    if (!warped)
        return;
    if (!animation_frame || animation_frame->inq_width() != warped->inq_width() ||
        animation_frame->inq_height() != warped->inq_height())
        animation_frame = std::make_unique<ZGeneralPixelMap>(*warped);
    if (!data->inq_p_retextured_mipmap())
        data->set_retextured_image(data->inq_p_original_image_z());
    w->warp_image(data->inq_p_retextured_mipmap(), warped, view, t);
    w->warp_image(data->inq_p_original_mipmap(), animation_frame.get(), view, t);
    AnimationFrameBlend::blend(warped, animation_frame.get(), t);
}

ZGeneralPixelMap* ImageManipulator::render_full_resolution_image()
{
    if (!has_original())
        return nullptr;
    apply_photometric_pipeline_to_original_image(true, true, true, 0);
    ImageData* data = project->inq_image_data();
    ZMipMap* mipmap = data->inq_p_retextured_mipmap();
    if (!mipmap)
        return nullptr;
    auto* result = new ZGeneralPixelMap(*mipmap->inq_pixmap(0));
    // A project without a person has no warp: the adjusted picture as it is.
    if (ImageWarper* w = inq_image_warper())
        w->transform_and_warp_image(mipmap, result, data->inq_original_image_rect(), 1.0);
    return result;
}

void ImageManipulator::dim_image(ZGeneralPixelMap* map, double factor)
{
    if (!map)
        return;
    if (map->inq_pixelformat() == zpf_bgra8)
        dim_rows<std::uint8_t>(map, factor);
    else if (map->inq_pixelformat() == zpf_bgra16)
        dim_rows<std::uint16_t>(map, factor);
}

void ImageManipulator::warped_ky_points_changed()
{
    ImageWarper* w = inq_image_warper();
    if (!w || !face_manipulator)
        return;
    if (w->inq_curves_mesh_dirty() && w->inq_image_meshes().inq_mesh_points_before().inq_no_points() > 0)
        w->apply_curve_transformation();
    if (ImageWarperFace* face = w->inq_image_meshes().inq_face_warper())
        face->set_warped_ky_mesh_points(face_manipulator->inq_warped_ky_mesh_points());
}

void ImageManipulator::original_ky_points_changed()
{
    ImageWarper* w = inq_image_warper();
    if (!w || !face_manipulator)
        return;
    // Face points found or moved after the warper was set up: the persons'
    // face regions follow them at once.
    w->update_face_regions();
    ImageWarperFace* face = w->inq_image_meshes().inq_face_warper();
    if (!face)
        return;
    const VPoint2DVec points = face_manipulator->inq_original_ky_mesh_points();
    if (same_points(face->inq_original_ky_mesh_points(), points))
        return;
    face->set_original_ky_mesh_points(points);
    face->set_inner_mouth_indices(to_array(face_manipulator->inq_inner_mouth_indices()));
    face->set_outer_mouth_indices(to_array(face_manipulator->inq_outer_mouth_indices()));
    w->set_mesh_dirty();
}

}  // namespace BodySculpting
