// shf_labels: skin and hair labels of real photographs for the skin and hair
// finder's forests, from the face networks (run by hand; the output is
// committed under tools/shf_data/).
//
//   shf_labels <data folder> <picture list> <corrections> <out folder> [overlay folder] root=folder...
//
// The picture list holds lines "<name> <root> <path>": the name is the label
// file's stem, the path is taken inside the folder given as root=folder
// (dlib=/usr/share/doc/libdlib19.1/examples,
// mpl=/usr/share/matplotlib/mpl-data/sample_data,
// html=/usr/share/doc/opencv-doc/opencv4/html). Per picture the tool writes <out>/<name>.png, one byte per pixel:
// 0 unknown, 1 background, 2 skin, 3 hair; and appends one line per face to
// <out>/eyes.txt: "<name> <right eye x> <right eye y> <left eye x> <left eye y>"
// (the subject's right and left, picture pixels, the iris network's centres).
// With an overlay folder it also writes each picture with its labels tinted
// (skin green, hair red, background blue) for checking by eye.
//
// Rules per face (the face box detector at any roll, then the face mesh):
// - skin: inside the face outline, less the eye, brow and outer lip
//   contours, the whole eroded by 2 px (the outline's and the contours' own
//   edges are the least sure pixels);
// - hair: person matte >= 0.5 inside a head zone, in the face's own upright
//   frame: the outline's extent widened by 0.8 eye distances on both sides,
//   raised by 1.5 eye distances, and cut at the mouth line (below it beards,
//   collars and shoulders are too alike to tell apart by the matte), less
//   every face's outline grown by 2 px; of these, pixels near the face's own
//   skin colour (squared Mahalanobis distance in CIE Lab below 6, the
//   mean and covariance from its skin pixels) are skin, eroded by 2 px (the
//   forehead above the mesh's outline, which stops short of the hairline,
//   and the ears), those below 16 unknown, the rest hair as far as it
//   hangs together (8-connected, outside the face's grown outline) with
//   hair above the eye line: dark suits at the shoulders and dark
//   background the matte takes in lie beside the face below the eyes,
//   apart from the scalp, and are left unknown;
// - background too: person pixels below the chin (1.6 to 3 eye distances
//   below the mouth line, in the outline's own width) far from the face's
//   skin colour (30 or more): clothes, which are as dark as hair and would
//   otherwise never be seen as the rest; long hair falls beside them;
// - background: person matte < 0.5 with a 3 px margin from any person pixel;
// - the rest unknown. Skin is written last, so it wins over another face's
//   hair zone.
// A face whose eye midpoint lies inside the outline of a face taken before
// it (faces in order of falling eye distance) is a second find of a part of
// that face and is dropped.
// The corrections file then paints over what the rules get wrong: lines
// "<name> <label> x0 y0 x1 y1 x2 y2 ..." fill a polygon with the label
// (bald scalps become skin, hats and hands unknown), lines
// "<name> <label> from <label>" relabel every pixel of the second label in
// that picture (the hair zone of a shaven head is skin), and lines
// "<name> <label> from <label> x0 y0 x1 y1 x2 y2 ..." only those inside the
// polygon (a beard the rule below misses: its skin becomes hair, the lips
// inside it stay unknown); '#' starts a comment. The relabellings come
// first, the whole-picture ones before those in a polygon, then the facial
// hair rule, then the polygons are painted.
//
// Facial hair (after the relabellings, over skin only): in the lower face,
// pixels that show all the signs of hair against the skin above the nose
// become hair, those with some of them unknown (see beard_sign_count).
//
// On a loaded machine run it with OMP_NUM_THREADS=2 OMP_WAIT_POLICY=passive:
// the networks' spinning OpenMP teams otherwise take minutes a picture.
//
// A picture that does not load, or a corrections line that does not parse,
// stops the tool with a message before anything is written.
#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXFaceLib/Networks/PersonMaskEstimator.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using HLXFaceLib::FaceMesh;

