#include "HLXFaceLib/Networks/FaceBoxDetector.h"

#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXFaceLib/Networks/WholeFactorShrink.h"
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace HLXFaceLib {

using HLXVisionLib::VImage;
using HLXVisionLib::VOpenCVThreadBackend;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

const char* const k_logits_16 = "StatefulPartitionedCall/functional_1/conv2d_33/BiasAdd";
const char* const k_logits_8 = "StatefulPartitionedCall/functional_1/conv2d_34/BiasAdd";
const char* const k_boxes_16 = "StatefulPartitionedCall/functional_1/conv2d_35/BiasAdd";
const char* const k_boxes_8 = "StatefulPartitionedCall/functional_1/conv2d_36/BiasAdd";

constexpr int k_values_per_anchor = 16;

// The two anchor grids: cells a side and anchors a cell.
struct Grid
{
    int cells;
    int per_cell;
};
constexpr Grid k_grids[2] = {{16, 2}, {8, 6}};

bool has_dims(const cv::Mat& m, int rows, int cols, int channels)
{
    return m.type() == CV_32F && m.dims == 4 && m.size[0] == 1 && m.size[1] == rows && m.size[2] == cols &&
           m.size[3] == channels && m.isContinuous();
}

double logistic(double logit)
{
    return 1.0 / (1.0 + std::exp(-std::max(-100.0, std::min(100.0, logit))));
}

// Overlap of two boxes taken as axis-aligned in their own frame.
double aligned_overlap(const FaceBox& a, const FaceBox& b)
{
    const double ix = std::min(a.centre_x + a.width / 2, b.centre_x + b.width / 2) -
                      std::max(a.centre_x - a.width / 2, b.centre_x - b.width / 2);
    const double iy = std::min(a.centre_y + a.height / 2, b.centre_y + b.height / 2) -
                      std::max(a.centre_y - a.height / 2, b.centre_y - b.height / 2);
    if (ix <= 0.0 || iy <= 0.0)
        return 0.0;
    const double inter = ix * iy;
    const double uni = a.width * a.height + b.width * b.height - inter;
    return uni > 0.0 ? inter / uni : 0.0;
}

// A point of a square of side n turned by q quarter turns clockwise, back
// in the unturned square: one clockwise turn takes (x, y) to (n - y, x).
VPoint2D unturn(const VPoint2D& p, int q, double n)
{
    VPoint2D r = p;
    for (int k = 0; k < q; ++k)
        r = VPoint2D(r.y, n - r.x);
    return r;
}

double wrap_angle(double a)
{
    while (a > M_PI)
        a -= 2.0 * M_PI;
    while (a <= -M_PI)
        a += 2.0 * M_PI;
    return a;
}

// The face box graph with the outputs the decoding reads.
FaceNetworkGraph box_graph()
{
    return FaceNetworkGraph(FaceNetworkFiles::face_box_graph, {k_logits_16, k_logits_8, k_boxes_16, k_boxes_8});
}

// Whether the extra graphs or meshes that work side by side can be used:
// all of them are loaded the first time a team is there.
template <typename Extras, typename Load>
bool extras_ready(Extras& extras, bool& tried, bool& loaded, const Load& load)
{
    const bool team = cv::getNumThreads() > 1;
    if (!tried && team) {
        tried = true;
        loaded = true;
        for (auto& extra : extras)
            loaded = load(extra) && loaded;
    }
    return loaded && team;
}

}  // namespace

// How one network input came from the picture: the region (x0, y0) of the
// picture was scaled by (sx, sy) and placed at (ox, oy) of the square, which
// was then turned by quarter_turns clockwise.
struct FaceBoxDetector::View
{
    cv::Rect region;
    double sx = 1.0;
    double sy = 1.0;
    double ox = 0.0;
    double oy = 0.0;
    int quarter_turns = 0;

    VPoint2D to_picture(const VPoint2D& p) const
    {
        const VPoint2D q = unturn(p, quarter_turns, s_input_size);
        return VPoint2D(region.x + (q.x - ox) / sx, region.y + (q.y - oy) / sy);
    }
};

