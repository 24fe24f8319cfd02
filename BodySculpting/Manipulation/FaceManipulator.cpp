#include "BodySculpting/Manipulation/FaceManipulator.h"

#include "Beautifier/FaceEditor/AutoMarkupDlgNoUi.h"
#include "Beautifier/FaceEditor/KYSimpleFaceFinder.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <list>

using HLXVisionLib::VEllipse;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace BodySculpting {

namespace {

// The culture setting the body editor's face editor is made with.
constexpr beautyculture_t s_culture = static_cast<beautyculture_t>(1);

// Pictures of at most this many pixels either way are not rendered.
constexpr int s_min_render_size = 50;

// Whether the person's skin map holds an extended face ellipse.
bool has_face_ellipse(BodyModel* model)
{
    if (!model->inq_has_skin_map())
        return false;
    const VEllipse& e = model->inq_skin_map()->inq_extended_face_ellipse();
    return e.axis_a > 0.0 && e.axis_b > 0.0;
}

}  // namespace

FaceManipulator::FaceManipulator(BodyModelProject* p) : project(p) {}

FaceManipulator::~FaceManipulator() = default;

int FaceManipulator::image_height() const
{
    const ImageData* data = project ? project->inq_image_data() : nullptr;
    return data ? data->inq_original_image_height() : 0;
}

bool FaceManipulator::make_face_editor(const ZData* data, const char* failure_message)
{
    face_finder.reset();
    restricted_persons.clear();
    face_editor = std::make_unique<KYSimpleFaceEditor>(s_culture);
    ZUString error;
    if (!face_editor->init(&error))
        VWarn(failure_message);
    bool loaded = true;
    if (data) {
        loaded = face_editor->load(*data);
        // A block that does not load leaves the editor as it was made.
        if (!loaded)
            face_editor = std::make_unique<KYSimpleFaceEditor>(s_culture);
        if (!loaded && !face_editor->init(&error))
            VWarn(failure_message);
    }
    const ImageData* image = project ? project->inq_image_data() : nullptr;
    if (image && image->inq_p_original_image_z()) {
        auto copy = std::make_shared<ZGeneralPixelMap>(*image->inq_p_original_image_z());
        if (data && loaded)
            face_editor->set_original_image_after_load(copy);
        else
            face_editor->load_image(copy);
    }
    face_editor->set_no_warp_render_mode(true);
    face_finder = std::make_unique<KYSimpleFaceFinder>(face_editor.get());
    face_finder->set_use_small_pointset(true);
    return loaded;
}

bool FaceManipulator::init()
{
    QMutexLocker lock(&mutex);
    make_face_editor(nullptr, "Failed to initialise in FaceManipulator::init()\n");
    return true;
}

bool FaceManipulator::set_ky_face_editor_data(const ZData* data)
{
    bool loaded = false;
    {
        QMutexLocker lock(&mutex);
        loaded = data && make_face_editor(data, "Failed to initialise in FaceManipulator::set_ky_face_editor_data()\n");
        if (!data)
            make_face_editor(nullptr, "Failed to initialise in FaceManipulator::set_ky_face_editor_data()\n");
    }
    if (!loaded) {
        VWarn("FaceManipulator::set_ky_face_editor_data -- the face editor data did not load; the faces start empty\n");
        return false;
    }
    set_current_face(0);
    emit original_ky_points_changed();
    emit warped_ky_points_changed();
    return true;
}

bool FaceManipulator::get_ky_face_editor_data(ZData* data) const
{
    QMutexLocker lock(&mutex);
    if (!face_editor || !data)
        return false;
    face_editor->store(data);
    return true;
}

bool FaceManipulator::inq_ky_face_editor_initialised() const
{
    QMutexLocker lock(&mutex);
    return face_editor && project &&
           face_editor->inq_no_faces() == static_cast<int>(project->inq_no_body_models());
}

bool FaceManipulator::set_current_face(int person)
{
    if (!project || person < 0 || static_cast<unsigned>(person) >= project->inq_no_body_models())
        return false;
    const BodyModel* model = project->inq_body_model(static_cast<unsigned>(person));
    if (!model || !model->inq_face())
        return false;
    const VPoint2D centre = model->inq_face()->inq_face_rect().center;
    const int h = image_height();
    QMutexLocker lock(&mutex);
    if (!face_editor)
        return false;
    return face_editor->inq_session().select_face(ZVector2(centre.x, h - centre.y));
}

void FaceManipulator::set_current_subject(int person, bool quiet)
{
    if (set_current_face(person))
        return;
    if (!project || person < 0 || static_cast<unsigned>(person) >= project->inq_no_body_models())
        return;
    const BodyModel* model = project->inq_body_model(static_cast<unsigned>(person));
    if (!model || !model->inq_face())
        return;
    bool found = false;
    {
        QMutexLocker lock(&mutex);
        if (!face_editor || !face_finder)
            return;
        face_finder->set_auto_classify_faces(false);
        AutoMarkupDlgNoUi reporter;
        found = face_finder->find_features(reporter, model->inq_face()->inq_face_result(), quiet);
        if (found) {
            face_editor->set_is_female(model->inq_face()->inq_female());
            face_editor->set_is_child(false);
        }
    }
    if (!found) {
        VWarn("Feature finder failed\n");
        return;
    }
    if (!quiet) {
        emit original_ky_points_changed();
        emit warped_ky_points_changed();
    }
    set_current_face(person);
    restrict_skin_mask_to_face(person);
}

void FaceManipulator::find_all_face_points()
{
    if (!project)
        return;
    const VRect picture = project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
    const unsigned n = project->inq_no_body_models();
    for (unsigned p = 0; p < n; ++p) {
        BodyModel* model = project->inq_body_model(p);
        if (!model || !model->inq_face() || !model->inq_face()->inq_face_rect().inq_intersects(picture))
            continue;
        set_current_subject(static_cast<int>(p), true);
        // A face the editor already knew (its points came with an opened
        // project) was selected, not found: its skin mask is the engine's
        // own, not yet kept to the face, once for each face editor. Its
        // skin map may lack the face ellipse a find sets (without it the
        // face would never render): it is then made from the face's points
        // as a find makes it; an opened skin map keeps the one it was saved
        // with, so the project saves again as it was read.
        bool restricted = false, has_ellipse = false;
        {
            QMutexLocker lock(&mutex);
            restricted = restricted_persons.count(static_cast<int>(p)) > 0;
            has_ellipse = has_face_ellipse(model);
        }
        if (!restricted && set_current_face(static_cast<int>(p)))
            restrict_skin_mask_to_face(static_cast<int>(p), !has_ellipse);
        model->set_face_feature_points(inq_original_ky_mesh_points());
    }
    {
        QMutexLocker lock(&mutex);
        if (face_editor)
            face_editor->inq_session().markup_changed(true);
    }
    if (n > 0) {
        emit original_ky_points_changed();
        emit warped_ky_points_changed();
    }
}

void FaceManipulator::delete_face(int person)
{
    // Without a face at the person's rectangle the current face is another
    // person's, which stays.
    if (!set_current_face(person))
        return;
    QMutexLocker lock(&mutex);
    if (face_editor)
        face_editor->inq_session().delete_curr_face();
}

bool FaceManipulator::inq_curr_mouth_shut() const
{
    QMutexLocker lock(&mutex);
    return face_editor ? face_editor->inq_mouth_is_shut(false) : true;
}

void FaceManipulator::set_slider_value(int person, int id, int value)
{
    set_current_face(person);
    {
        QMutexLocker lock(&mutex);
        if (!face_editor || face_editor->inq_slider_value(id) == value)
            return;
        face_editor->set_slider_value(id, value, 0);
        // Shape-only sliders are drawn without redoing the effects, unless
        // those are due anyway.
        render_flag = render_flag || !inq_slider_shape_only(id);
    }
    emit warped_ky_points_changed();
}

bool FaceManipulator::inq_slider_shape_only(int id)
{
    switch (id) {
    case 1000:
    case 1254:
    case 1280:
    case 1282:
    case 1284:
    case 1286:
    case 1961:
        return true;
    default:
        return false;
    }
}

int FaceManipulator::inq_slider_value(int id) const
{
    QMutexLocker lock(&mutex);
    return face_editor ? face_editor->inq_slider_value(id) : 0;
}

int FaceManipulator::inq_default_slider_value(int id) const
{
    QMutexLocker lock(&mutex);
    const ZSliderNode* node = face_editor ? face_editor->inq_session().inq_beauty_sliders()->find_slider_with_id(id) : nullptr;
    return node ? node->inq_default_value() : 0;
}

int FaceManipulator::inq_slider_max(int id) const
{
    QMutexLocker lock(&mutex);
    const ZSliderNode* node = face_editor ? face_editor->inq_session().inq_beauty_sliders()->find_slider_with_id(id) : nullptr;
    return node ? node->inq_max_value() : 100;
}

int FaceManipulator::inq_slider_min(int id) const
{
    QMutexLocker lock(&mutex);
    const ZSliderNode* node = face_editor ? face_editor->inq_session().inq_beauty_sliders()->find_slider_with_id(id) : nullptr;
    return node ? node->inq_min_value() : 0;
}

void FaceManipulator::set_checkbox_value(int person, int id, bool on)
{
    if (id != s_fix_glasses_id)
        return;
    set_current_face(person);
    QMutexLocker lock(&mutex);
    if (face_editor)
        face_editor->inq_session().set_fix_glasses(on);
}

bool FaceManipulator::inq_checkbox_value(int id) const
{
    if (id != s_fix_glasses_id)
        return false;
    QMutexLocker lock(&mutex);
    return face_editor && face_editor->inq_session().inq_fix_glasses();
}

VPoint2D FaceManipulator::inq_point_position(KYSimpleFaceEditor::point_t p) const
{
    const int h = image_height();
    QMutexLocker lock(&mutex);
    if (!face_editor)
        return VPoint2D();
    const ZVector2 v = face_editor->inq_point_position(p);
    return VPoint2D(v.x, h - v.y);
}

void FaceManipulator::set_point_position(KYSimpleFaceEditor::point_t p, const VPoint2D& position, bool final)
{
    const int h = image_height();
    {
        QMutexLocker lock(&mutex);
        final_points = final;
        if (!face_editor)
            return;
        face_editor->set_point_position(p, ZVector2(position.x, h - position.y), final);
        render_flag = true;
    }
    emit original_ky_points_changed();
    emit warped_ky_points_changed();
}

VPoint2DVec FaceManipulator::inq_markup_points() const
{
    const int h = image_height();
    std::list<MarkupPoint> points;
    {
        QMutexLocker lock(&mutex);
        if (!face_editor)
            return VPoint2DVec();
        face_editor->inq_session().inq_beautifier_markup_data()->get_all_points(&points);
    }
    VPoint2DVec out;
    for (const MarkupPoint& m : points)
        out.push_back(m.unset ? VPoint2D() : VPoint2D(m.position.x, h - m.position.y));
    return out;
}

VPoint2DVec FaceManipulator::mesh_points(bool warped) const
{
    const int h = image_height();
    QMutexLocker lock(&mutex);
    VPoint2DVec out;
    if (!face_editor)
        return out;
    const std::vector<ZVector2> points =
        warped ? face_editor->inq_warped_points(final_points) : face_editor->inq_original_points();
    const std::vector<bool> nonrigid = face_editor->inq_nonrigid_points();
    for (std::size_t i = 0; i < points.size() && i < nonrigid.size(); ++i)
        if (nonrigid[i])
            out.push_back(VPoint2D(points[i].x, h - points[i].y));
    return out;
}

VPoint2DVec FaceManipulator::inq_original_ky_mesh_points() const { return mesh_points(false); }

VPoint2DVec FaceManipulator::inq_warped_ky_mesh_points() const { return mesh_points(true); }

std::vector<int> FaceManipulator::nonrigid_indices(const std::vector<int>& indices) const
{
    const std::vector<bool> nonrigid = face_editor->inq_nonrigid_points();
    // rigid_before[n]: the rigid points among the points before n.
    std::vector<int> rigid_before(nonrigid.size() + 1, 0);
    for (std::size_t i = 0; i < nonrigid.size(); ++i)
        rigid_before[i + 1] = rigid_before[i] + (nonrigid[i] ? 0 : 1);
    std::vector<int> out;
    out.reserve(indices.size());
    for (int n : indices) {
        const std::size_t k = std::min(static_cast<std::size_t>(std::max(n, 0)), nonrigid.size());
        out.push_back(n - rigid_before[k]);
    }
    return out;
}

std::vector<int> FaceManipulator::inq_inner_mouth_indices() const
{
    QMutexLocker lock(&mutex);
    return face_editor ? nonrigid_indices(face_editor->inq_inner_mouth_indices()) : std::vector<int>();
}

std::vector<int> FaceManipulator::inq_outer_mouth_indices() const
{
    QMutexLocker lock(&mutex);
    return face_editor ? nonrigid_indices(face_editor->inq_outer_mouth_indices()) : std::vector<int>();
}

std::shared_ptr<ZGeneralPixelMap> FaceManipulator::inq_skin_mask() const
{
    QMutexLocker lock(&mutex);
    // The editor's pointer does not own the engine's mask and is valid only
    // while nothing else runs: the caller gets a copy.
    const std::shared_ptr<ZGeneralPixelMap> mask = face_editor ? face_editor->inq_skin_mask() : nullptr;
    return mask ? std::make_shared<ZGeneralPixelMap>(*mask) : nullptr;
}

void FaceManipulator::set_source_image(const ZGeneralPixelMap* image)
{
    if (!image)
        return;
    QMutexLocker lock(&mutex);
    if (!face_editor)
        return;
    std::shared_ptr<ZGeneralPixelMap> original = face_editor->inq_original_image();
    if (original && original->inq_width() == image->inq_width() && original->inq_height() == image->inq_height() &&
        original->inq_pixelformat() == image->inq_pixelformat()) {
        original->copy(image);
    } else {
        original = std::make_shared<ZGeneralPixelMap>(*image);
        face_editor->load_image(original);
    }
    KYFaceEditor& session = face_editor->inq_session();
    session.inq_beautifier()->set_image_to_process(original, session.inq_working_icc());
    // The retextured image the faces were rendered into is made again from
    // this picture: the next render redoes the effects, even after a
    // shape-only change.
    render_flag = true;
}

VRect FaceManipulator::inq_face_region(int person) const
{
    if (!project || !project->inq_image_data() || person < 0 ||
        static_cast<unsigned>(person) >= project->inq_no_body_models())
        return VRect();
    BodyModel* model = project->inq_body_model(static_cast<unsigned>(person));
    if (!model || !model->inq_has_skin_map())
        return VRect();
    VRect box;
    {
        QMutexLocker lock(&mutex);
        box = model->inq_skin_map()->inq_extended_face_ellipse().inq_bounding_box().inq_external_aligned_rect();
    }
    box.align_to_pixel_grid();
    return box.inq_intersection(project->inq_image_data()->inq_original_image_rect());
}

void FaceManipulator::paste_opaque(const ZGeneralPixelMap& rendered, const ZIntRect& at, ZGeneralPixelMap* target) const
{
    ZGeneralPixelMap opaque(rendered);
    opaque.fill_opaque();
    target->copy_rect(&opaque, opaque.inq_irect(), at.inq_bottom_left());
}

void FaceManipulator::render_full()
{
    if (!project || !project->inq_image_data())
        return;
    ImageData* data = project->inq_image_data();
    const int h = image_height();
    const unsigned n = project->inq_no_body_models();
    for (unsigned p = 0; p < n; ++p) {
        const VRect region = inq_face_region(static_cast<int>(p));
        if (region.inq_is_empty())
            continue;
        ZIntRect r = region.to_z_int_rect(h);
        std::shared_ptr<ZGeneralPixelMap> rendered;
        bool moved = false;
        {
            QMutexLocker lock(&mutex);
            if (face_editor) {
                const std::vector<ZVector2> before = face_editor->inq_warped_points(final_points);
                rendered = face_editor->render(r, 0, true, false, -1);
                moved = face_editor->inq_warped_points(final_points) != before;
            }
        }
        if (rendered && data->inq_p_retextured_image())
            paste_opaque(*rendered, r, data->inq_p_retextured_image());
        if (moved)
            emit warped_ky_points_changed();
    }
}

VRect FaceManipulator::render(const VRect& view, int person)
{
    (void)view;
    const VRect region = inq_face_region(person);
    ImageData* data = project ? project->inq_image_data() : nullptr;
    if (!data || !data->inq_p_original_image_z())
        return region;
    if (!data->inq_p_retextured_mipmap())
        data->set_retextured_image(data->inq_p_original_image_z());
    ZMipMap* mipmap = data->inq_p_retextured_mipmap();
    ZGeneralPixelMap* level0 = mipmap ? mipmap->inq_pixmap_non_const(0) : nullptr;
    bool effects = false;
    {
        QMutexLocker lock(&mutex);
        effects = render_flag;
        render_flag = false;
    }
    if (level0 && level0->inq_width() > s_min_render_size && level0->inq_height() > s_min_render_size &&
        !region.inq_is_empty()) {
        ZIntRect r = region.to_z_int_rect(image_height());
        std::shared_ptr<ZGeneralPixelMap> rendered;
        bool moved = false;
        {
            QMutexLocker lock(&mutex);
            if (face_editor) {
                const std::vector<ZVector2> before = face_editor->inq_warped_points(final_points);
                rendered = face_editor->render(r, 0, effects, false, -1);
                moved = face_editor->inq_warped_points(final_points) != before;
            }
        }
        if (rendered)
            paste_opaque(*rendered, r, level0);
        // The warped points are those of the editor's last render: a change
        // announced them before this render took the new values, so whoever
        // warps with them would keep the old ones (a smile set back in one
        // step kept its mesh).
        if (moved)
            emit warped_ky_points_changed();
    }
    return region;
}

void FaceManipulator::restrict_skin_mask_to_face(int person, bool set_ellipse)
{
    if (!project || person < 0 || static_cast<unsigned>(person) >= project->inq_no_body_models())
        return;
    BodyModel* model = project->inq_body_model(static_cast<unsigned>(person));
    if (!model || !model->inq_face())
        return;
    const int h = image_height();
    // The mask is the engine's, which a render on another thread reads: it
    // is written before the lock goes, and the pointer goes with it.
    QMutexLocker lock(&mutex);
    if (!face_editor)
        return;
    const std::shared_ptr<ZGeneralPixelMap> mask = face_editor->inq_skin_mask();
    std::vector<VPoint2D> points;
    for (KYSimpleFaceEditor::point_t p :
         {KYSimpleFaceEditor::outer_corner_right_eye, KYSimpleFaceEditor::outer_corner_left_eye,
          KYSimpleFaceEditor::chin, KYSimpleFaceEditor::left_ear, KYSimpleFaceEditor::right_ear,
          KYSimpleFaceEditor::right_cheek, KYSimpleFaceEditor::left_cheek, KYSimpleFaceEditor::forehead}) {
        const ZVector2 v = face_editor->inq_point_position(p);
        points.emplace_back(v.x, h - v.y);
    }
    VRect r = model->inq_face()->inq_face_rect();
    r.width *= 0.75;
    if (r.width <= 0.0 || r.height <= 0.0)
        return;
    // Grow the rectangle about its centre until it holds every point.
    for (const VPoint2D& p : points) {
        const VPoint2D u = r.inq_point_in_rect_coord(p);
        const double k = std::max(std::fabs(2.0 * u.x - 1.0), std::fabs(2.0 * u.y - 1.0));
        if (k > 1.0 && std::isfinite(k)) {
            r.width *= k;
            r.height *= k;
        }
    }
    r.width *= 1.2;
    r.height *= 1.2;
    const VEllipse ellipse(r);
    const HLXVisionLib::VTransform2DAff to_circle = ellipse.inq_coord_transform();
    VRect outer = r;
    outer.width *= 1.2;
    outer.height *= 1.2;
    VRect box = outer.inq_external_aligned_rect();
    box.align_to_pixel_grid();
    if (mask && mask->inq_pixelformat() == zpf_y8) {
        const int mh = mask->inq_height(), mw = mask->inq_width();
        const double bx0 = box.inq_min_x(), bx1 = box.inq_max_x(), by0 = box.inq_min_y(), by1 = box.inq_max_y();
#pragma omp parallel for schedule(static)
        for (int ym = 0; ym < mh; ++ym) {
            unsigned char* row = mask->inq_row(ym);
            // Pixel centres in image coordinates (row 0 at the top).
            const double y = mh - ym - 0.5;
            for (int x = 0; x < mw; ++x) {
                const double xc = x + 0.5;
                if (xc < bx0 || xc > bx1 || y < by0 || y > by1) {
                    row[x] = 0;
                    continue;
                }
                const VPoint2D q = to_circle.apply(VPoint2D(xc, y));
                const double rho = std::sqrt(q.x * q.x + q.y * q.y);
                if (rho > 0.6)
                    row[x] = 0;
                else if (rho > 0.5)
                    row[x] = static_cast<unsigned char>(row[x] * (1.0 - 10.0 * (rho - 0.5)));
            }
        }
        skin_mask_written();
        restricted_persons.insert(person);
    }
    // The ellipse is written under the mutex too: find_all_face_points and
    // inq_face_region read it on other threads.
    if (set_ellipse)
        model->inq_skin_map()->set_extended_face_ellipse(VEllipse(outer));
}

bool FaceManipulator::inq_render_flag() const
{
    QMutexLocker lock(&mutex);
    return render_flag;
}

bool FaceManipulator::inq_final_points_flag() const
{
    QMutexLocker lock(&mutex);
    return final_points;
}

}  // namespace BodySculpting
