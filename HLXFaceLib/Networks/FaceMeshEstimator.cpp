#include "HLXFaceLib/Networks/FaceMeshEstimator.h"

#include "HLXFaceLib/Networks/AreaShrink.h"
#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXFaceLib/Networks/WholeFactorShrink.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>

using namespace HLXVisionLib;

namespace HLXFaceLib {

namespace {

const std::string F = "StatefulPartitionedCall/functional_1/";

// The crop's subject's eye corners whose line gives the roll.
constexpr int s_roll_from = 33;
constexpr int s_roll_to = 263;
double roll_of(const std::vector<cv::Point3f>& points)
{
    return std::atan2(points[s_roll_to].y - points[s_roll_from].y, points[s_roll_to].x - points[s_roll_from].x);
}

// Each eye region's first 16 points are its contour, whose mean depth the iris takes.
constexpr int s_eye_contour_points = 16;

const char* const s_region_names[FaceMeshEstimator::s_no_regions] = {"lips", "right eye", "left eye"};

double logistic(double x)
{
    return 1.0 / (1.0 + std::exp(-x));
}

bool finite_values(const cv::Mat& m)
{
    return !m.empty() && cv::checkRange(m);
}

// The float values of a network output, flattened into n rows of k columns;
// empty when it holds another number of values.
cv::Mat rows_of(const cv::Mat& output, int n, int k)
{
    if (output.empty() || output.type() != CV_32F || int(output.total()) != n * k || !output.isContinuous())
        return cv::Mat();
    return cv::Mat(n, k, CV_32F, const_cast<float*>(output.ptr<float>())).clone();
}

// The box of points in the frame turned by angle: its centre (in the
// unturned frame) and its width and height along the turned axes.
struct TurnedBox
{
    cv::Point2d centre;
    double width = 0.0, height = 0.0;
};

template <typename Points>
TurnedBox turned_box(const Points& points, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    double lo_x = HUGE_VAL, lo_y = HUGE_VAL, hi_x = -HUGE_VAL, hi_y = -HUGE_VAL;
    for (const auto& p : points) {
        const double x = c * p.x + s * p.y, y = -s * p.x + c * p.y;
        lo_x = std::min(lo_x, x);
        hi_x = std::max(hi_x, x);
        lo_y = std::min(lo_y, y);
        hi_y = std::max(hi_y, y);
    }
    const double mx = 0.5 * (lo_x + hi_x), my = 0.5 * (lo_y + hi_y);
    TurnedBox box;
    box.centre = cv::Point2d(c * mx - s * my, s * mx + c * my);
    box.width = hi_x - lo_x;
    box.height = hi_y - lo_y;
    return box;
}

}  // namespace

// What the crops are cut from: the picture's planes, or a region of them
// shrunk by a whole factor as OpenCV's area resampling (WholeFactorShrink)
// shrinks the region, read where a crop reads it. When the region takes
// the block means (factors of 3 and up), a block's mean depends on its own
// pixels alone, so only the blocks under a crop are shrunk; a factor of 2
// (OpenCV's path, whose last pixels of a row may round another way than
// the rest) is shrunk across the region's whole width in the crop's rows;
// a region whose scale OpenCV takes through its weighted path is shrunk
// whole once.
struct FaceMeshEstimator::Source
{
    enum Mode { direct, blocks, whole_rows };
    // The planes (headers over the picture's buffer, or the shrunk region),
    // at most three.
    std::vector<cv::Mat> planes;
    cv::Point origin{0, 0};
    int factor = 1;
    Mode mode = direct;
    // The size of the (shrunk) region.
    int cols = 0, rows = 0;

    // The region of the planes shrunk by factor, in the way that gives
    // OpenCV's bytes for it.
    void set_region(const cv::Rect& region, int k)
    {
        origin = region.tl();
        factor = k;
        cols = region.width / k;
        rows = region.height / k;
        if (k == 1 || planes.empty())
            mode = direct;
        else if (WholeFactorShrink::s_inq_own_path(planes[0](region), k))
            mode = blocks;
        else if (k == 2 && WholeFactorShrink::s_inq_resize_whole_path(region.size(), k))
            mode = whole_rows;
        else {
            for (cv::Mat& plane : planes)
                plane = WholeFactorShrink::s_shrink(plane(region), k);
            origin = cv::Point(0, 0);
            factor = 1;
            mode = direct;
        }
    }