FaceBoxDetector::FaceBoxDetector(const VString& folder)
    : data_folder(folder),
      graph(box_graph()),
      turn_graphs{{box_graph(), box_graph(), box_graph()}},
      mesh(folder),
      side_meshes{{FaceMeshEstimator(folder), FaceMeshEstimator(folder), FaceMeshEstimator(folder)}}
{
    // Layers of tens of microseconds: a team's waking costs more than it
    // saves; the quarter turns' passes share the threads instead.
    graph.set_alone(true);
    for (FaceNetworkGraph& g : turn_graphs)
        g.set_alone(true);
}

FaceBoxDetector::~FaceBoxDetector() = default;

bool FaceBoxDetector::s_inq_installed(const VString& folder)
{
    return FaceNetworkGraph::s_inq_installed(folder, FaceNetworkFiles::face_box_graph);
}

void FaceBoxDetector::preload()
{
    std::lock_guard<std::mutex> guard(lock);
    graph.preload(data_folder);
    if (any_roll && cv::getNumThreads() > 1)
        for (FaceNetworkGraph& g : turn_graphs)
            g.preload(data_folder);
    if (!scorer) {
        mesh.preload();
        if (any_roll && cv::getNumThreads() > 1)
            for (FaceMeshEstimator& m : side_meshes)
                m.preload();
    }
}

bool FaceBoxDetector::load()
{
    std::lock_guard<std::mutex> guard(lock);
    return graph.load(data_folder);
}

void FaceBoxDetector::set_min_score(double score)
{
    if (!std::isfinite(score)) {
        VWarn("FaceBoxDetector::set_min_score -- the score is not a number\n");
        return;
    }
    min_score = std::max(0.0, std::min(1.0, score));
}

void FaceBoxDetector::set_face_scorer(FaceScorer face_scorer)
{
    std::lock_guard<std::mutex> guard(lock);
    scorer = std::move(face_scorer);
}

FaceBoxDetector::FaceScorer FaceBoxDetector::s_network_scorer()
{
    return [](const VImage&, const FaceBox& box, double*) { return box.score; };
}

bool FaceBoxDetector::mesh_ready()
{
    if (!mesh_tried) {
        mesh_tried = true;
        mesh_loaded = mesh.load();
    }
    return mesh_loaded;
}

bool FaceBoxDetector::meshes_side_by_side()
{
    return mesh_ready() && extras_ready(side_meshes, side_meshes_tried, side_meshes_loaded,
                                        [](FaceMeshEstimator& m) { return m.load(); });
}

double FaceBoxDetector::mesh_score(const VImage& picture, const FaceBox& box, double* roll,
                                   FaceMeshEstimator& estimator)
{
    if (!mesh_ready())
        return box.score;
    // The mesh reads a square of 1.5 times the box's long side about its
    // centre (turned, so up to 1.06 times from the centre) and then one
    // about its landmarks: a region of twice the long side each way holds
    // both. A large face's region is shrunk by the whole factor that leaves
    // the long side at least 256 pixels, twice the mesh's own crop, so
    // score and roll are those of the full picture while a large picture
    // is neither copied nor resampled whole for every candidate.
    const double long_side = std::max(box.width, box.height);
    const double reach = 2.0 * long_side;
    const int k = std::max(1, int(long_side / s_input_size));
    const int cols = int(picture.inq_no_cols()), rows = int(picture.inq_no_rows());
    cv::Rect region(cv::Point(std::max(0, int(std::floor(box.centre_x - reach))),
                              std::max(0, int(std::floor(box.centre_y - reach)))),
                    cv::Point(std::min(cols, int(std::ceil(box.centre_x + reach)) + 1),
                              std::min(rows, int(std::ceil(box.centre_y + reach)) + 1)));
    region.width = region.width / k * k;
    region.height = region.height / k * k;
    if (region.width < 1 || region.height < 1)
        return 0.0;
    // Only the score and the roll are needed, not the mesh's points.
    FaceMeshEstimator::Score face;
    bool estimated = false;
    if (k == 1 && double(region.area()) > 0.5 * double(cols) * rows) {
        estimated = estimator.estimate_score(picture, box, &face);
    } else {
        // The region shrunk as a picture of its own, only where the mesh's
        // crops read it.
        FaceBox moved = box;
        moved.centre_x = (box.centre_x - region.x) / k;
        moved.centre_y = (box.centre_y - region.y) / k;
        moved.width = box.width / k;
        moved.height = box.height / k;
        estimated = estimator.estimate_score_in_region(picture, region, k, moved, &face);
    }
    if (!estimated)
        return 0.0;
    *roll = face.roll;
    return face.face_score;
}

