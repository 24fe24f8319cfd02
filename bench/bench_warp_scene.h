// Shared pieces of the warp benchmarks: their picture, and the floor of
// their view renders (the source point of every view pixel through its
// triangle of the warper's final mesh, as dense maps for cv::remap).
#pragma once

#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Processing/VWarpImage.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

// A w x h BGR picture: colour ramps across and down under a 40-pixel
// checkerboard in blue.
inline cv::Mat warp_bench_picture(int w, int h)
{
    cv::Mat picture(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        cv::Vec3b* row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < w; ++x)
            row[x] = cv::Vec3b(static_cast<uchar>(x * 255 / w), static_cast<uchar>(y * 255 / h),
                               static_cast<uchar>(((x / 40) + (y / 40)) % 2 ? 220 : 60));
    }
    return picture;
}

// -1 where no triangle covers the pixel. view: the picture's rectangle the view shows; view_w x view_h: its pixels.
inline void dense_mesh_map(const BodySculpting::ImageMeshes& meshes, const HLXVisionLib::VRect& view, int view_w,
                           int view_h, cv::Mat* map_x, cv::Mat* map_y)
{
    using HLXVisionLib::VPoint2D;
    const HLXVisionLib::VMesh& mesh = meshes.inq_mesh_before();
    const HLXVisionLib::VPoint2DVec& src = meshes.inq_mesh_points_before();
    const HLXVisionLib::VPoint2DVec dst = HLXVisionLib::VWarpImage::transform_to_target_image(
        meshes.inq_mesh_points_final(), view, HLXVisionLib::VRect::image_rect(view_w, view_h));
    *map_x = cv::Mat(view_h, view_w, CV_32F, cv::Scalar(-1));
    *map_y = cv::Mat(view_h, view_w, CV_32F, cv::Scalar(-1));
    for (unsigned int t = 0; t < mesh.inq_no_triangles(); ++t) {
        const HLXVisionLib::VMeshTriangle& tri = mesh.inq_mesh_triangle(t);
        const VPoint2D a = dst[tri.i0], b = dst[tri.i1], c = dst[tri.i2];
        const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (std::abs(det) < 1e-12)
            continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(view_w - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(view_h - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double l1 = ((px - a.x) * (c.y - a.y) - (c.x - a.x) * (py - a.y)) / det;
                const double l2 = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / det;
                const double l0 = 1.0 - l1 - l2;
                if (l0 < 0 || l1 < 0 || l2 < 0)
                    continue;
                map_x->at<float>(y, x) = static_cast<float>(l0 * src[tri.i0].x + l1 * src[tri.i1].x + l2 * src[tri.i2].x);
                map_y->at<float>(y, x) = static_cast<float>(l0 * src[tri.i0].y + l1 * src[tri.i1].y + l2 * src[tri.i2].y);
            }
    }
}