    // The source's pixels in area (inside cols x rows), one matrix a plane.
    std::vector<cv::Mat> area_planes(const cv::Rect& area) const
    {
        std::vector<cv::Mat> parts;
        const int k = factor;
        for (size_t l = 0; l < planes.size() && l < 3; ++l) {
            const cv::Mat& plane = planes[l];
            switch (mode) {
            case direct: parts.push_back(plane(area + origin)); break;
            case blocks:
                parts.push_back(WholeFactorShrink::s_block_means(
                    plane(cv::Rect(origin.x + area.x * k, origin.y + area.y * k, area.width * k, area.height * k)), k));
                break;
            case whole_rows:
                parts.push_back(
                    WholeFactorShrink::s_shrink(plane(cv::Rect(origin.x, origin.y + area.y * k, cols * k, area.height * k)), k)
                        .colRange(area.x, area.x + area.width));
                break;
            }
        }
        return parts;
    }
};

// A square of the picture turned by the roll, as the network sees it.
struct FaceMeshEstimator::Crop
{
    cv::Point2d centre;
    double side = 0.0;
    double roll = 0.0;

    double inq_scale() const { return side / s_crop_size; }

    // Crop coordinates to picture pixels.
    cv::Point2d to_picture(double x, double y) const
    {
        const double s = inq_scale(), c = std::cos(roll) * s, n = std::sin(roll) * s;
        const double dx = x - 0.5 * s_crop_size, dy = y - 0.5 * s_crop_size;
        return cv::Point2d(centre.x + c * dx - n * dy, centre.y + n * dx + c * dy);
    }

