#include "BodySculpting/Estimation/PhotometricExemplarPart.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Processing/VDistanceTransform.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

BodyCurveSet* part_set(BodyModel* model, int part)
{
    if (model == nullptr || part < 0 || static_cast<unsigned int>(part) >= model->inq_curve_sets().size())
        return nullptr;
    return model->inq_curve_set(static_cast<unsigned int>(part));
}

// Largest image side a stored exemplar may have.
constexpr unsigned int kMaxSide = 1u << 15;

}  // namespace

PhotometricExemplarPart::PhotometricExemplarPart() = default;

PhotometricExemplarPart::PhotometricExemplarPart(const VImage& photograph, BodyModel* model, int part_, double angle_)
    : part(part_), angle(angle_)
{
    BodyCurveSet* set = part_set(model, part);
    const VContourVec body = set != nullptr ? set->inq_body_contours() : VContourVec();
    if (body.inq_all_points().inq_no_points() == 0) {
        VWarn("PhotometricExemplarPart::PhotometricExemplarPart -- the body model has no contours for part %d\n",
              part);
        return;
    }
    rect = VRect(body);
    rect.add_border(10.0);
    rect.align_to_pixel_grid();
    const VPoint2D corner = rect.inq_corner1();
    texture = photograph.inq_cut_out_rect(rect);
    contours = body - corner;
    centre = inq_center_point(model);
    if (centre.inq_is_set())
        centre = VPoint2D(centre.x - corner.x, centre.y - corner.y, true);
    build_mask(model);
}

PhotometricExemplarPart::PhotometricExemplarPart(VFile* file)
{
    read_from_file(file);
}

void PhotometricExemplarPart::apply_mask_bands(VArray* map, int part, bool female)
{
    const int R = static_cast<int>(map->inq_no_rows());
    const int C = static_cast<int>(map->inq_no_cols());
    auto zero_rows = [&](int from, int to) {  // to exclusive
        for (int r = std::max(0, from); r < std::min(R, to); ++r)
            for (int c = 0; c < C; ++c)
                *map->inq_data_ptr(r, c) = 0.0;
    };
    auto ramp_row = [&](int r, double v) {
        if (r < 0 || r >= R)
            return;
        for (int c = 0; c < C; ++c) {
            double* p = map->inq_data_ptr(r, c);
            if (*p == 1.0)
                *p = v;
        }
    };
    if (part == 2 && female) {
        if (R > 2) {
            zero_rows(0, R / 3);
            const double a = R / 3.0, b = R / 2.0;
            for (int r = R / 3; r < R / 2; ++r)
                ramp_row(r, (r - a) / (b - a));
        }
    } else if (part == 2) {
        if (R > 4) {
            zero_rows(0, R / 5);
            zero_rows(static_cast<int>(9.0 * R / 10.0), R);
        }
    } else {
        const int T = R / 3, D = 2 * R / 3;
        zero_rows(0, T - 20);
        zero_rows(D + 20, R);
        if (R >= 60)
            for (int r = T - 20; r < T; ++r)
                ramp_row(r, (r - T + 20) / 20.0);
        for (int r = D; r < D + 20 && r < R; ++r)
            ramp_row(r, (20.0 - r + 2.0 * R / 3.0) / 20.0);
    }
}

void PhotometricExemplarPart::build_mask(BodyModel* model)
{
    BodyCurveSet* set = part_set(model, part);
    const VContourVec polygons = set->inq_bone_and_intervening_polygons();
    const int x0 = static_cast<int>(std::lround(rect.inq_min_x()));
    const int y0 = static_cast<int>(std::lround(rect.inq_min_y()));
    const int rows = static_cast<int>(texture.inq_no_rows()), cols = static_cast<int>(texture.inq_no_cols());
    const int full_rows = std::max(0, static_cast<int>(rect.inq_max_y()) + 1);
    const int full_cols = std::max(0, static_cast<int>(rect.inq_max_x()) + 1);
    const VArray inside = polygons.inq_inside_map(full_rows, full_cols);
    VArray map(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int sr = r + y0, sc = c + x0;
            const bool in = sr >= 0 && sc >= 0 && sr < static_cast<int>(inside.inq_no_rows()) &&
                            sc < static_cast<int>(inside.inq_no_cols());
            *map.inq_data_ptr(r, c) = in ? *inside.inq_data_ptr(sr, sc) : 0.0;
        }
    const bool female = model->inq_face() != nullptr && model->inq_face()->inq_female();
    apply_mask_bands(&map, part, female);

    VDistanceTransform dt;
    dt.calculate_distance_transform(map);
    const VArray distance = dt.inq_distance_transform();
    const double two_cm = 2.0 * BodyModelInfo::inq_cm_to_pixels(model);
    const bool scaled = std::isfinite(two_cm) && two_cm > 0.0;
    if (!scaled)
        VWarn("PhotometricExemplarPart::build_mask -- no usable centimetre scale; the mask is not feathered\n");
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double d = *distance.inq_data_ptr(r, c);
            const double ramp = scaled ? std::min(d, two_cm) / two_cm : (d > 0.0 ? 1.0 : 0.0);
            double* p = map.inq_data_ptr(r, c);
            *p = std::min(*p, ramp) * 255.0;
        }
    mask = VImage(map);
}

