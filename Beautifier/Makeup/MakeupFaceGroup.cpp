#include "Beautifier/Makeup/MakeupFaceGroup.h"

#include "Beautifier/Shape/B3ShapeModel.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QDir>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

const char* const k_group_names[MakeupFaceGroup::no_groups] = {
    "Lipstick", "Lip Liner", "Lower Inner", "Upper Inner", "Lower Outer",
    "Upper Outer", "Upper Eyeliner", "Lower Eyeliner", "Mascara"};

bool picture_file(const QFileInfo& info)
{
    static const QStringList extensions = {"png", "jpg", "jpeg", "tif", "tiff"};
    return info.isFile() && extensions.contains(info.suffix().toLower());
}

}  // namespace

const char* MakeupFaceGroup::s_group_name(int group)
{
    return group >= 0 && group < no_groups ? k_group_names[group] : "";
}

const char* MakeupFaceGroup::s_eyeshadow_folder(bool upper)
{
    return upper ? "Upper Eyeshadow" : "Lower Eyeshadow";
}

MakeupFaceGroup::MakeupFaceGroup(const ZFileLocation& folder, bool fast)
{
    setup(folder, fast);
}

void MakeupFaceGroup::setup(const ZFileLocation& folder, bool)
{
    for (int k = 0; k < no_groups; ++k)
        m_groups[std::size_t(k)] = s_list(folder, k_group_names[k]);
    for (int upper = 0; upper < 2; ++upper)
        m_masks[std::size_t(upper)] = s_list(folder, s_eyeshadow_folder(upper != 0));
}

MakeupFaceGroup::Listing MakeupFaceGroup::s_list(const ZFileLocation& folder, const char* sub_folder)
{
    Listing out;
    if (folder.inq_is_empty())
        return out;
    const QString root = QString::fromWCharArray(folder.inq_folder_path());
    const QDir dir(QDir(root).filePath(QString::fromLatin1(sub_folder)));
    if (!dir.exists())
        return out;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
        const QString name = info.completeBaseName();
        if (!picture_file(info) || name.isEmpty() || out.names.contains(name))
            continue;
        out.names.append(name);
        out.files.append(info.absoluteFilePath());
    }
    return out;
}

void MakeupFaceGroup::choose(Listing* listing, const QString& name)
{
    if (name.isEmpty() || name.contains('/') || name.contains(QLatin1String("..")))
        return;
    if (listing->names.contains(name, Qt::CaseSensitive))
        listing->current = name;
}

ZFileLocation MakeupFaceGroup::s_file_of(const Listing& listing)
{
    const int i = listing.names.indexOf(listing.current);
    if (listing.current.isEmpty() || i < 0)
        return ZFileLocation();
    return ZFileLocation(listing.files[i], false);
}

QStringList MakeupFaceGroup::inq_textures(int group) const
{
    return group >= 0 && group < no_groups ? m_groups[std::size_t(group)].names : QStringList();
}

QString MakeupFaceGroup::inq_cur_texture(int group) const
{
    return group >= 0 && group < no_groups ? m_groups[std::size_t(group)].current : QString();
}

void MakeupFaceGroup::set_texture(int group, const QString& name)
{
    if (group >= 0 && group < no_groups)
        choose(&m_groups[std::size_t(group)], name);
}

ZFileLocation MakeupFaceGroup::inq_cur_texture_file(int group) const
{
    return group >= 0 && group < no_groups ? s_file_of(m_groups[std::size_t(group)]) : ZFileLocation();
}

QStringList MakeupFaceGroup::inq_eyeshadow_masks(bool upper) const
{
    return m_masks[upper ? 1 : 0].names;
}

QString MakeupFaceGroup::inq_cur_eyeshadow_mask(bool upper) const
{
    return m_masks[upper ? 1 : 0].current;
}

void MakeupFaceGroup::set_eyeshadow_mask(bool upper, const QString& name)
{
    choose(&m_masks[upper ? 1 : 0], name);
}

ZFileLocation MakeupFaceGroup::inq_cur_eyeshadow_mask_file(bool upper) const
{
    return s_file_of(m_masks[upper ? 1 : 0]);
}

// --- The render's makeup ------------------------------------------------------

bool MakeupFaceGroup::finite(double v)
{
    return std::isfinite(v);
}

void MakeupFaceGroup::set_lighting(double x, double y, double strength)
{
    m_lighting = {{finite(x) ? x : 0.0, finite(y) ? y : 0.0, finite(strength) ? strength : 0.0}};
}