namespace {

enum Label : unsigned char { unknown = 0, background = 1, skin = 2, hair = 3 };

constexpr double side_margin = 0.8;  // eye distances beside the outline
constexpr double top_margin = 1.5;   // eye distances above the outline
constexpr int skin_erosion = 2;
constexpr int outline_growth = 2;
constexpr int background_margin = 3;
// Squared Mahalanobis distances to a face's own skin colour (CIE Lab): a
// head-zone pixel nearer than skin_like is skin (the forehead above the
// mesh's outline, ears), one nearer than hair_like is left unknown.
constexpr double skin_like = 6.0;
constexpr double hair_like = 16.0;
// Below the chin, in the outline's width: clothes (eye distances below the
// mouth line).
constexpr double chest_top = 1.6;
constexpr double chest_bottom = 3.0;
constexpr double clothes_like = 30.0;  // far from the skin colour (shaded necks and chests are nearer)
// Facial hair, in the lower face: below the nose (beard_top eye distances
// under its lowest point), inside the outline less the outer lips grown by
// lip_margin px. Each pixel is compared with the skin above the nose, after
// a blur of beard_blur eye distances within the lower face (stubble is dots
// of hair on skin; the blur stays inside so the jaw's edge takes nothing
// of the background): darker by beard_darker standard deviations of its
// lightness, at a squared distance of hair_like or more from its colour,
// and of beard_texture times its median local spread of lightness (the
// standard deviation over a window of texture_window eye distances) or
// more. Shaded jaws and smile folds show one or two of these signs, hair
// all three: a skin pixel with all three becomes hair, one darker by half
// the amount with two of them unknown.
constexpr double beard_top = 0.05;
constexpr int lip_margin = 2;
constexpr double beard_blur = 0.055;
constexpr double beard_darker = 1.0;
constexpr double beard_texture = 1.5;
constexpr double texture_window = 0.066;

struct Correction
{
    int label = 0;
    int from = -1;  // the label replaced everywhere, or -1 for a polygon
    std::vector<cv::Point> polygon;
};

std::vector<cv::Point> contour(const FaceMesh& mesh, const std::vector<int>& indices)
{
    std::vector<cv::Point> out;
    for (int i : indices) {
        const cv::Point3f& p = mesh.points[static_cast<size_t>(i)];
        out.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    return out;
}

cv::Mat disk(int radius) { return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1)); }

// A colour in CIE Lab as a mean and the inverse of its covariance.
struct ColourModel
{
    cv::Vec3d mean;
    cv::Matx33d inverse;
    double lightness_sd = 0.0;
    bool fitted = false;

    // The squared Mahalanobis distance of every pixel of lab (CV_32FC3).
    cv::Mat distance(const cv::Mat& lab) const
    {
        cv::Mat out(lab.size(), CV_64FC1);
        for (int r = 0; r < lab.rows; ++r)
            for (int c = 0; c < lab.cols; ++c) {
                const cv::Vec3f p = lab.at<cv::Vec3f>(r, c);
                const cv::Matx31d d(p[0] - mean[0], p[1] - mean[1], p[2] - mean[2]);
                out.at<double>(r, c) = (d.t() * inverse * d)(0);
            }
        return out;
    }
};

// The colour of the pixels of mask in lab (CV_32FC3), its mean and
// covariance taken twice: over the whole mask, then over its pixels within
// the 99 % ellipsoid of the first (shadows, stubble and glasses' rims widen
// the first). Not fitted when the mask has too few pixels or a flat colour.
ColourModel fit_colour(const cv::Mat& lab, const cv::Mat& mask)
{
    ColourModel model;
    cv::Mat inside = mask.clone();
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<cv::Vec3f> samples;
        for (int r = 0; r < lab.rows; ++r)
            for (int c = 0; c < lab.cols; ++c)
                if (inside.at<unsigned char>(r, c))
                    samples.push_back(lab.at<cv::Vec3f>(r, c));
        if (samples.size() < 50)
            return ColourModel();
        cv::Mat rows = cv::Mat(samples, false).reshape(1, int(samples.size())), covariance, mean;
        cv::calcCovarMatrix(rows, covariance, mean, cv::COVAR_NORMAL | cv::COVAR_ROWS | cv::COVAR_SCALE, CV_64F);
        cv::Mat inverse;
        if (cv::invert(covariance, inverse, cv::DECOMP_SVD) <= 0 || cv::determinant(covariance) < 1e-9)
            return ColourModel();
        model.mean = cv::Vec3d(mean.at<double>(0), mean.at<double>(1), mean.at<double>(2));
        model.inverse = cv::Matx33d(inverse);
        model.lightness_sd = std::sqrt(covariance.at<double>(0, 0));
        model.fitted = true;
        if (pass == 0)
            inside = mask & (model.distance(lab) < 11.34);
    }
    return model;
}

