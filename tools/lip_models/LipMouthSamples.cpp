/*
 * Reads the mouth list and turns each listed picture into up to s_copies measured samples. For
 * each copy, add warps the picture, moves the face box and roll to match, and hands them to
 * add_copy, which runs the mesh, the canonical transform, the colour sampling and dlib in that
 * order. The mesh must succeed for a sample to exist, while dlib's start is optional. The copies
 * of a mouth depend on copy 0 coming first, because its label is passed to the later ones. The row
 * helpers at the top turn polylines into the per-column rows that bound the colour sampling.
 */
#include "tools/lip_models/LipMouthSamples.h"

#include "HLXFaceLib/Landmarks/VDlibFaceLandmarks.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceMeshPoints.h"
#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

using namespace HLXVisionLib;
using HLXFaceLib::FaceMesh;
using HLXFaceLib::VLipFinderFeatureFunctions;

namespace LipModels {

// Both detectors load from the same data folder, once per LipMouthSamples, and are reused for
// every copy.
struct LipMouthSamples::Parts {
    explicit Parts(const VString& data) : mesh(data), dlib(data) {}
    HLXFaceLib::FaceMeshEstimator mesh;
    VDlibFaceLandmarks dlib;
};

LipMouthSamples::LipMouthSamples(const VString& data_folder) : parts(std::make_unique<Parts>(data_folder)) {}

// Defined here because unique_ptr needs the complete Parts to delete it, and the header only
// declares that type.
LipMouthSamples::~LipMouthSamples() = default;

// The list is emptied first, but a bad line further down leaves the entries before it in place, so
// callers have to go by the return value.
bool LipMouthSamples::s_read_list(const std::string& path, std::vector<ListedMouth>* mouths)
{
    mouths->clear();
    std::ifstream in(path);
    if (!in) {
        VWarn("LipMouthSamples::s_read_list -- cannot read the mouth list\n");
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Counting \r as blank lets empty lines of a file with Windows line ends be skipped as
        // well.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream fields(line);
        ListedMouth m;
        std::string seen;
        // Fields are split at white space, so a picture name cannot contain a space; text after
        // the seventh field is ignored.
        if (!(fields >> m.picture >> m.folder >> m.box.x >> m.box.y >> m.box.width >> m.box.height >> seen) ||
            !(m.box.width > 0 && m.box.height > 0) || (seen != "open" && seen != "closed") ||
            (m.folder != "skimage" && m.folder != "html" && m.folder != "dlib")) {
            VWarn("LipMouthSamples::s_read_list -- a line of the mouth list is not an entry\n");
            return false;
        }
        m.open_by_eye = seen == "open";
        mouths->push_back(m);
    }
    return true;
}

double LipMouthSamples::s_line_row(const VPoint2DVec& line, double x)
{
    std::vector<VPoint2D> p;
    for (unsigned int i = 0; i < line.inq_no_points(); ++i)
        p.push_back(line[i]);
    if (p.empty())
        return 0.0;
    // Only the two ends decide the direction. The search below takes the first segment whose right
    // end reaches x, so it relies on x rising along the line.
    if (p.front().x > p.back().x)
        std::reverse(p.begin(), p.end());
    if (x <= p.front().x)
        return p.front().y;
    for (size_t i = 0; i + 1 < p.size(); ++i)
        if (x <= p[i + 1].x) {
            const double dx = p[i + 1].x - p[i].x;
            // Between (10, 20) and (20, 30), x = 14 gives 20 + 0.4 * 10 = 24. A vertical step has
            // no slope to divide by and yields its first point's row.
            return dx > 1e-12 ? p[i].y + (x - p[i].x) / dx * (p[i + 1].y - p[i].y) : p[i].y;
        }
    return p.back().y;
}

int LipMouthSamples::s_row_at(const VPoint2DVec& line, double x, int height)
{
    const double y = s_line_row(line, x);
    // Checked before rounding, since lround has no defined result for NaN or infinity, and a
    // height of 0 would clamp to row -1.
    if (!std::isfinite(y) || height < 1)
        return 0;
    return std::min(height - 1, std::max(0, static_cast<int>(std::lround(y))));
}

std::array<std::vector<int>, 4> LipMouthSamples::s_outlines(const std::array<VPoint2DVec, 4>& lines, int width,
                                                             int height)
{
    std::array<std::vector<int>, 4> out;
    for (size_t k = 0; k < 4; ++k)
        for (int x = 0; x < width; ++x)
            out[k].push_back(s_row_at(lines[k], x, height));
    return out;
}

namespace {

// The mesh's dense lip lines in picture pixels: outer top and inner top
// from the subject's right corner to the left one, inner bottom and outer
// bottom from the left corner back.
std::array<VPoint2DVec, 4> dense_lines(const FaceMesh& mesh)
{
    // The modulo closes the ring: on a ring of 20 points, index 20 is point 0 again, so a bottom
    // line ends on the corner where the top line began.
    auto line = [&](const std::vector<int>& ring, size_t from, size_t to) {
        VPoint2DVec v;
        for (size_t i = from; i <= to; ++i)
            v.push_back(mesh.inq_point(ring[i % ring.size()]));
        return v;
    };
    const std::vector<int>& outer = FaceMesh::s_lips_outer();
    const std::vector<int>& inner = FaceMesh::s_lips_inner();
    return {line(outer, 0, 10), line(inner, 0, 10), line(inner, 10, 20), line(outer, 10, 20)};
}

// The mean inner gap (pairs 66-71, 67-70, 68-69) over the corner distance.
double gap_ratio(const VPoint2DVec& p)
{
    // With corners 50 apart and gaps of 2, 3 and 1, the mean is 2 and the ratio 0.04. A zero or
    // NaN width gives 0, which reads as closed.
    const double width = p[65].inq_dist(p[59]);
    if (!(width > 0))
        return 0.0;
    const double gap = (p[71].inq_dist(p[66]) + p[70].inq_dist(p[67]) + p[69].inq_dist(p[68])) / 3;
    return gap / width;
}

// dlib's 68 points as the internal mouth points 59-76 over base.
VPoint2DVec with_dlib_mouth(VPoint2DVec base, const std::vector<VPoint2D>& ibug)
{
    // Works on its own copy of base; points for which the two index maps give no pair within range
    // keep the mesh's position.
    for (int e = 0; e < 49; ++e) {
        const int k = VFaceFeatures::ibug_to_internal_index(e);
        const int i = VFaceFeatures::ky_to_stasm_feature_index(e);
        if (k >= 0 && k < static_cast<int>(ibug.size()) && i >= 59 && i <= 76)
            base[static_cast<unsigned int>(i)] = ibug[static_cast<size_t>(k)];
    }
    return base;
}

// Lab pixels of the canonical image, every second pixel of rows lo[x] ..
// hi[x] (inclusive) for columns first .. last.
void collect(const cv::Mat& lab, const std::vector<int>& lo, const std::vector<int>& hi, int first, int last,
             std::vector<cv::Vec3d>* out)
{
    // Rows are clamped to the image but columns are not, so first and last must lie inside both
    // row vectors and the image. Where lo exceeds hi, as between touching lips, the column adds
    // nothing.
    for (int x = first; x <= last; x += 2)
        for (int y = std::max(0, lo[x]); y <= std::min(lab.rows - 1, hi[x]); y += 2) {
            const cv::Vec3b v = lab.at<cv::Vec3b>(y, x);
            out->push_back(cv::Vec3d(v[0], v[1], v[2]));
        }
}

}  // namespace

// A negative label lets the gap ratio decide between open and closed; 0 or 1 imposes the answer.
// The result is built in a local sample and assigned at the end, so *sample is untouched when this
// returns false.
bool LipMouthSamples::add_copy(const cv::Mat& bgr, const cv::Rect2d& box, double roll, const std::string& name,
                               int label, MouthSample* sample)
{
    HLXFaceLib::FaceBox face;
    face.centre_x = box.x + box.width / 2;
    face.centre_y = box.y + box.height / 2;
    face.width = box.width;
    face.height = box.height;
    face.roll = roll;
    const VImage image(bgr, true);
    FaceMesh mesh;
    if (!parts->mesh.estimate(image, face, mesh) || !mesh.inq_is_valid() || mesh.face_score < 0.5) {
        std::fprintf(stderr, "lip_models: the face mesh finds no face in %s\n", name.c_str());
        return false;
    }
    const VPoint2DVec P = VFaceMeshPoints::inq_internal_points(mesh);
    MouthSample s;
    s.name = name;
    s.gap_ratio = gap_ratio(P);
    s.open = label < 0 ? s.gap_ratio >= s_closed_gap : label == 1;
    // A maps picture pixels to the canonical frame and s.truth receives the mapped points; an
    // empty s.truth is taken as failure.
    const VTransform2DAff A =
        VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(P, &s.truth, s_width, s_height);
    if (s.truth.inq_no_points() == 0)
        return false;
    s.canonical_image = A.apply_to_image(image, VRect(s_width, s_height));
    // The lines have to pass through A before s_outlines, which reads one row per canonical
    // column.
    std::array<VPoint2DVec, 4> lines = dense_lines(mesh);
    for (VPoint2DVec& l : lines)
        l = A.apply_to_point_vec(l);
    s.outlines = s_outlines(lines, s_width, s_height);
    s.lines = lines;
    s.image = image;
    s.image_points = P;

    cv::Mat lab;
    cv::cvtColor(s.canonical_image.to_cv_mat_uchar(true), lab, cv::COLOR_BGR2Lab);
    const std::vector<int>&ot = s.outlines[0], &it = s.outlines[1], &ib = s.outlines[2], &ob = s.outlines[3];
    auto shifted = [](const std::vector<int>& v, int d) {
        std::vector<int> o(v);
        for (int& y : o)
            y += d;
        return o;
    };
    // The one-row shifts keep the outline rows themselves out of the samples: with the outer top
    // at 30 and the inner top at 36, rows 31, 33 and 35 are taken. The interior starts at column
    // 15 instead of 8, further from the corners.
    if (s.open) {
        collect(lab, shifted(ot, 1), shifted(it, -1), 8, s_width - 9, &s.lip_lab);
        collect(lab, shifted(ib, 1), shifted(ob, -1), 8, s_width - 9, &s.lip_lab);
        collect(lab, shifted(it, 1), shifted(ib, -1), 15, s_width - 16, &s.interior_lab);
    } else {
        // A closed mouth has no interior samples. The upper lip stops two rows above the centre
        // line and the lower starts two below, so for a centre of 40 rows 39 to 41, where the lips
        // meet, are left out.
        std::vector<int> centre(ot.size());
        for (size_t x = 0; x < centre.size(); ++x)
            centre[x] = (it[x] + ib[x]) / 2;
        collect(lab, shifted(ot, 1), shifted(centre, -2), 8, s_width - 9, &s.lip_lab);
        collect(lab, shifted(centre, 2), shifted(ob, -1), 8, s_width - 9, &s.lip_lab);
    }
    // The skin bands lie 4 to 14 rows outside the outer lines. Near the border they shrink: an
    // outer top at row 10 leaves rows 0 to 6, and one above row 4 leaves none.
    collect(lab, shifted(ot, -14), shifted(ot, -4), 5, s_width - 6, &s.skin_lab);
    collect(lab, shifted(ob, 4), shifted(ob, 14), 5, s_width - 6, &s.skin_lab);

    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    // The first detection centred in the box with all 68 points is used, and the loop ends there
    // even if its canonical frame fails. Without a match the copy is still kept, with has_start
    // false.
    for (const VDlibFaceLandmarks::Face& f : parts->dlib.find(bgr)) {
        const cv::Point2d c(f.box.x + f.box.width / 2.0, f.box.y + f.box.height / 2.0);
        if (!box.contains(c) || f.points.size() != 68)
            continue;
        const VPoint2DVec start = with_dlib_mouth(P, f.points);
        // B belongs to dlib's mouth and generally differs from A, so the mesh points are mapped
        // through B too; only then can they be compared with s.start point by point.
        const VTransform2DAff B =
            VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(start, &s.start, s_width, s_height);
        if (s.start.inq_no_points() != 0) {
            s.has_start = true;
            s.truth_in_start = B.apply_to_point_vec(P);
            s.image_start = start;
        }
        break;
    }
    *sample = s;
    return true;
}

bool LipMouthSamples::add(const ListedMouth& mouth, int index, const std::string& picture_path, int seed)
{
    const cv::Mat original = cv::imread(picture_path, cv::IMREAD_COLOR);
    if (original.empty()) {
        std::fprintf(stderr, "lip_models: cannot read %s\n", picture_path.c_str());
        return false;
    }
    // One generator serves all copies, and its four draws are made before add_copy runs, so a copy
    // that fails does not change the variants after it.
    std::mt19937 rng(static_cast<unsigned int>(seed));
    std::uniform_real_distribution<double> angle(-8.0, 8.0), scale(0.9, 1.1), contrast(0.8, 1.2), coin(0.0, 1.0);
    int label = -1;
    for (int copy = 0; copy < s_copies; ++copy) {
        double degrees = 0.0, s = 1.0, c = 1.0;
        bool mirror = copy == 1;
        if (copy >= 2) {
            degrees = angle(rng);
            s = scale(rng);
            c = contrast(rng);
            mirror = coin(rng) < 0.5;
        }
        // Turning and scaling about the box centre leaves that centre in place, so the box below
        // only needs its size multiplied by s; the turn is carried by roll.
        const cv::Point2f centre(static_cast<float>(mouth.box.x + mouth.box.width / 2),
                                 static_cast<float>(mouth.box.y + mouth.box.height / 2));
        cv::Mat turned, bgr;
        cv::warpAffine(original, turned, cv::getRotationMatrix2D(centre, degrees, s), original.size(),
                       cv::INTER_LINEAR, cv::BORDER_REFLECT);
        // Contrast pivots on mid-grey 128: with c = 1.2 a value of 200 becomes 214, and results
        // beyond 0 to 255 saturate.
        turned.convertTo(bgr, -1, c, 128.0 * (1.0 - c));
        cv::Rect2d box(centre.x - mouth.box.width * s / 2, centre.y - mouth.box.height * s / 2, mouth.box.width * s,
                       mouth.box.height * s);
        // OpenCV turns anticlockwise on screen for a positive angle: the
        // face's roll is the opposite.
        double roll = -degrees * M_PI / 180.0;
        // Box and roll must follow the flip: in a picture 640 wide, a box at x = 100 of width 200
        // moves to 340, and a clockwise lean becomes anticlockwise.
        if (mirror) {
            cv::flip(bgr, bgr, 1);
            box.x = bgr.cols - box.x - box.width;
            roll = -roll;
        }
        MouthSample sample;
        const std::string name = mouth.picture + " copy " + std::to_string(copy);
        // Failure of the unaltered copy rejects the mouth before anything is stored; a failed
        // later copy is just dropped, so a mouth may have fewer than s_copies samples.
        if (!add_copy(bgr, box, roll, name, label, &sample)) {
            if (copy == 0)
                return false;
            continue;
        }
        sample.mouth = index;
        if (copy == 0) {
            // Compared before the overwrite below, while sample.open still holds the gap ratio's
            // verdict, as copy 0 is measured with label -1.
            if (sample.open != mouth.open_by_eye)
                std::printf("lip_models: %s: gap ratio %.4f says %s, corrected to %s as seen\n", mouth.picture.c_str(),
                            sample.gap_ratio, sample.open ? "open" : "closed", mouth.open_by_eye ? "open" : "closed");
            sample.open = mouth.open_by_eye;
            label = sample.open ? 1 : 0;
            std::printf("lip_models: %s (%.0f, %.0f): gap ratio %.4f, %s, dlib start %s\n", mouth.picture.c_str(),
                        mouth.box.x, mouth.box.y, sample.gap_ratio, sample.open ? "open" : "closed",
                        sample.has_start ? "found" : "not found");
        }
        // Growing the vector can move earlier samples, so pointers to them should be collected
        // only after the last add.
        samples.push_back(sample);
    }
    return true;
}

}  // namespace LipModels