void MakeupFaceGroup::set_markup_points(const B3ShapeModel& shape, bool full_fast)
{
    RegionLines lines{};
    for (int side = 0; side < 2; ++side)
        for (int pair = 0; pair < 2; ++pair)
            for (int line = 0; line < 2; ++line)
                for (int k = 0; k < 7; ++k)
                    lines[std::size_t(side)][std::size_t(pair)][std::size_t(line)][std::size_t(k)] =
                        shape.inq_indexes_loaded() ? shape.inq_eye_region_line(side, pair, line, k) : -1;
    set_region_lines(lines, full_fast);
}

void MakeupFaceGroup::set_region_lines(const RegionLines& lines, bool full_fast)
{
    m_region_lines = lines;
    m_lines_set = true;
    m_full_fast = full_fast;
}

void MakeupFaceGroup::set_markup(const ZVector& points, const ZIntVector& triangles, bool mouth_flag,
                                 const ZIntRect& dst_rect, int level)
{
    m_points = points;
    m_triangles = triangles;
    m_mouth_flag = mouth_flag;
    m_dst_rect = dst_rect;
    m_level = std::clamp(level, 0, 30);
}

void MakeupFaceGroup::set_colours(const double* colour_params, const int* white_point, double gain0, double gain1,
                                  double gain2)
{
    for (int i = 0; i < no_colour_params; ++i) {
        const double v = colour_params ? colour_params[i] : 0.0;
        m_colour_params[std::size_t(i)] = finite(v) ? v : 0.0;
    }
    for (int k = 0; k < 3; ++k)
        m_white_point[std::size_t(k)] = white_point ? std::clamp(white_point[k], 0, 255) : 255;
    const double gains[3] = {gain0, gain1, gain2};
    for (int k = 0; k < 3; ++k)
        m_gains[std::size_t(k)] = finite(gains[k]) ? gains[k] : 0.0;
}

void MakeupFaceGroup::set_lipstick_coverage(double coverage)
{
    m_lipstick_coverage = finite(coverage) ? coverage : 0.0;
}

void MakeupFaceGroup::set_sharpness(double sharpness)
{
    m_sharpness = finite(sharpness) ? sharpness : 0.0;
}

void MakeupFaceGroup::prepare_images(double amount0, double amount1, ZVector2 face_axis, bool)
{
    m_shading_amounts = {{finite(amount0) ? amount0 : 0.0, finite(amount1) ? amount1 : 0.0}};
    m_face_axis = ZVector2(finite(face_axis.x) ? face_axis.x : 0.0, finite(face_axis.y) ? face_axis.y : 0.0);
}

double MakeupFaceGroup::inq_layer_amount(int layer) const
{
    if (layer < 0 || layer >= no_layers)
        return 0.0;
    return std::clamp(m_colour_params[std::size_t(layer * no_layer_values)], 0.0, 1.0);
}

double MakeupFaceGroup::inq_layer_weight(int layer, int x, int y) const
{
    if (layer < 0 || layer >= no_layers)
        return 0.0;
    const LayerWeights& d = m_drawn[std::size_t(layer)];
    if (d.box.inq_is_null() || x < d.box.x0 || y < d.box.y0 || x >= d.box.x1 || y >= d.box.y1)
        return 0.0;
    return d.weights[std::size_t(y - d.box.y0) * std::size_t(d.box.inq_width()) + std::size_t(x - d.box.x0)];
}

void MakeupFaceGroup::recover_shading(ZGeneralPixelMap*, ZIntRect& padded_dest)
{
    for (int layer = 0; layer < no_layers; ++layer) {
        m_drawn[std::size_t(layer)] = LayerWeights();
        if (layer == layer_upper_eyeshadow || layer == layer_lower_eyeshadow)
            draw_eye_shadow(layer, padded_dest);
    }
}

cv::Mat MakeupFaceGroup::s_coverage(const std::vector<std::vector<cv::Point2d>>& polygons, const ZIntRect& box)
{
    // Each pixel's share of the polygons, from a fill at eight times the
    // resolution: render pixel (x, y) covers [x - 0.5, x + 0.5) across and
    // the same down, its 64 samples at x - 0.4375 ... x + 0.4375 (the fill
    // takes samples on an edge as inside: an eighth of a pixel at most).
    constexpr int k = 8, shift = 3;
    cv::Mat fine(k * box.inq_height(), k * box.inq_width(), CV_8U, cv::Scalar(0));
    std::vector<std::vector<cv::Point>> fixed;
    for (const auto& polygon : polygons) {
        std::vector<cv::Point> poly;
        for (const cv::Point2d& q : polygon)
            poly.emplace_back(int(std::lround((k * (q.x - box.x0) + 0.5 * (k - 1)) * (1 << shift))),
                              int(std::lround((k * (q.y - box.y0) + 0.5 * (k - 1)) * (1 << shift))));
        fixed.push_back(poly);
    }
    cv::fillPoly(fine, fixed, cv::Scalar(255), cv::LINE_8, shift);
    cv::Mat out;
    fine.convertTo(out, CV_32F, 1.0 / 255.0);
    cv::resize(out, out, cv::Size(box.inq_width(), box.inq_height()), 0, 0, cv::INTER_AREA);
    return out;
}