const std::vector<cv::Point2d>& FaceBoxDetector::s_anchors()
{
    static const std::vector<cv::Point2d> anchors = [] {
        std::vector<cv::Point2d> a;
        a.reserve(s_no_anchors);
        for (const Grid& g : k_grids) {
            const double cell = double(s_input_size) / g.cells;
            for (int y = 0; y < g.cells; ++y)
                for (int x = 0; x < g.cells; ++x)
                    for (int k = 0; k < g.per_cell; ++k)
                        a.emplace_back((x + 0.5) * cell, (y + 0.5) * cell);
        }
        return a;
    }();
    return anchors;
}

cv::Mat FaceBoxDetector::s_input_blob(const cv::Mat& rgb_square)
{
    if (rgb_square.type() != CV_8UC3 || rgb_square.rows != s_input_size || rgb_square.cols != s_input_size) {
        VWarn("FaceBoxDetector::s_input_blob -- the input is not a 256 x 256 RGB square\n");
        return cv::Mat();
    }
    const int dims[4] = {1, s_input_size, s_input_size, 3};
    cv::Mat blob(4, dims, CV_32F);
    cv::Mat plane(s_input_size, s_input_size, CV_32FC3, blob.ptr<float>());
    rgb_square.convertTo(plane, CV_32FC3, 1.0 / 127.5, -1.0);
    return blob;
}

bool FaceBoxDetector::run_network(const cv::Mat& input, std::vector<cv::Mat>* outputs)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!graph.load(data_folder))
        return false;
    return graph.run(input, outputs);
}

std::vector<FaceBox> FaceBoxDetector::s_decode(const std::vector<cv::Mat>& outputs, double min_score)
{
    std::vector<FaceBox> boxes;
    if (outputs.size() != 4 || !has_dims(outputs[0], 16, 16, 2) || !has_dims(outputs[1], 8, 8, 6) ||
        !has_dims(outputs[2], 16, 16, 2 * k_values_per_anchor) ||
        !has_dims(outputs[3], 8, 8, 6 * k_values_per_anchor)) {
        VWarn("FaceBoxDetector::s_decode -- the outputs are not the face-box network's\n");
        return boxes;
    }
    const std::vector<cv::Point2d>& anchors = s_anchors();
    int first = 0;
    for (int g = 0; g < 2; ++g) {
        const float* logits = outputs[g].ptr<float>();
        const float* values = outputs[2 + g].ptr<float>();
        const int n = k_grids[g].cells * k_grids[g].cells * k_grids[g].per_cell;
        for (int i = 0; i < n; ++i) {
            const double score = logistic(logits[i]);
            if (!(score >= min_score))
                continue;
            const float* v = values + static_cast<size_t>(i) * k_values_per_anchor;
            const cv::Point2d& a = anchors[first + i];
            FaceBox box;
            box.centre_x = a.x + v[0];
            box.centre_y = a.y + v[1];
            box.width = v[2];
            box.height = v[3];
            box.score = score;
            for (int k = 0; k < FaceBox::s_no_keypoints; ++k)
                box.keypoints[k] = VPoint2D(a.x + v[4 + 2 * k], a.y + v[5 + 2 * k]);
            boxes.push_back(box);
        }
        first += n;
    }
    return boxes;
}