// The squared Mahalanobis distance of every pixel of lab to the colour of
// the pixels of mask (fit_colour); empty when that colour is not fitted.
cv::Mat skin_distance(const cv::Mat& lab, const cv::Mat& mask)
{
    const ColourModel model = fit_colour(lab, mask);
    return model.fitted ? model.distance(lab) : cv::Mat();
}

// Per pixel of lower, the signs of facial hair it shows against the skin
// of upper (skin, that skin's colour): 3 when it shows all three, 2 when it
// shows two and is darker by at least half of beard_darker, else 0; d is
// the eye distance.
cv::Mat beard_sign_count(const cv::Mat& lab, const cv::Mat& lower, const cv::Mat& upper, const ColourModel& skin,
                         double d)
{
    cv::Mat lightness;
    cv::extractChannel(lab, lightness, 0);
    const int window = std::max(3, static_cast<int>(texture_window * d) | 1);
    cv::Mat mean, square, spread;
    cv::blur(lightness, mean, cv::Size(window, window));
    cv::blur(lightness.mul(lightness), square, cv::Size(window, window));
    cv::sqrt(cv::max(square - mean.mul(mean), 0.0), spread);
    std::vector<float> upper_spread;
    for (int r = 0; r < spread.rows; ++r)
        for (int c = 0; c < spread.cols; ++c)
            if (upper.at<unsigned char>(r, c))
                upper_spread.push_back(spread.at<float>(r, c));
    cv::Mat count = cv::Mat::zeros(lab.size(), CV_8UC1);
    if (upper_spread.empty())
        return count;
    std::nth_element(upper_spread.begin(), upper_spread.begin() + upper_spread.size() / 2, upper_spread.end());
    const double typical_spread = std::max(1e-3f, upper_spread[upper_spread.size() / 2]);

    // Blurs within lower only: the blurred products over the blurred mask.
    const double sigma = std::max(0.5, beard_blur * d);
    cv::Mat weight;
    lower.convertTo(weight, CV_32F, 1.0 / 255.0);
    cv::Mat weight_blurred;
    cv::GaussianBlur(weight, weight_blurred, cv::Size(), sigma, sigma);
    weight_blurred = cv::max(weight_blurred, 1e-6);
    const auto blur_inside = [&](const cv::Mat& values) {
        cv::Mat out;
        cv::GaussianBlur(values.mul(weight), out, cv::Size(), sigma, sigma);
        return cv::Mat(out / weight_blurred);
    };
    std::vector<cv::Mat> channels;
    cv::split(lab, channels);
    for (cv::Mat& channel : channels)
        channel = blur_inside(channel);
    cv::Mat blurred;
    cv::merge(channels, blurred);
    const cv::Mat far = skin.distance(blurred) >= hair_like;
    const cv::Mat textured = blur_inside(spread) >= beard_texture * typical_spread;
    const cv::Mat darker = channels[0] <= skin.mean[0] - beard_darker * skin.lightness_sd;
    const cv::Mat less_dark = channels[0] <= skin.mean[0] - 0.5 * beard_darker * skin.lightness_sd;
    const cv::Mat signs = darker / 255 + far / 255 + textured / 255;
    count.setTo(2, lower & less_dark & (signs >= 2));
    count.setTo(3, lower & (signs == 3));
    return count;
}

enum class Zone { head, chest, below_nose };