void MakeupFaceGroup::draw_eye_shadow(int layer, const ZIntRect& padded_dest)
{
    if (inq_layer_amount(layer) <= 0.0 || !m_lines_set || padded_dest.inq_is_null() ||
        padded_dest.inq_width() <= 0 || padded_dest.inq_height() <= 0)
        return;
    const int pair = layer == layer_upper_eyeshadow ? 0 : 1;
    const double reach = layer == layer_upper_eyeshadow ? k_upper_reach : k_lower_reach;
    // The pair's lines: the upper shadow grows from the lid (line 1 of
    // pair 0) towards the brow (line 0); the lower one from the lid (line 0
    // of pair 1) towards the cheek line (line 1).
    const int lid_line = pair == 0 ? 1 : 0, far_line = 1 - lid_line;
    const double scale = std::ldexp(1.0, -m_level);
    const int no_points = m_points.inq_size() / 2;
    auto point = [&](int index, cv::Point2d* out) {
        if (index < 0 || index >= no_points)
            return false;
        const double x = m_points[2 * index], y = m_points[2 * index + 1];
        if (!finite(x) || !finite(y) || std::abs(x) > 1e7 || std::abs(y) > 1e7)
            return false;
        *out = cv::Point2d(x * scale, y * scale);
        return true;
    };
    std::vector<std::vector<cv::Point2d>> regions, bounds;
    double height_sum = 0.0;
    int height_count = 0;
    for (int side = 0; side < 2; ++side) {
        const auto& all_lines = m_region_lines[std::size_t(side)];
        const auto& lines = all_lines[std::size_t(pair)];
        // The eye's whole region, brow underside to cheek line, bounds the
        // shade.
        std::vector<cv::Point2d> bound(14);
        bool complete = true;
        for (int k = 0; k < 7 && complete; ++k)
            complete = point(all_lines[0][0][std::size_t(k)], &bound[std::size_t(k)]) &&
                       point(all_lines[1][1][std::size_t(6 - k)], &bound[std::size_t(7 + k)]);
        // The lid from corner to corner (the lines' ends, shared by both
        // lines, lie beyond the eye's corners) and the line it grows to.
        std::vector<cv::Point2d> lid(no_lid_points), far(no_lid_points);
        for (int k = 0; k < no_lid_points && complete; ++k)
            complete = point(lines[std::size_t(lid_line)][std::size_t(k + 1)], &lid[std::size_t(k)]) &&
                       point(lines[std::size_t(far_line)][std::size_t(k + 1)], &far[std::size_t(k)]);
        if (!complete)
            continue;
        std::vector<cv::Point2d> region(lid);
        for (int k = no_lid_points - 1; k >= 0; --k) {
            const cv::Point2d edge = lid[std::size_t(k)] + reach * (far[std::size_t(k)] - lid[std::size_t(k)]);
            region.push_back(edge);
            height_sum += cv::norm(edge - lid[std::size_t(k)]);
            ++height_count;
        }
        regions.push_back(region);
        bounds.push_back(bound);
    }
    if (regions.empty())
        return;
    const double sigma = std::max({1.0, m_sharpness, height_count ? k_feather * height_sum / height_count : 0.0});
    // The regions' box grown by three sigmas, cut to the padded destination.
    double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
    for (const auto& region : regions)
        for (const cv::Point2d& q : region) {
            lo_x = std::min(lo_x, q.x);
            lo_y = std::min(lo_y, q.y);
            hi_x = std::max(hi_x, q.x);
            hi_y = std::max(hi_y, q.y);
        }
    const double grow = 3.0 * sigma + 1.0;
    ZIntRect box(ZIntVector2(int(std::floor(std::max(lo_x - grow, -1e8))), int(std::floor(std::max(lo_y - grow, -1e8)))),
                 ZIntVector2(int(std::ceil(std::min(hi_x + grow, 1e8))), int(std::ceil(std::min(hi_y + grow, 1e8)))));
    box = box.get_intersection(padded_dest);
    if (box.inq_is_null() || box.inq_width() <= 0 || box.inq_height() <= 0)
        return;
    // An eye region is a small part of a face: a box past a megapixel
    // comes from points that are no face.
    if (double(box.inq_width()) * double(box.inq_height()) > 1e6) {
        VWarn("MakeupFaceGroup::recover_shading -- the eye shadow's region is too large\n");
        return;
    }
    cv::Mat filled = s_coverage(regions, box), bounded = s_coverage(bounds, box);
    cv::GaussianBlur(filled, filled, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    filled = filled.mul(bounded);
    LayerWeights& d = m_drawn[std::size_t(layer)];
    d.box = box;
    d.weights.assign(std::size_t(box.inq_width()) * std::size_t(box.inq_height()), 0.0f);
    for (int y = 0; y < box.inq_height(); ++y)
        for (int x = 0; x < box.inq_width(); ++x)
            d.weights[std::size_t(y) * std::size_t(box.inq_width()) + std::size_t(x)] =
                std::clamp(filled.at<float>(y, x), 0.0f, 1.0f);
}

namespace {

template <class T>
void lay_layer(ZGeneralPixelMap* dst, const ZGeneralPixelMap* hair, const ZIntRect& rows, const ZIntRect& dest,
               const ZIntRect& box, const std::vector<float>& weights, double opacity, const double target[3])
{
    const int bw = box.inq_width();
    for (int y = rows.y0; y < rows.y1; ++y)
        for (int x = rows.x0; x < rows.x1; ++x) {
            double o = opacity * weights[std::size_t(y - box.y0) * std::size_t(bw) + std::size_t(x - box.x0)];
            const int mx = x - dest.x0, my = y - dest.y0;
            if (hair)
                o *= (255 - hair->inq_pixel(mx, my)[0]) / 255.0;
            if (o <= 0.0)
                continue;
            T* p = reinterpret_cast<T*>(dst->inq_pixel(mx, my));
            for (int k = 0; k < 3; ++k)
                p[k] = T(std::lround(p[k] + (target[k] - p[k]) * o));
        }
}

}  // namespace

void MakeupFaceGroup::apply_makeup(ZGeneralPixelMap* dst, ZGeneralPixelMap* hair_mask_or_null, ZIntRect& band,
                                   ZIntRect& dest)
{
    if (!dst || dst->inq_is_empty() || band.inq_is_null() || dest.inq_is_null())
        return;
    const bool wide = dst->inq_pixelformat() == zpf_bgra16;
    if (!wide && dst->inq_pixelformat() != zpf_bgra8) {
        VWarn("MakeupFaceGroup::apply_makeup -- the destination is not 8-bit or 16-bit BGRA\n");
        return;
    }
    const ZGeneralPixelMap* hair = hair_mask_or_null;
    if (hair && (hair->inq_is_empty() || hair->inq_pixelformat() != zpf_y8 ||
                 hair->inq_width() != dst->inq_width() || hair->inq_height() != dst->inq_height()))
        hair = nullptr;
    // The rows of the band that dst holds.
    ZIntRect held = ZIntRect(dest.inq_bottom_left(), dst->inq_width(), dst->inq_height()).get_intersection(dest);
    held = held.get_intersection(band);
    const double full = wide ? 65535.0 : 255.0;
    for (int layer = 0; layer < no_layers; ++layer) {
        const LayerWeights& d = m_drawn[std::size_t(layer)];
        const double amount = inq_layer_amount(layer);
        if (d.box.inq_is_null() || amount <= 0.0 || held.inq_is_null())
            continue;
        const ZIntRect rows = held.get_intersection(d.box);
        if (rows.inq_is_null() || rows.inq_width() <= 0 || rows.inq_height() <= 0)
            continue;
        double target[3];
        for (int k = 0; k < 3; ++k) {
            const double c = std::clamp(m_colour_params[std::size_t(layer * no_layer_values + 1 + k)], 0.0, 1.0);
            target[k] = std::clamp(c * m_white_point[std::size_t(k)] / 255.0 * m_gains[std::size_t(k)] * full, 0.0,
                                   full);
        }
        const double opacity = k_max_opacity * amount;
        if (wide)
            lay_layer<unsigned short>(dst, hair, rows, dest, d.box, d.weights, opacity, target);
        else
            lay_layer<unsigned char>(dst, hair, rows, dest, d.box, d.weights, opacity, target);
    }
}
