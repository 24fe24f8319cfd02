/*
 * Turns the network's six grid maps into up to six people with boxes, scores and keypoints in
 * picture pixels. A detect call cuts a square from the picture, runs the network on it, hands the
 * maps to s_decode and maps the returned positions back through the same crop. The decoder is
 * static and needs no loaded graph, so it can run on maps from elsewhere. It works in grid cells
 * and changes to input pixels only when it fills the result. The list of outputs made by
 * graph_outputs ties the two halves together: the constructor requests the maps in that order and
 * the decoder reads them by position.
 */
#include "BodySculpting/Estimation/MoveNetMultiPose.h"

#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace BodySculpting {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

const char* const kPrefix = "StatefulPartitionedCall/";
constexpr int G = MoveNetMultiPose::grid_size;
constexpr int K = MoveNetMultiPose::no_keypoints;

// The order is a contract with s_decode, which takes the centre map as maps[0], the box size as
// maps[1] and so on, and also checks each map against the shape given here. Moving an entry means
// moving its index there too.
std::vector<PoseNetworkModel::Output> graph_outputs()
{
    const std::string p = kPrefix;
    return {{p + "Sigmoid", {1, G, G, 1}},
            {p + "box_scale_0/conv2d_5/BiasAdd", {1, G, G, 2}},
            {p + "box_offset_0/conv2d_6/BiasAdd", {1, G, G, 2}},
            {p + "kpt_regress_0/conv2d_8/BiasAdd", {1, G, G, 2 * K}},
            {p + "Sigmoid_1", {1, G, G, K}},
            {p + "kpt_offset_0/conv2d_9/BiasAdd", {1, G, G, 2 * K}}};
}

// The spread of the keypoint weighting: the smaller grid side times 0.3, as
// the graph's float16 constant gives it.
constexpr float kSpread = 64.0f * 0.30004882812f;
// Grid cells to input pixels.
constexpr float kCell = float(MoveNetMultiPose::input_size) / G;

}  // namespace

// The scale and shift take a byte of 0 to -1 and one of 255 to 1.
MoveNetMultiPose::MoveNetMultiPose(const HLXVisionLib::VString& folder)
    : PoseNetworkModel(folder, PoseNetworkFiles::multipose_graph, std::string(kPrefix) + "sub_1", input_size,
                       float(1.0 / 127.5), -1.0f, graph_outputs())
{
}

MoveNetMultiPose::~MoveNetMultiPose() = default;

bool MoveNetMultiPose::inq_installed(const HLXVisionLib::VString& folder)
{
    return PoseNetworkFiles::s_check_graph(folder, PoseNetworkFiles::multipose_graph);
}