VPoint2D PhotometricExemplarPart::inq_center_point(BodyModel* model) const
{
    if (model == nullptr)
        return VPoint2D();
    if (part == 2) {
        const VPoint2D& b = model->inq_belly_button();
        return b.inq_is_set() ? VPoint2D(b.x, b.y, true) : VPoint2D();
    }
    if (part == 3)
        return model->inq_skeleton()->inq_vertex_position("right_knee");
    if (part == 4)
        return model->inq_skeleton()->inq_vertex_position("left_knee");
    return VPoint2D();
}

void PhotometricExemplarPart::precompute_mesh(VMesh* mesh, int) const
{
    const double w = texture.inq_no_cols(), h = texture.inq_no_rows();
    const double m = std::max(w, h);
    if (mesh == nullptr || m <= 0.0)
        return;
    const unsigned int nx = std::max(2u, static_cast<unsigned int>(20.0 * w / m));
    const unsigned int ny = std::max(2u, static_cast<unsigned int>(20.0 * h / m));
    std::vector<VPoint2D> points = VPoint2D::grid_vector(VRect(texture), nx, ny);
    if (centre.inq_is_set())
        points.push_back(centre);
    mesh->init(points);
    mesh->add_contours(contours);
    mesh->update_if_necessary();
}

VImage PhotometricExemplarPart::inq_warped_target(BodyModel* model, int part_, const VRect& target_rect,
                                                  VArray* weights) const
{
    const unsigned int out_rows = static_cast<unsigned int>(std::max(0.0, target_rect.height));
    const unsigned int out_cols = static_cast<unsigned int>(std::max(0.0, target_rect.width));
    auto zeros = [&]() {
        if (weights != nullptr)
            *weights = VArray::zeros_array(out_rows, out_cols);
        return VImage(out_rows, out_cols, 3);
    };
    const VPoint2D corner = target_rect.inq_corner1();
    BodyCurveSet* set = part_set(model, part);
    VPoint2DVec target = set != nullptr ? (set->inq_body_contours() - corner).inq_all_points() : VPoint2DVec();
    VPoint2DVec exemplar = contours.inq_all_points();
    if (target.inq_no_points() != exemplar.inq_no_points() || texture.inq_is_empty()) {
        VWarn("PhotometricExemplarPart::inq_warped_target -- number of contour points disagrees\n");
        return zeros();
    }
    if (exemplar.inq_no_points() < 2 || out_rows == 0 || out_cols == 0)
        return zeros();

    VMesh mesh;
    precompute_mesh(&mesh);
    const unsigned int canvas_rows = std::max(out_rows, texture.inq_no_rows());
    const unsigned int canvas_cols = std::max(out_cols, texture.inq_no_cols());
    const unsigned int layers = texture.inq_no_layers();
    VImage canvas(canvas_rows, canvas_cols, layers);
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < texture.inq_no_rows(); ++r)
            std::copy_n(texture.inq_data_ptr(r, 0, l), texture.inq_no_cols(), canvas.inq_data_ptr(r, 0, l));

    const VTransform2DSim sim(exemplar, target);
    const std::vector<VPoint2D> mesh_points = mesh.inq_points(true);
    VPoint2DVec input_mesh, input_cps;
    for (const VPoint2D& p : mesh_points)
        input_mesh.push_back(sim.apply(p));
    for (unsigned int i = 0; i < exemplar.inq_no_points(); ++i)
        input_cps.push_back(sim.apply(exemplar.inq(i)));

    auto manager = std::make_shared<VWarpConstraintManager>();
    if (part_ == 2 && centre.inq_is_set()) {
        const VPoint2D c = sim.apply(centre);
        double d = 1000000.0;
        for (unsigned int i = 0; i + 1 < input_cps.inq_no_points(); ++i)
            d = std::min(d, std::hypot(input_cps.inq(i).x - c.x, input_cps.inq(i).y - c.y));
        const double r = std::min(5.0 * BodyModelInfo::inq_cm_to_pixels(model), 0.6 * d);
        const int k = std::isfinite(r) ? static_cast<int>(std::max(0.0, r)) : 0;
        VImage held(canvas_rows, canvas_cols, 1);
        const int r0 = std::max(0, static_cast<int>(c.y - k)), r1 = std::min<int>(canvas_rows, static_cast<int>(c.y) + k);
        const int c0 = std::max(0, static_cast<int>(c.x - k)), c1 = std::min<int>(canvas_cols, static_cast<int>(c.x) + k);
        for (int y = r0; y < r1; ++y)
            for (int x = c0; x < c1; ++x)
                *held.inq_data_ptr(static_cast<unsigned int>(y), static_cast<unsigned int>(x)) = 255;
        auto region = std::make_shared<VConstrainedWarpRegionLinear>(static_cast<int>(canvas_cols),
                                                                     static_cast<int>(canvas_rows),
                                                                     CONSTRAINT_LINEAR_TRANSLATION);
        region->set_brushed_constraint_map(VCharCompressedArray(held), true);
        manager->add_new_constraint(region);
        input_cps.push_back(c);
        const VPoint2D& b = model->inq_belly_button();
        target.push_back(VPoint2D(b.x - corner.x, b.y - corner.y));
    }

    VTransform2DConstrainedMLSAff mls(manager);
    mls.set_input_control_points(input_cps);
    mls.set_input_mesh_points(input_mesh);
    mls.preprocess();
    mls.set_output_control_points(target);
    const VPoint2DVec& solved = mls.inq_output_mesh_points();
    if (solved.inq_no_points() != mesh_points.size()) {
        VWarn("PhotometricExemplarPart::inq_warped_target -- the warp gave no mesh\n");
        return zeros();
    }
    std::vector<VPoint2D> after;
    after.reserve(mesh_points.size());
    for (unsigned int i = 0; i < solved.inq_no_points(); ++i)
        after.emplace_back(solved.inq(i).x + corner.x, solved.inq(i).y + corner.y);

    VRect box = target_rect;
    box.angle = 0.0;
    const VTransform2DSim draw;
    VImage result = draw.apply_to_image(canvas, mesh, after, box);

    VImage mask_canvas(canvas_rows, canvas_cols, 1);
    for (unsigned int r = 0; r < std::min(mask.inq_no_rows(), canvas_rows); ++r)
        std::copy_n(mask.inq_data_ptr(r, 0, 0), std::min(mask.inq_no_cols(), canvas_cols),
                    mask_canvas.inq_data_ptr(r, 0, 0));
    const VImage warped_mask = draw.apply_to_image(mask_canvas, mesh, after, box);
    if (weights != nullptr) {
        *weights = VArray(warped_mask);
        *weights *= 1.0 / 255.0;
    }
    return result;
}