std::vector<FaceBox> FaceBoxDetector::s_weighted_suppression(std::vector<FaceBox> boxes)
{
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const FaceBox& b) { return b.inq_is_empty(); }),
                boxes.end());
    std::stable_sort(boxes.begin(), boxes.end(), [](const FaceBox& a, const FaceBox& b) { return a.score > b.score; });
    std::vector<FaceBox> merged;
    std::vector<bool> taken(boxes.size(), false);
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (taken[i])
            continue;
        const FaceBox& best = boxes[i];
        double total = 0.0;
        FaceBox mean;
        for (size_t j = i; j < boxes.size(); ++j) {
            if (taken[j] || (j != i && aligned_overlap(best, boxes[j]) <= s_suppression_overlap))
                continue;
            taken[j] = true;
            const FaceBox& b = boxes[j];
            const double w = b.score;
            total += w;
            mean.centre_x += w * b.centre_x;
            mean.centre_y += w * b.centre_y;
            mean.width += w * b.width;
            mean.height += w * b.height;
            for (int k = 0; k < FaceBox::s_no_keypoints; ++k)
                mean.keypoints[k] = mean.keypoints[k] + b.keypoints[k] * w;
        }
        if (!(total > 0.0)) {
            merged.push_back(best);
            continue;
        }
        mean.centre_x /= total;
        mean.centre_y /= total;
        mean.width /= total;
        mean.height /= total;
        for (int k = 0; k < FaceBox::s_no_keypoints; ++k)
            mean.keypoints[k] = mean.keypoints[k] * (1.0 / total);
        mean.score = best.score;
        mean.roll = best.roll;
        merged.push_back(mean);
    }
    return merged;
}

std::vector<FaceBox> FaceBoxDetector::detect(const VImage& picture)
{
    std::lock_guard<std::mutex> guard(lock);
    return detect_locked(picture);
}

bool FaceBoxDetector::turns_side_by_side()
{
    return extras_ready(turn_graphs, turn_graphs_tried, turn_graphs_loaded,
                        [this](FaceNetworkGraph& g) { return g.load(data_folder); });
}