    // The RGB crop, 192 x 192, of the source's one (grey) or three (red,
    // green, blue) planes: a bilinear sample of the source at each crop
    // pixel's centre, zero outside the source. Only the part of the source
    // under the square is read; it is shrunk by area first when the square
    // is larger than the crop.
    cv::Mat cut(const Source& source_picture) const
    {
        const cv::Mat black(s_crop_size, s_crop_size, CV_8UC3, cv::Scalar::all(0));
        if (source_picture.planes.empty())
            return black;
        const int cols = source_picture.cols, rows = source_picture.rows;
        const double s = inq_scale(), c = std::cos(roll) * s, n = std::sin(roll) * s;
        const double half = 0.5 * side * (std::abs(std::cos(roll)) + std::abs(std::sin(roll))) + 2.0;
        const double left = std::max(0.0, std::floor(centre.x - half)), top = std::max(0.0, std::floor(centre.y - half));
        const double right = std::min(double(cols), std::ceil(centre.x + half) + 1.0);
        const double bottom = std::min(double(rows), std::ceil(centre.y + half) + 1.0);
        if (!(right - left >= 1.0 && bottom - top >= 1.0))
            return black;
        const cv::Rect area(int(left), int(top), int(right - left), int(bottom - top));
        // Crop pixel (u, v) -> pixel of the area.
        const cv::Point2d origin = to_picture(0.5, 0.5);
        cv::Matx23d m(c, -n, origin.x - area.x, n, c, origin.y - area.y);
        // The area's planes, shrunk one by one before they are interleaved.
        std::vector<cv::Mat> parts = source_picture.area_planes(area);
        if (s > 1.0) {
            const int w = std::max(1, int(std::lround(area.width / s)));
            const int h = std::max(1, int(std::lround(area.height / s)));
            for (cv::Mat& part : parts) {
                cv::Mat shrunk;
                AreaShrink::s_shrink(part, cv::Size(w, h), shrunk);
                part = shrunk;
            }
            // Area pixel -> shrunk pixel: q = (p + 0.5) / f - 0.5.
            const double fx = double(area.width) / w, fy = double(area.height) / h;
            m = cv::Matx23d(m(0, 0) / fx, m(0, 1) / fx, (m(0, 2) + 0.5) / fx - 0.5,
                            m(1, 0) / fy, m(1, 1) / fy, (m(1, 2) + 0.5) / fy - 0.5);
        }
        cv::Mat source;
        if (parts.size() == 3)
            cv::merge(parts, source);
        else
            cv::cvtColor(parts[0], source, cv::COLOR_GRAY2RGB);
        cv::Mat crop;
        cv::warpAffine(source, crop, cv::Mat(m), cv::Size(s_crop_size, s_crop_size),
                       cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        return crop;
    }
};

FaceMeshEstimator::FaceMeshEstimator(const VString& folder)
    : data_folder(folder),
      main_graph(FaceNetworkFiles::face_mesh_graph,
                 {F + "output_mesh/BiasAdd", F + "conv_faceflag/BiasAdd", F + "p_re_lu_3/Relu"}),
      region_graphs{{FaceNetworkGraph(FaceNetworkFiles::face_mesh_lips_graph, {F + "conv_lips/BiasAdd"}),
                     FaceNetworkGraph(FaceNetworkFiles::face_mesh_left_eye_graph,
                                      {F + "conv_left_eye/BiasAdd", F + "conv_left_iris/BiasAdd"}),
                     FaceNetworkGraph(FaceNetworkFiles::face_mesh_right_eye_graph,
                                      {F + "conv_right_eye/BiasAdd", F + "conv_right_iris/BiasAdd"})}}
{
    // Layers of a few to a hundred microseconds: a team's waking costs more.
    main_graph.set_alone(true);
    for (FaceNetworkGraph& g : region_graphs)
        g.set_alone(true);
}

FaceMeshEstimator::~FaceMeshEstimator()
{
    if (pending.valid())
        pending.wait();
}

bool FaceMeshEstimator::s_inq_installed(const VString& folder)
{
    for (const char* name : {FaceNetworkFiles::face_mesh_graph, FaceNetworkFiles::face_mesh_lips_graph,
                             FaceNetworkFiles::face_mesh_left_eye_graph, FaceNetworkFiles::face_mesh_right_eye_graph})
        if (!FaceNetworkGraph::s_inq_installed(folder, name))
            return false;
    return true;
}

void FaceMeshEstimator::preload()
{
    std::lock_guard<std::mutex> hold(lock);
    if (pending.valid())
        return;
    // The whole load on a thread of its own, under the lock, so that an
    // estimate waits for it and a folder without the mesh warns once.
    pending = std::async(std::launch::async, [this] {
        std::lock_guard<std::mutex> hold_loading(lock);
        load_locked();
    });
}

bool FaceMeshEstimator::load()
{
    std::lock_guard<std::mutex> hold(lock);
    return load_locked();
}

bool FaceMeshEstimator::load_locked()
{
    // The region graphs are tried only after the main one: a folder without
    // the face mesh gives one warning.
    bool ok = main_graph.load(data_folder);
    for (FaceNetworkGraph& g : region_graphs)
        ok = ok && g.load(data_folder);
    return ok;
}

const std::vector<int>& FaceMeshEstimator::s_region_indices(Region region)
{
    // The gather indices of the original graph's three regions.
    static const std::vector<int> lips = {
        61,  146, 91,  181, 84,  17,  314, 405, 321, 375, 291, 185, 40,  39,  37,  0,   267, 269, 270, 409,
        78,  95,  88,  178, 87,  14,  317, 402, 318, 324, 308, 191, 80,  81,  82,  13,  312, 311, 310, 415,
        76,  77,  90,  180, 85,  16,  315, 404, 320, 307, 306, 184, 74,  73,  72,  11,  302, 303, 304, 408,
        62,  96,  89,  179, 86,  15,  316, 403, 319, 325, 292, 183, 42,  41,  38,  12,  268, 271, 272, 407};
    static const std::vector<int> right_eye = {
        33,  7,   163, 144, 145, 153, 154, 155, 133, 246, 161, 160, 159, 158, 157, 173, 130, 25,
        110, 24,  23,  22,  26,  112, 243, 247, 30,  29,  27,  28,  56,  190, 226, 31,  228, 229,
        230, 231, 232, 233, 244, 113, 225, 224, 223, 222, 221, 189, 35,  124, 46,  53,  52,  65,
        143, 111, 117, 118, 119, 120, 121, 128, 245, 156, 70,  63,  105, 66,  107, 55,  193};
    static const std::vector<int> left_eye = {
        263, 249, 390, 373, 374, 380, 381, 382, 362, 466, 388, 387, 386, 385, 384, 398, 359, 255,
        339, 254, 253, 252, 256, 341, 463, 467, 260, 259, 257, 258, 286, 414, 446, 261, 448, 449,
        450, 451, 452, 453, 464, 342, 445, 444, 443, 442, 441, 413, 265, 353, 276, 283, 282, 295,
        372, 340, 346, 347, 348, 349, 350, 357, 465, 383, 300, 293, 334, 296, 336, 285, 417};
    return region == lips_region ? lips : region == right_eye_region ? right_eye : left_eye;
}

std::array<int, 2> FaceMeshEstimator::s_region_corners(Region region)
{
    switch (region) {
    case lips_region:
        return {61, 291};
    case right_eye_region:
        return {33, 133};
    default:
        return {362, 263};
    }
}

cv::Mat FaceMeshEstimator::s_patch_transform(const cv::Mat& mesh, Region region)
{
    // Feature-map pixels are a quarter of the crop's.
    auto point = [&mesh](int i) { return cv::Point2d(0.25 * mesh.at<float>(i, 0), 0.25 * mesh.at<float>(i, 1)); };
    const std::array<int, 2> corners = s_region_corners(region);
    const cv::Point2d a = point(corners[0]), b = point(corners[1]);
    const double angle = std::atan2(b.y - a.y, b.x - a.x);
    std::vector<cv::Point2d> region_points;
    for (int i : s_region_indices(region))
        region_points.push_back(point(i));
    const TurnedBox box = turned_box(region_points, angle);
    const double c = std::cos(angle), s = std::sin(angle);
    // The patch covers 1.5 times the box in 16 pixels.
    const double sx = box.width * 1.5 / s_patch_size, sy = box.height * 1.5 / s_patch_size;
    const double half = 0.5 * s_patch_size;
    cv::Mat t = (cv::Mat_<double>(2, 3) << c * sx, -s * sy, 0.0, s * sx, c * sy, 0.0);
    t.at<double>(0, 2) = box.centre.x - (t.at<double>(0, 0) + t.at<double>(0, 1)) * half;
    t.at<double>(1, 2) = box.centre.y - (t.at<double>(1, 0) + t.at<double>(1, 1)) * half;
    return t;
}

cv::Mat FaceMeshEstimator::s_sample_patch(const cv::Mat& feature_map, const cv::Mat& transform)
{
    const int n = s_map_size, k = s_map_channels, p = s_patch_size;
    const int dims[4] = {1, p, p, k};
    cv::Mat patch(4, dims, CV_32F, cv::Scalar(0));
    if (feature_map.type() != CV_32F || int(feature_map.total()) != n * n * k || !feature_map.isContinuous() ||
        transform.type() != CV_64F || transform.rows != 2 || transform.cols != 3)
        return cv::Mat();
    // The original graph's sampling grid runs from -1 to 1 in half-precision
    // steps, and its map coordinates pass through a half-precision 2 / 47.
    static const std::array<double, s_patch_size> grid = [] {
        std::array<double, s_patch_size> g{};
        for (int u = 0; u < s_patch_size; ++u)
            g[u] = 7.5 * double(float(cv::float16_t(float(-1.0 + 2.0 * u / 15.0)))) + 7.5;
        return g;
    }();
    const double unit = double(float(cv::float16_t(2.0f / 47.0f))) * 0.5 * (n - 1);
    const float* map = feature_map.ptr<float>();
    float* out = patch.ptr<float>();
    const cv::Mat_<double> t = transform;
    for (int v = 0; v < p; ++v)
        for (int u = 0; u < p; ++u, out += k) {
            const double gx = grid[u] + 0.5, gy = grid[v] + 0.5;
            const double x = (t(0, 0) * gx + t(0, 1) * gy + t(0, 2) - 0.5) * unit;
            const double y = (t(1, 0) * gx + t(1, 1) * gy + t(1, 2) - 0.5) * unit;
            if (!(x >= 0.0 && x <= n - 1 && y >= 0.0 && y <= n - 1))
                continue;
            const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
            const int x1 = std::min(x0 + 1, n - 1), y1 = std::min(y0 + 1, n - 1);
            const double fx = x - x0, fy = y - y0;
            const float w00 = float((1 - fx) * (1 - fy)), w01 = float(fx * (1 - fy));
            const float w10 = float((1 - fx) * fy), w11 = float(fx * fy);
            const float* a = map + (y0 * n + x0) * k;
            const float* b = map + (y0 * n + x1) * k;
            const float* c = map + (y1 * n + x0) * k;
            const float* d = map + (y1 * n + x1) * k;
            for (int ch = 0; ch < k; ++ch)
                out[ch] = w00 * a[ch] + w01 * b[ch] + w10 * c[ch] + w11 * d[ch];
        }
    return patch;
}

bool FaceMeshEstimator::run_region(Region region, const cv::Mat& feature_map, const cv::Mat& mesh,
                                   CropResult* result)
{
    const cv::Mat transform = s_patch_transform(mesh, region);
    const cv::Mat patch = s_sample_patch(feature_map, transform);
    std::vector<cv::Mat> outputs;
    if (patch.empty() || !region_graphs[region].run(patch, &outputs))
        return false;
    const int n = int(s_region_indices(region).size());
    cv::Mat points = rows_of(outputs[0], n, 2);
    cv::Mat iris = region == lips_region ? cv::Mat() : rows_of(outputs.size() > 1 ? outputs[1] : cv::Mat(), 5, 2);
    if (points.empty() || (region != lips_region && iris.empty())) {
        VWarn("FaceMeshEstimator::run_crop -- the %s network gave outputs of unexpected shapes\n",
              s_region_names[region]);
        return false;
    }
    // The network's points lie on a 64-pixel frame of the patch; the
    // transform, scaled from map to crop, maps them back.
    const cv::Mat_<double> t = transform;
    auto back = [&t](cv::Mat& m) {
        for (int i = 0; i < m.rows; ++i) {
            const double x = m.at<float>(i, 0), y = m.at<float>(i, 1);
            m.at<float>(i, 0) = float(t(0, 0) * x + t(0, 1) * y + 4.0 * t(0, 2));
            m.at<float>(i, 1) = float(t(1, 0) * x + t(1, 1) * y + 4.0 * t(1, 2));
        }
    };
    back(points);
    result->regions[region] = points;
    if (region != lips_region) {
        back(iris);
        result->irises[region == right_eye_region ? 0 : 1] = iris;
    }
    return true;
}

bool FaceMeshEstimator::run_crop(const cv::Mat& rgb_crop, CropResult* result)
{
    return run_crop(rgb_crop, result, true);
}

bool FaceMeshEstimator::run_crop(const cv::Mat& rgb_crop, CropResult* result, bool refine_lips)
{
    if (rgb_crop.type() != CV_8UC3 || rgb_crop.rows != s_crop_size || rgb_crop.cols != s_crop_size) {
        VWarn("FaceMeshEstimator::run_crop -- the crop is not an RGB picture of %d x %d\n", s_crop_size, s_crop_size);
        return false;
    }
    const int dims[4] = {1, s_crop_size, s_crop_size, 3};
    cv::Mat input(4, dims, CV_32F);
    rgb_crop.convertTo(cv::Mat(s_crop_size, s_crop_size, CV_32FC3, input.ptr<float>()), CV_32F, 1.0 / 255.0);
    std::vector<cv::Mat> outputs;
    if (!main_graph.run(input, &outputs))
        return false;
    CropResult r;
    r.mesh = rows_of(outputs[0], FaceMesh::no_mesh_points, 3);
    const cv::Mat flag = rows_of(outputs[1], 1, 1);
    const cv::Mat& map = outputs[2];
    if (r.mesh.empty() || flag.empty() || map.type() != CV_32F || int(map.total()) != s_map_size * s_map_size * s_map_channels) {
        VWarn("FaceMeshEstimator::run_crop -- the main network gave outputs of unexpected shapes\n");
        return false;
    }
    if (!finite_values(r.mesh) || !finite_values(map)) {
        VWarn("FaceMeshEstimator::run_crop -- the main network gave values that are not finite\n");
        return false;
    }
    r.face_score = logistic(flag.at<float>(0, 0));
    const cv::Mat dense = map.isContinuous() ? map : map.clone();
    for (int region = 0; region < s_no_regions; ++region) {
        if (region == lips_region && !refine_lips) {
            const std::vector<int>& indices = s_region_indices(lips_region);
            cv::Mat kept(int(indices.size()), 2, CV_32F);
            for (size_t k = 0; k < indices.size(); ++k) {
                kept.at<float>(int(k), 0) = r.mesh.at<float>(indices[k], 0);
                kept.at<float>(int(k), 1) = r.mesh.at<float>(indices[k], 1);
            }
            r.regions[lips_region] = kept;
        } else if (!run_region(Region(region), dense, r.mesh, &r)) {
            return false;
        }
    }
    *result = std::move(r);
    return true;
}

cv::Mat FaceMeshEstimator::s_assemble(const CropResult& result)
{
    if (result.mesh.rows != FaceMesh::no_mesh_points || result.mesh.cols != 3 || result.mesh.type() != CV_32F)
        return cv::Mat();
    for (int region = 0; region < s_no_regions; ++region) {
        const cv::Mat& m = result.regions[region];
        if (m.type() != CV_32F || m.cols != 2 || m.rows != int(s_region_indices(Region(region)).size()))
            return cv::Mat();
    }
    for (const cv::Mat& m : result.irises)
        if (m.type() != CV_32F || m.cols != 2 || m.rows != FaceMesh::no_iris_points)
            return cv::Mat();
    cv::Mat points(FaceMesh::no_points, 3, CV_32F);
    result.mesh.copyTo(points.rowRange(0, FaceMesh::no_mesh_points));
    for (int region = 0; region < s_no_regions; ++region) {
        const std::vector<int>& indices = s_region_indices(Region(region));
        for (size_t k = 0; k < indices.size(); ++k) {
            points.at<float>(indices[k], 0) = result.regions[region].at<float>(int(k), 0);
            points.at<float>(indices[k], 1) = result.regions[region].at<float>(int(k), 1);
        }
    }
    for (int eye = 0; eye < 2; ++eye) {
        const std::vector<int>& contour = s_region_indices(eye == 0 ? right_eye_region : left_eye_region);
        double depth = 0.0;
        for (int k = 0; k < s_eye_contour_points; ++k)
            depth += points.at<float>(contour[k], 2);
        depth /= s_eye_contour_points;
        const int first = FaceMesh::no_mesh_points + eye * FaceMesh::no_iris_points;
        for (int k = 0; k < FaceMesh::no_iris_points; ++k) {
            points.at<float>(first + k, 0) = result.irises[eye].at<float>(k, 0);
            points.at<float>(first + k, 1) = result.irises[eye].at<float>(k, 1);
            points.at<float>(first + k, 2) = float(depth);
        }
    }
    return points;
}

bool FaceMeshEstimator::estimate(const VImage& picture, const FaceBox& box, FaceMesh& mesh)
{
    return estimate_from(picture, nullptr, 1, box, mesh, true);
}

bool FaceMeshEstimator::estimate_in_region(const VImage& picture, const cv::Rect& region, int factor,
                                           const FaceBox& box, FaceMesh& mesh)
{
    return estimate_from(picture, &region, factor, box, mesh, true);
}

namespace {

// A mesh estimate's score and roll, or zeros when it failed.
bool keep_score(bool ok, const FaceMesh& mesh, FaceMeshEstimator::Score* score)
{
    if (score) {
        score->face_score = ok ? mesh.face_score : 0.0;
        score->roll = ok ? mesh.roll : 0.0;
    }
    return ok;
}

}  // namespace

bool FaceMeshEstimator::estimate_score(const VImage& picture, const FaceBox& box, Score* score)
{
    FaceMesh mesh;
    return keep_score(estimate_from(picture, nullptr, 1, box, mesh, false), mesh, score);
}

bool FaceMeshEstimator::estimate_score_in_region(const VImage& picture, const cv::Rect& region, int factor,
                                                 const FaceBox& box, Score* score)
{
    FaceMesh mesh;
    return keep_score(estimate_from(picture, &region, factor, box, mesh, false), mesh, score);
}

bool FaceMeshEstimator::estimate_from(const VImage& picture, const cv::Rect* region, int factor, const FaceBox& box,
                                      FaceMesh& mesh, bool last_lips)
{
    std::lock_guard<std::mutex> hold(lock);
    mesh.clear();
    if (!usable_picture(picture))
        return false;
    // Headers over the picture's own planes: only the crops' areas are read.
    Source source;
    source.planes = picture.to_cv_mat_uchar_vec();
    if (!region) {
        source.cols = int(picture.inq_no_cols());
        source.rows = int(picture.inq_no_rows());
        return estimate_locked(source, box, mesh, last_lips);
    }
    const cv::Rect& r = *region;
    if (factor < 1 || r.width < factor || r.height < factor || r.width % factor != 0 || r.height % factor != 0 ||
        r.x < 0 || r.y < 0 || r.x + r.width > int(picture.inq_no_cols()) || r.y + r.height > int(picture.inq_no_rows())) {
        VWarn("FaceMeshEstimator::estimate_in_region -- the region is not inside the picture in whole blocks of %d\n",
              factor);
        return false;
    }
    source.set_region(r, factor);
    return estimate_locked(source, box, mesh, last_lips);
}

bool FaceMeshEstimator::usable_picture(const VImage& picture)
{
    if (picture.inq_is_empty() ||
        (picture.inq_no_layers() != 1 && picture.inq_no_layers() != 3)) {
        VWarn("FaceMeshEstimator::estimate -- the picture is empty or has neither one nor three layers\n");
        return false;
    }
    return true;
}

bool FaceMeshEstimator::estimate_locked(const Source& source, const FaceBox& box, FaceMesh& mesh, bool last_lips)
{
    const double long_side = std::max(box.width, box.height);
    const double picture_side = std::max(source.rows, source.cols);
    if (box.inq_is_empty() || !std::isfinite(box.centre_x) || !std::isfinite(box.centre_y) ||
        !std::isfinite(box.roll) || !std::isfinite(long_side)) {
        VWarn("FaceMeshEstimator::estimate -- the face box is degenerate\n");
        return false;
    }
    if (long_side > s_largest_box * picture_side) {
        VWarn("FaceMeshEstimator::estimate -- the face box is %g times the picture's size\n", long_side / picture_side);
        return false;
    }
    if (!load_locked())
        return false;
    Crop crop;
    crop.centre = cv::Point2d(box.centre_x, box.centre_y);
    crop.side = s_crop_scale * long_side;
    crop.roll = box.roll;
    std::vector<cv::Point3f> points;
    double score = 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        CropResult result;
        if (!run_crop(crop.cut(source), &result, pass == 0 || last_lips))
            return false;
        const cv::Mat crop_points = s_assemble(result);
        if (crop_points.empty())
            return false;
        points.resize(FaceMesh::no_points);
        const double scale = crop.inq_scale();
        for (int i = 0; i < FaceMesh::no_points; ++i) {
            const cv::Point2d p = crop.to_picture(crop_points.at<float>(i, 0), crop_points.at<float>(i, 1));
            points[i] = cv::Point3f(float(p.x), float(p.y), float(crop_points.at<float>(i, 2) * scale));
        }
        score = result.face_score;
        if (pass == 1)
            break;
        // The next crop: the box of these points in the frame of their roll.
        const double roll = roll_of(points);
        const TurnedBox next = turned_box(points, roll);
        const double side = s_crop_scale * std::max(next.width, next.height);
        if (!(side > 1.0) || !std::isfinite(side)) {
            VWarn("FaceMeshEstimator::estimate -- the first pass gave a degenerate landmark box\n");
            return false;
        }
        crop.centre = next.centre;
        crop.side = side;
        crop.roll = roll;
    }
    mesh.points = std::move(points);
    mesh.face_score = std::min(1.0, std::max(0.0, score));
    mesh.roll = roll_of(mesh.points);
    if (!mesh.inq_is_valid()) {
        VWarn("FaceMeshEstimator::estimate -- the networks gave points that are not finite\n");
        mesh.clear();
        return false;
    }
    return true;
}

}  // namespace HLXFaceLib