void PhotometricExemplarPart::read_from_file(VFile* file)
{
    auto fail = [](const char* what) {
        throw VException(VString("PhotometricExemplarPart::read_from_file -- ") + what);
    };
    if (file == nullptr)
        fail("no file");
    int new_part = 0, flag = 0;
    double new_angle = 0.0, x = 0.0, y = 0.0;
    if (!file->read(&new_part) || !file->read(&new_angle) || !file->read(&x) || !file->read(&y) ||
        !file->read(&flag))
        fail("the record is cut short");
    if (!std::isfinite(new_angle) || !std::isfinite(x) || !std::isfinite(y))
        fail("the angle or the centre is not finite");
    VImage new_texture, new_mask;
    if (!file->read_compressed(&new_texture) || !file->read_compressed(&new_mask))
        fail("an image block is damaged");
    if (new_texture.inq_no_rows() > kMaxSide || new_texture.inq_no_cols() > kMaxSide ||
        (new_texture.inq_no_layers() != 1 && new_texture.inq_no_layers() != 3 && !new_texture.inq_is_empty()))
        fail("the texture has an unusable shape");
    if (new_mask.inq_no_rows() != new_texture.inq_no_rows() || new_mask.inq_no_cols() != new_texture.inq_no_cols() ||
        (!new_mask.inq_is_empty() && new_mask.inq_no_layers() != 1))
        fail("the mask does not fit the texture");
    VContourVec new_contours;
    if (!file->read(&new_contours))
        fail("the contours are damaged");
    part = new_part;
    angle = new_angle;
    centre = VPoint2D(x, y, flag != 0);
    texture = std::move(new_texture);
    mask = std::move(new_mask);
    contours = std::move(new_contours);
    rect = VRect();
}

bool PhotometricExemplarPart::write_to_file(VFile* file) const
{
    if (file == nullptr)
        return false;
    return file->write(part) && file->write(angle) && file->write(centre.x) && file->write(centre.y) &&
           file->write(static_cast<int>(centre.inq_is_set())) && file->write_compressed(texture) &&
           file->write_compressed(mask) && file->write(contours);
}

}  // namespace BodySculpting