// The parts of a face's hair candidates (8-connected) that reach above its
// eye line, in the face's upright frame. Dark clothes at the shoulders and
// dark background the person matte takes in lie beside the face below the
// eyes, apart from the scalp; hair, sideburns and long hair hang from it.
cv::Mat joined_to_scalp(const cv::Mat& candidates, const FaceMesh& mesh, const cv::Point2d& right_eye,
                        const cv::Point2d& left_eye)
{
    cv::Mat parts;
    const int n = cv::connectedComponents(candidates, parts, 8, CV_32S);
    const cv::Point2d mid = 0.5 * (right_eye + left_eye);
    const cv::Point2d v(-std::sin(mesh.roll), std::cos(mesh.roll));  // down the face
    std::vector<unsigned char> keep(static_cast<size_t>(std::max(n, 1)), 0);
    for (int y = 0; y < parts.rows; ++y)
        for (int x = 0; x < parts.cols; ++x) {
            const int k = parts.at<int>(y, x);
            if (k > 0 && cv::Point2d(x - mid.x, y - mid.y).dot(v) < 0.0)
                keep[static_cast<size_t>(k)] = 1;
        }
    cv::Mat out = cv::Mat::zeros(candidates.size(), CV_8UC1);
    for (int y = 0; y < parts.rows; ++y)
        for (int x = 0; x < parts.cols; ++x)
            if (keep[static_cast<size_t>(parts.at<int>(y, x))])
                out.at<unsigned char>(y, x) = 255;
    return out;
}

// A zone of one face as a filled polygon of the picture, in the face's
// upright frame: head, the outline's extent widened and raised by the
// margins down to the mouth line; chest, the outline's own width from
// chest_top to chest_bottom eye distances below the mouth line;
// below_nose, the outline's width from beard_top eye distances below the
// nose's lowest point down past the chin (cut by the caller to the outline).
std::vector<cv::Point> face_zone(const FaceMesh& mesh, const cv::Point2d& right_eye, const cv::Point2d& left_eye,
                                 Zone which)
{
    const cv::Point2d mid = 0.5 * (right_eye + left_eye);
    const double d = std::hypot(left_eye.x - right_eye.x, left_eye.y - right_eye.y);
    const cv::Point2d u(std::cos(mesh.roll), std::sin(mesh.roll));
    const cv::Point2d v(-u.y, u.x);
    double u0 = 1e300, u1 = -1e300, v0 = 1e300;
    for (int i : FaceMesh::s_face_oval()) {
        const cv::Point3f& p = mesh.points[static_cast<size_t>(i)];
        const cv::Point2d q(p.x - mid.x, p.y - mid.y);
        u0 = std::min(u0, q.dot(u));
        u1 = std::max(u1, q.dot(u));
        v0 = std::min(v0, q.dot(v));
    }
    double mouth = 0.0;
    const std::vector<int>& lips = FaceMesh::s_lips_outer();
    for (int i : lips) {
        const cv::Point3f& p = mesh.points[static_cast<size_t>(i)];
        mouth += cv::Point2d(p.x - mid.x, p.y - mid.y).dot(v);
    }
    mouth /= static_cast<double>(lips.size());
    double v1 = mouth;
    if (which == Zone::chest) {
        v0 = mouth + chest_top * d;
        v1 = mouth + chest_bottom * d;
    } else if (which == Zone::below_nose) {
        v0 = -1e300;
        for (int i : FaceMesh::s_nose()) {
            const cv::Point3f& p = mesh.points[static_cast<size_t>(i)];
            v0 = std::max(v0, cv::Point2d(p.x - mid.x, p.y - mid.y).dot(v));
        }
        v0 += beard_top * d;
        v1 = mouth + chest_bottom * d;
    } else {
        u0 -= side_margin * d;
        u1 += side_margin * d;
        v0 -= top_margin * d;
    }
    std::vector<cv::Point> zone;
    for (const cv::Point2d& c : {cv::Point2d(u0, v0), cv::Point2d(u1, v0), cv::Point2d(u1, v1), cv::Point2d(u0, v1)}) {
        const cv::Point2d p = mid + c.x * u + c.y * v;
        zone.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    return zone;
}

// The x y pairs left in words; false when something else is left (a word,
// or an x without its y).
bool read_polygon(std::istringstream& words, std::vector<cv::Point>* polygon)
{
    int x = 0, y = 0;
    while (words >> x) {
        if (!(words >> y))
            return false;
        polygon->emplace_back(x, y);
    }
    return words.eof();
}

bool read_corrections(const std::string& path, std::multimap<std::string, Correction>* out)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "shf_labels: cannot read the corrections %s\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string name;
        if (!(words >> name))
            continue;
        Correction c;
        if (!(words >> c.label) || c.label < 0 || c.label > 3) {
            std::fprintf(stderr, "shf_labels: corrections line %d: bad label\n", number);
            return false;
        }
        std::string from;
        if (words >> from && from == "from") {
            if (!(words >> c.from) || c.from < 0 || c.from > 3) {
                std::fprintf(stderr, "shf_labels: corrections line %d: bad label after from\n", number);
                return false;
            }
            if (!read_polygon(words, &c.polygon) || c.polygon.size() == 1 || c.polygon.size() == 2) {
                std::fprintf(stderr, "shf_labels: corrections line %d: a polygon needs three or more x y pairs\n", number);
                return false;
            }
            out->emplace(name, c);
            continue;
        }
        words.clear();
        words.str(line);
        words >> name >> c.label;
        if (!read_polygon(words, &c.polygon) || c.polygon.size() < 3) {
            std::fprintf(stderr, "shf_labels: corrections line %d: a polygon needs three or more x y pairs\n", number);
            return false;
        }
        out->emplace(name, c);
    }
    return true;
}