std::vector<MoveNetMultiPose::Person> MoveNetMultiPose::s_decode(const std::vector<NetworkTensor>& maps)
{
    const std::vector<Output> expected = graph_outputs();
    if (maps.size() != expected.size()) {
        VWarn("MoveNetMultiPose::s_decode -- %d maps, not six\n", int(maps.size()));
        return {};
    }
    // The loops below index the raw pointers without bounds checks, up to 64 * 64 * 34 = 139264
    // floats for the regression and offset maps, so each shape has to match first.
    for (size_t i = 0; i < maps.size(); ++i)
        if (maps[i].inq_shape() != expected[i].shape || !maps[i].inq_float_data()) {
            VWarn("MoveNetMultiPose::s_decode -- map %d does not have its shape\n", int(i));
            return {};
        }
    const float* centre = maps[0].inq_float_data();
    const float* box_size = maps[1].inq_float_data();
    const float* box_offset = maps[2].inq_float_data();
    const float* regress = maps[3].inq_float_data();
    const float* heat = maps[4].inq_float_data();
    const float* offset = maps[5].inq_float_data();

    // Centre peaks: equal (within the tolerance) to the maximum of their
    // 5 x 5 neighbourhood inside the grid.
    std::vector<float> peak(G * G, 0.0f);
    for (int y = 0; y < G; ++y)
        for (int x = 0; x < G; ++x) {
            // Starts below the range of a sigmoid. The window contains the cell itself, so m ends
            // no lower than the cell's own value; at a corner of the grid only 3 x 3 cells take
            // part.
            float m = -1.0f;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy >= 0 && yy < G && xx >= 0 && xx < G)
                        m = std::max(m, centre[yy * G + xx]);
                }
            const float c = centre[y * G + x];
            // A cell that is not a peak becomes 0 and sorts behind the real peaks. Two neighbours
            // of equal value both stay peaks and can become two people.
            peak[y * G + x] = std::fabs(c - m) < peak_tolerance ? c : 0.0f;
        }
    // The six largest, the earlier cell first among equals.
    std::vector<int> order(G * G);
    std::iota(order.begin(), order.end(), 0);
    // With fewer than six peaks the places left over go to cells of value 0, the first in grid
    // order. Two peaks thus still give six people, four of them with a centre score and a final
    // score of 0, so callers have to look at the score and not at the count.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return peak[a] > peak[b]; });
    order.resize(max_people);

    struct Candidate
    {
        float centre_score;
        float box[4];  // y0, x0, y1, x1 in cells
        float reg_y[K], reg_x[K];
    };
    std::vector<Candidate> cand(max_people);
    for (int p = 0; p < max_people; ++p) {
        // Cells are numbered row by row: cell 1000 is row 15, column 40.
        const int cy = order[p] / G, cx = order[p] % G;
        Candidate& c = cand[p];
        c.centre_score = peak[order[p]];
        // A negative size becomes 0. Such a box has equal edges, holds no cell and so gives its
        // person only zero weights.
        const float h = std::max(box_size[(cy * G + cx) * 2], 0.0f);
        const float w = std::max(box_size[(cy * G + cx) * 2 + 1], 0.0f);
        const float oy = box_offset[(cy * G + cx) * 2], ox = box_offset[(cy * G + cx) * 2 + 1];
        const float y = float(cy) + oy, x = float(cx) + ox;
        // Clipped to the grid: a centre at row 2.5 with height 8 spans -1.5 to 6.5, which becomes
        // 0 to 6.5, so rows 0 to 6 are inside.
        c.box[0] = std::max(std::min(y - h * 0.5f, float(G)), 0.0f);
        c.box[1] = std::max(std::min(x - w * 0.5f, float(G)), 0.0f);
        c.box[2] = std::max(std::min(y + h * 0.5f, float(G)), 0.0f);
        c.box[3] = std::max(std::min(x + w * 0.5f, float(G)), 0.0f);
        for (int k = 0; k < K; ++k) {
            // The regression counts from the whole cell, not from the centre moved by the box
            // offset. Each keypoint holds its row first, then its column.
            c.reg_y[k] = float(cy) + regress[(cy * G + cx) * 2 * K + 2 * k];
            c.reg_x[k] = float(cx) + regress[(cy * G + cx) * 2 * K + 2 * k + 1];
        }
    }
    // Each keypoint of each person: the keypoint heat map weighted by the
    // closeness to the regressed position, inside the person's box; the
    // strongest cell (the first among equals) plus its offset.
    std::vector<float> weighted(size_t(G) * G * max_people * K);
    for (int y = 0; y < G; ++y)
        for (int x = 0; x < G; ++x)
            for (int p = 0; p < max_people; ++p) {
                const Candidate& c = cand[p];
                // The far edges are exclusive, so an edge at 64 takes in row 63 and an empty box
                // takes in nothing.
                const bool inside = float(y) >= c.box[0] && float(y) < c.box[2] && float(x) >= c.box[1] &&
                                    float(x) < c.box[3];
                for (int k = 0; k < K; ++k) {
                    const float dy = float(y) - c.reg_y[k], dx = float(x) - c.reg_x[k];
                    // The weight is 1 at the regressed place and falls with the squared distance:
                    // 5 cells away it is exp(-25 / 19.2), about 0.27.
                    const float wgt = std::exp(-(dy * dy + dx * dx) / kSpread);
                    weighted[((size_t(y) * G + x) * max_people + p) * K + k] =
                        inside ? heat[(y * G + x) * K + k] * wgt : 0.0f;
                }
            }
    std::vector<Person> people(max_people);
    for (int p = 0; p < max_people; ++p) {
        Person& person = people[p];
        float sum = 0.0f;
        int count = 0;
        for (int k = 0; k < K; ++k) {
            // Only a strictly larger value replaces the first cell. Where this person's weights
            // are 0 throughout, cell 0 stays chosen and the position comes from the offset at the
            // grid's top left corner.
            int best = 0;
            float best_value = weighted[size_t(p) * K + k];
            for (int cell = 1; cell < G * G; ++cell) {
                const float v = weighted[(size_t(cell) * max_people + p) * K + k];
                if (v > best_value) {
                    best_value = v;
                    best = cell;
                }
            }
            const int jy = best / G, jx = best % G;
            // The score: the strongest weighted value of any person there.
            float score = 0.0f;
            // The loop includes the person itself, so the score is at least best_value. Two people
            // whose keypoint k falls in the same cell get the same score.
            for (int q = 0; q < max_people; ++q)
                score = std::max(score, weighted[(size_t(best) * max_people + q) * K + k]);
            const float y = float(jy) + offset[(jy * G + jx) * 2 * K + 2 * k];
            const float x = float(jx) + offset[(jy * G + jx) * 2 * K + 2 * k + 1];
            // Column 10 with an offset of 0.25 becomes 10.25 * 4 = 41 pixels.
            person.keypoints[k].position = VPoint2D(x * kCell, y * kCell);
            person.keypoints[k].score = score;
            if (score > keypoint_threshold) {
                sum += cand[p].centre_score * score;
                ++count;
            }
        }
        // With a centre of 0.8 and two keypoints counted at 0.5 and 0.7, this is (0.40 + 0.56) / 2
        // = 0.48. The lower bound of 1 avoids dividing by zero when no keypoint counts.
        person.score = sum / float(std::max(count, 1));
        const Candidate& c = cand[p];
        person.box_min = VPoint2D(std::min(c.box[1] * kCell, float(input_size)), std::min(c.box[0] * kCell, float(input_size)));
        person.box_max = VPoint2D(std::min(c.box[3] * kCell, float(input_size)), std::min(c.box[2] * kCell, float(input_size)));
    }
    return people;
}