std::vector<FaceBox> FaceBoxDetector::detect_view(const cv::Mat& square, const View& view, FaceNetworkGraph& network)
{
    cv::Mat turned;
    switch (view.quarter_turns) {
    case 1: cv::rotate(square, turned, cv::ROTATE_90_CLOCKWISE); break;
    case 2: cv::rotate(square, turned, cv::ROTATE_180); break;
    case 3: cv::rotate(square, turned, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    default: turned = square; break;
    }
    std::vector<cv::Mat> outputs;
    if (!network.run(s_input_blob(turned), &outputs))
        return {};
    std::vector<FaceBox> faces = s_weighted_suppression(s_decode(outputs, min_score));
    const double scale = 0.5 * (view.sx + view.sy);
    for (FaceBox& f : faces) {
        const VPoint2D c = view.to_picture(VPoint2D(f.centre_x, f.centre_y));
        f.centre_x = c.x;
        f.centre_y = c.y;
        f.width /= scale;
        f.height /= scale;
        for (VPoint2D& k : f.keypoints)
            k = view.to_picture(k);
        f.roll = wrap_angle(f.inq_eye_roll());
    }
    return faces;
}

std::vector<FaceBox> FaceBoxDetector::detect_locked(const VImage& picture)
{
    if (picture.inq_no_rows() == 0 || picture.inq_no_cols() == 0 ||
        (picture.inq_no_layers() != 1 && picture.inq_no_layers() != 3)) {
        VWarn("FaceBoxDetector::detect -- the picture is empty or has neither one nor three layers\n");
        return {};
    }
    if (!graph.load(data_folder))
        return {};
    // The picture's planes as they are (no interleaved copy of the whole
    // picture): each region is scaled plane by plane into the square.
    const std::vector<cv::Mat> planes = picture.to_cv_mat_uchar_vec();
    const int cols = int(picture.inq_no_cols());
    const int rows = int(picture.inq_no_rows());

    // The regions: the whole picture, then the tiles.
    std::vector<cv::Rect> regions{cv::Rect(0, 0, cols, rows)};
    const int tile = std::min(cols, rows) / 2;
    if (tiles && tile >= 32) {
        const int stride = std::max(1, tile / 2);
        auto starts = [&](int extent) {
            std::vector<int> s;
            for (int p = 0; p + tile < extent; p += stride)
                s.push_back(p);
            s.push_back(extent - tile);
            return s;
        };
        for (int y : starts(rows))
            for (int x : starts(cols))
                regions.emplace_back(x, y, tile, tile);
    }

    // Each turn's faces of every region, with the turn that found them.
    std::vector<std::pair<FaceBox, int>> candidates;
    for (cv::Rect region : regions) {
        // A region more than twice the input's side is first shrunk by the
        // whole factor k, which OpenCV's area resampling does fast; it
        // gives up its last (at most k - 1) columns and rows for that.
        const int k = s_whole_factor(region.size());
        if (k >= 2) {
            region.width = region.width / k * k;
            region.height = region.height / k * k;
        }
        std::vector<cv::Mat> parts;
        for (size_t l = 0; l < planes.size() && l < 3; ++l) {
            cv::Mat part = planes[l](region);
            if (k >= 2)
                WholeFactorShrink::s_shrink(part, k, part);
            parts.push_back(part);
        }
        add_candidates(parts, region, &candidates);
    }
    return scored_faces(picture, candidates);
}

int FaceBoxDetector::s_whole_factor(const cv::Size& size)
{
    const int k = std::max(size.width, size.height) / s_input_size;
    return std::min(size.width, size.height) < k ? 1 : std::max(1, k);
}

std::vector<FaceBox> FaceBoxDetector::detect_shrunk(const std::vector<cv::Mat>& shrunk, int factor,
                                                    const cv::Size& full_size)
{
    std::lock_guard<std::mutex> guard(lock);
    const int k = s_whole_factor(full_size);
    bool usable = factor == k && k >= 2 && (shrunk.size() == 1 || shrunk.size() == 3) && bool(scorer);
    for (const cv::Mat& m : shrunk)
        usable = usable && m.type() == CV_8UC1 && m.cols == full_size.width / k && m.rows == full_size.height / k;
    if (!usable) {
        VWarn("FaceBoxDetector::detect_shrunk -- the planes are not the picture shrunk by its whole factor, or no "
              "scorer is set\n");
        return {};
    }
    if (!graph.load(data_folder))
        return {};
    std::vector<std::pair<FaceBox, int>> candidates;
    add_candidates(shrunk, cv::Rect(0, 0, full_size.width / k * k, full_size.height / k * k), &candidates);
    return scored_faces(VImage(), candidates);
}

void FaceBoxDetector::add_candidates(const std::vector<cv::Mat>& parts, const cv::Rect& region,
                                     std::vector<std::pair<FaceBox, int>>* candidates)
{
    const int turns = any_roll ? 4 : 1;
    View view;
    view.region = region;
    const double s = double(s_input_size) / std::max(region.width, region.height);
    const int w = std::max(1, std::min(s_input_size, int(std::lround(region.width * s))));
    const int h = std::max(1, std::min(s_input_size, int(std::lround(region.height * s))));
    view.sx = double(w) / region.width;
    view.sy = double(h) / region.height;
    view.ox = (s_input_size - w) / 2;
    view.oy = (s_input_size - h) / 2;
    std::vector<cv::Mat> scaled(3);
    for (size_t l = 0; l < parts.size() && l < 3; ++l)
        cv::resize(parts[l], scaled[l], cv::Size(w, h), 0, 0, s < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    for (size_t l = parts.size(); l < 3; ++l)
        scaled[l] = scaled[0];
    cv::Mat square(s_input_size, s_input_size, CV_8UC3, cv::Scalar::all(0));
    cv::Mat inside = square(cv::Rect(int(view.ox), int(view.oy), w, h));
    cv::merge(scaled, inside);
    std::array<std::vector<FaceBox>, 4> found;
    const auto pass = [&](int q, FaceNetworkGraph& network) {
        View turned = view;
        turned.quarter_turns = q;
        found[size_t(q)] = detect_view(square, turned, network);
    };
    if (turns > 1 && turns_side_by_side()) {
        // Each pass computes as on the caller's team.
        const int team = cv::getNumThreads();
        VOpenCVThreadBackend::s_parallel_for(
            cv::Range(0, turns),
            [&](const cv::Range& r) {
                const VOpenCVThreadBackend::OneThreadAsTeam as_team(team);
                for (int q = r.start; q < r.end; ++q)
                    pass(q, q == 0 ? graph : turn_graphs[size_t(q - 1)]);
            },
            turns);
    } else {
        for (int q = 0; q < turns; ++q)
            pass(q, graph);
    }
    for (int q = 0; q < turns; ++q)
        for (const FaceBox& f : found[size_t(q)])
            candidates->emplace_back(f, q);
}

std::vector<FaceBox> FaceBoxDetector::scored_faces(const VImage& picture,
                                                   std::vector<std::pair<FaceBox, int>>& candidates)
{
    // Clusters by overlap, seeded by the best remaining candidate; each
    // cluster keeps the best candidate of each turn for the scorer.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const std::pair<FaceBox, int>& a, const std::pair<FaceBox, int>& b) {
                         return a.first.score > b.first.score;
                     });
    std::vector<bool> taken(candidates.size(), false);
    std::vector<std::array<const FaceBox*, 4>> clusters;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (taken[i])
            continue;
        const FaceBox& seed = candidates[i].first;
        std::array<const FaceBox*, 4> best_of_turn{};
        for (size_t j = i; j < candidates.size(); ++j) {
            if (taken[j] || (j != i && seed.inq_overlap(candidates[j].first) <= s_cluster_overlap))
                continue;
            taken[j] = true;
            const int q = candidates[j].second;
            if (!best_of_turn[size_t(q)])
                best_of_turn[size_t(q)] = &candidates[j].first;
        }
        clusters.push_back(best_of_turn);
    }

    // Every cluster's candidates scored, each with its roll (the scorer may
    // replace the candidate's own).
    std::vector<const FaceBox*> scored;
    for (const std::array<const FaceBox*, 4>& cluster : clusters)
        for (const FaceBox* c : cluster)
            if (c)
                scored.push_back(c);
    std::vector<double> scores(scored.size()), rolls(scored.size());
    for (size_t n = 0; n < scored.size(); ++n)
        rolls[n] = scored[n]->roll;
    if (scorer) {
        for (size_t n = 0; n < scored.size(); ++n)
            scores[n] = scorer(picture, *scored[n], &rolls[n]);
    } else if (scored.size() > 1 && meshes_side_by_side()) {
        // Estimator e scores candidates e, e + 4, e + 8, ...
        const int estimators = int(std::min<size_t>(scored.size(), 1 + side_meshes.size()));
        const int team = cv::getNumThreads();
        VOpenCVThreadBackend::s_parallel_for(
            cv::Range(0, estimators),
            [&](const cv::Range& r) {
                const VOpenCVThreadBackend::OneThreadAsTeam as_team(team);
                for (int e = r.start; e < r.end; ++e) {
                    FaceMeshEstimator& estimator = e == 0 ? mesh : side_meshes[size_t(e - 1)];
                    for (size_t n = size_t(e); n < scored.size(); n += size_t(1 + side_meshes.size()))
                        scores[n] = mesh_score(picture, *scored[n], &rolls[n], estimator);
                }
            },
            estimators);
    } else {
        for (size_t n = 0; n < scored.size(); ++n)
            scores[n] = mesh_score(picture, *scored[n], &rolls[n], mesh);
    }

    // Each cluster's winner: the best score, the first turn on a tie.
    std::vector<FaceBox> faces;
    size_t n = 0;
    for (const std::array<const FaceBox*, 4>& cluster : clusters) {
        FaceBox winner;
        double best = -1.0;
        for (const FaceBox* c : cluster) {
            if (!c)
                continue;
            double score = scores[n];
            const double roll = rolls[n];
            ++n;
            if (!(score >= 0.0))
                score = 0.0;
            if (score > best) {
                best = score;
                winner = *c;
                if (std::isfinite(roll))
                    winner.roll = wrap_angle(roll);
            }
        }
        if (best < s_min_face_score)
            continue;
        winner.score = best;
        faces.push_back(winner);
    }
    std::stable_sort(faces.begin(), faces.end(), [](const FaceBox& a, const FaceBox& b) { return a.score > b.score; });
    return faces;
}

}  // namespace HLXFaceLib