void write_overlay(const std::string& path, const cv::Mat& bgr, const cv::Mat& labels)
{
    cv::Mat out = bgr.clone();
    const cv::Vec3b tint[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.cols; ++c) {
            const unsigned char l = labels.at<unsigned char>(r, c);
            if (l == unknown)
                continue;
            cv::Vec3b& p = out.at<cv::Vec3b>(r, c);
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<unsigned char>((p[k] + tint[l][k]) / 2);
        }
    cv::imwrite(path, out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: shf_labels <data folder> <picture list> <corrections> <out folder> [overlay folder]\n");
        return 2;
    }
    const VString data_folder(argv[1]);
    const std::string out_folder = argv[4];
    std::string overlay_folder;
    std::map<std::string, std::string> roots;
    for (int i = 5; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos)
            overlay_folder = arg;
        else
            roots[arg.substr(0, eq)] = arg.substr(eq + 1);
    }

    std::vector<std::pair<std::string, std::string>> pictures;
    {
        std::ifstream in(argv[2]);
        std::string line, name, root, path;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words(line);
            if (!(words >> name >> root >> path)) {
                std::fprintf(stderr, "shf_labels: bad picture line: %s\n", line.c_str());
                return 1;
            }
            if (roots.count(root) == 0) {
                std::fprintf(stderr, "shf_labels: no folder given for %s=\n", root.c_str());
                return 1;
            }
            pictures.emplace_back(name, roots[root] + "/" + path);
        }
        if (pictures.empty()) {
            std::fprintf(stderr, "shf_labels: no pictures in %s\n", argv[2]);
            return 1;
        }
    }
    std::multimap<std::string, Correction> corrections;
    if (!read_corrections(argv[3], &corrections))
        return 1;

    HLXFaceLib::FaceBoxDetector boxes(data_folder);
    HLXFaceLib::FaceMeshEstimator meshes(data_folder);
    HLXFaceLib::IrisEstimator irises(data_folder);
    HLXFaceLib::PersonMaskEstimator mattes(data_folder);
    boxes.set_any_roll(true);
    if (!boxes.load() || !meshes.load() || !irises.inq_installed() || !mattes.inq_installed()) {
        std::fprintf(stderr, "shf_labels: the face networks are not installed in %s\n", argv[1]);
        return 1;
    }

    std::vector<cv::Mat> label_maps;
    std::string eyes_text;
    for (const auto& [name, path] : pictures) {
        const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        if (bgr.empty()) {
            std::fprintf(stderr, "shf_labels: cannot read %s\n", path.c_str());
            return 1;
        }
        const VImage picture(bgr, true);
        const cv::Mat matte = mattes.estimate(picture);
        if (matte.size() != bgr.size()) {
            std::fprintf(stderr, "shf_labels: no person matte for %s\n", path.c_str());
            return 1;
        }
        const cv::Mat person = matte >= 0.5f;
        cv::Mat labels(bgr.size(), CV_8UC1, cv::Scalar(unknown));
        cv::Mat near_person;
        cv::dilate(person, near_person, disk(background_margin));
        labels.setTo(background, near_person == 0);

        cv::Mat skin_mask = cv::Mat::zeros(bgr.size(), CV_8UC1);
        cv::Mat hair_mask = cv::Mat::zeros(bgr.size(), CV_8UC1);
        cv::Mat grown_outlines = cv::Mat::zeros(bgr.size(), CV_8UC1);
        cv::Mat extra_skin = cv::Mat::zeros(bgr.size(), CV_8UC1), unsure = extra_skin.clone(), clothes = unsure.clone();
        cv::Mat beard = unsure.clone(), beard_unsure = unsure.clone();
        cv::Mat lab;
        bgr.convertTo(lab, CV_32FC3, 1.0 / 255.0);
        cv::cvtColor(lab, lab, cv::COLOR_BGR2Lab);
        struct Found
        {
            FaceMesh mesh;
            cv::Point2d right_eye, left_eye;
            double distance = 0.0;
        };
        std::vector<Found> found;
        for (const HLXFaceLib::FaceBox& box : boxes.detect(picture)) {
            Found f;
            if (!meshes.estimate(picture, box, f.mesh) || !f.mesh.inq_is_valid())
                continue;
            const auto right = irises.estimate(picture, f.mesh, FaceMesh::right_side);
            const auto left = irises.estimate(picture, f.mesh, FaceMesh::left_side);
            if (right.inq_is_empty() || left.inq_is_empty())
                continue;
            f.right_eye = cv::Point2d(right.centre.x, right.centre.y);
            f.left_eye = cv::Point2d(left.centre.x, left.centre.y);
            f.distance = cv::norm(f.left_eye - f.right_eye);
            found.push_back(f);
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const Found& a, const Found& b) { return a.distance > b.distance; });
        std::vector<std::vector<cv::Point>> outlines;
        int faces = 0;
        for (const Found& f : found) {
            const FaceMesh& mesh = f.mesh;
            const cv::Point2d &right_eye = f.right_eye, &left_eye = f.left_eye;
            const cv::Point2f mid(float(0.5 * (right_eye.x + left_eye.x)), float(0.5 * (right_eye.y + left_eye.y)));
            bool again = false;
            for (const std::vector<cv::Point>& o : outlines)
                again = again || cv::pointPolygonTest(o, mid, false) >= 0;
            if (again)
                continue;
            outlines.push_back(contour(mesh, FaceMesh::s_face_oval()));

            cv::Mat face = cv::Mat::zeros(bgr.size(), CV_8UC1);
            cv::fillPoly(face, std::vector<std::vector<cv::Point>>{contour(mesh, FaceMesh::s_face_oval())}, 255);
            cv::Mat grown;
            cv::dilate(face, grown, disk(outline_growth));
            grown_outlines |= grown;
            for (FaceMesh::Side side : {FaceMesh::right_side, FaceMesh::left_side}) {
                cv::fillPoly(face, std::vector<std::vector<cv::Point>>{contour(mesh, FaceMesh::s_eye_contour(side))}, 0);
                cv::fillPoly(face, std::vector<std::vector<cv::Point>>{contour(mesh, FaceMesh::s_brow(side))}, 0);
            }
            cv::fillPoly(face, std::vector<std::vector<cv::Point>>{contour(mesh, FaceMesh::s_lips_outer())}, 0);
            cv::erode(face, face, disk(skin_erosion));
            skin_mask |= face;

            cv::Mat zone = cv::Mat::zeros(bgr.size(), CV_8UC1);
            cv::fillPoly(zone, std::vector<std::vector<cv::Point>>{face_zone(mesh, right_eye, left_eye, Zone::head)}, 255);
            zone &= person;
            // The mesh's outline stops short of the hairline and leaves the
            // ears out: head-zone pixels of the face's own skin colour are
            // skin, those near it unknown, only the rest hair.
            const cv::Mat distance = skin_distance(lab, face);
            if (!distance.empty()) {
                extra_skin |= zone & (distance < skin_like);
                unsure |= zone & (distance < hair_like);
                zone &= distance >= hair_like;
                zone = joined_to_scalp(zone & ~grown, mesh, right_eye, left_eye);
                cv::Mat chest = cv::Mat::zeros(bgr.size(), CV_8UC1);
                cv::fillPoly(chest, std::vector<std::vector<cv::Point>>{face_zone(mesh, right_eye, left_eye, Zone::chest)}, 255);
                clothes |= chest & person & (distance >= clothes_like);
            }
            hair_mask |= zone;

            // Beards and moustaches.
            cv::Mat lower = cv::Mat::zeros(bgr.size(), CV_8UC1);
            cv::fillPoly(lower, std::vector<std::vector<cv::Point>>{face_zone(mesh, right_eye, left_eye, Zone::below_nose)}, 255);
            const cv::Mat upper = face & ~lower;
            const ColourModel upper_skin = fit_colour(lab, upper);
            if (upper_skin.fitted) {
                cv::Mat outline = cv::Mat::zeros(bgr.size(), CV_8UC1), lips = outline.clone();
                cv::fillPoly(outline, std::vector<std::vector<cv::Point>>{contour(mesh, FaceMesh::s_face_oval())}, 255);
                cv::fillPoly(lips, std::vector<std::vector<cv::Point>>{contour(mesh, FaceMesh::s_lips_outer())}, 255);
                cv::dilate(lips, lips, disk(lip_margin));
                cv::erode(outline, outline, disk(skin_erosion));
                lower &= outline & ~lips;
                const cv::Mat beard_signs = beard_sign_count(lab, lower, upper, upper_skin, f.distance);
                beard |= beard_signs == 3;
                beard_unsure |= beard_signs == 2;
            }

            char line[256];
            std::snprintf(line, sizeof line, "%s %.2f %.2f %.2f %.2f\n", name.c_str(), right_eye.x, right_eye.y, left_eye.x,
                          left_eye.y);
            eyes_text += line;
            ++faces;
        }
        clothes.setTo(0, grown_outlines);
        labels.setTo(background, clothes);
        hair_mask.setTo(0, grown_outlines);
        hair_mask.setTo(0, unsure);
        labels.setTo(unknown, unsure);
        labels.setTo(hair, hair_mask);
        extra_skin.setTo(0, grown_outlines);
        cv::erode(extra_skin, extra_skin, disk(skin_erosion));
        labels.setTo(skin, extra_skin);
        labels.setTo(skin, skin_mask);
        const auto range = corrections.equal_range(name);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.from >= 0 && it->second.polygon.empty())
                labels.setTo(it->second.label, labels == it->second.from);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.from >= 0 && !it->second.polygon.empty()) {
                cv::Mat inside = cv::Mat::zeros(labels.size(), CV_8UC1);
                cv::fillPoly(inside, std::vector<std::vector<cv::Point>>{it->second.polygon}, 255);
                labels.setTo(it->second.label, inside & (labels == it->second.from));
            }
        // After the relabellings (a shaven head's hair zone made skin keeps
        // its beard), before the polygons; only over skin, so a beard
        // marked by eye keeps its hair.
        const cv::Mat skin_now = labels == skin;
        labels.setTo(unknown, beard_unsure & skin_now);
        labels.setTo(hair, beard & skin_now);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.from < 0)
                cv::fillPoly(labels, std::vector<std::vector<cv::Point>>{it->second.polygon}, it->second.label);
        std::fprintf(stderr, "shf_labels: %s: %d faces\n", name.c_str(), faces);
        label_maps.push_back(labels);
        if (!overlay_folder.empty())
            write_overlay(overlay_folder + "/" + name + ".jpg", bgr, labels);
    }

    for (size_t i = 0; i < pictures.size(); ++i)
        if (!cv::imwrite(out_folder + "/" + pictures[i].first + ".png", label_maps[i])) {
            std::fprintf(stderr, "shf_labels: cannot write into %s\n", out_folder.c_str());
            return 1;
        }
    std::ofstream eyes(out_folder + "/eyes.txt");
    eyes << eyes_text;
    return eyes ? 0 : 1;
}