std::vector<MoveNetMultiPose::Person> MoveNetMultiPose::detect(const VImage& picture) const
{
    return detect(picture, PoseNetworkCrop::s_whole(picture.inq_no_cols(), picture.inq_no_rows()));
}

// The decoder answers in pixels of the 256-pixel input, so the crop that cut the input must also
// map the positions back. An empty list can mean an uncuttable picture, a run that returned false
// or refused maps.
std::vector<MoveNetMultiPose::Person> MoveNetMultiPose::detect(const VImage& picture, const PoseNetworkCrop& crop) const
{
    const cv::Mat input = crop.cut(picture, input_size);
    if (input.empty()) {
        VWarn("MoveNetMultiPose::detect -- the picture cannot be fed to the network\n");
        return {};
    }
    std::vector<NetworkTensor> maps;
    if (!run_network(input, &maps))
        return {};
    std::vector<Person> people = s_decode(maps);
    // The box's corners go back as the bounds of its four mapped corners.
    for (Person& p : people) {
        for (Keypoint2D& k : p.keypoints)
            k.position = crop.to_picture(k.position, input_size);
        // Two opposite corners would bound the box only if the mapping kept its sides upright;
        // taking the smallest and largest of four holds for a turned square too.
        const VPoint2D corners[4] = {crop.to_picture(p.box_min, input_size),
                                     crop.to_picture(VPoint2D(p.box_max.x, p.box_min.y), input_size),
                                     crop.to_picture(VPoint2D(p.box_min.x, p.box_max.y), input_size),
                                     crop.to_picture(p.box_max, input_size)};
        double x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
        for (const VPoint2D& c : corners) {
            x0 = std::min(x0, c.x);
            y0 = std::min(y0, c.y);
            x1 = std::max(x1, c.x);
            y1 = std::max(y1, c.y);
        }
        p.box_min = VPoint2D(x0, y0);
        p.box_max = VPoint2D(x1, y1);
    }
    return people;
}

}  // namespace BodySculpting
