/*
 * Turns keypoints into bit strings by comparing mean brightness between square fields laid out in
 * rings around them. inq_descriptors passes compute to the base class's describe; compute builds
 * one integral image and calls sample_fields per keypoint, then packs the pair comparisons into
 * bits. sample_fields chooses the scale, refuses keypoints too near the border and, with
 * orientation normalisation on, samples twice: upright to find the direction, then turned by it.
 */
#include "HLXVisionLib/Features/VKeypointDescriptorFREAK.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VKeypointBase.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

constexpr double big_radius = 2.0 / 3.0;
constexpr double small_radius = 2.0 / 24.0;
// This comes to 1/36, so the ring radii are 24, 18, 13, 9, 6, 4 and 3 thirty-sixths of the scale;
// the shrinking gaps 6, 5, 4, 3, 2 and 1 add up to the divisor 21. At a scale of 22 pixels the
// outermost ring lies 14.67 pixels from the keypoint.
constexpr double unit = (big_radius - small_radius) / 21.0;
// The radii of the rings, outermost first, and of the centre.
constexpr double ring_radius[8] = {big_radius,        big_radius - 6 * unit,  big_radius - 11 * unit,
                                   big_radius - 15 * unit, big_radius - 18 * unit, big_radius - 20 * unit,
                                   small_radius,      0.0};
// The half-size of each ring's fields, relative to the pattern scale.
constexpr double ring_sigma[8] = {ring_radius[0] / 2, ring_radius[1] / 2, ring_radius[2] / 2, ring_radius[3] / 2,
                                  ring_radius[4] / 2, ring_radius[5] / 2, ring_radius[6] / 2, ring_radius[6] / 2};

// Centre and box half-size as multiples of the scale, so one table serves every scale and turn.
struct Field {
    double x, y, sigma;
};

// Field 6 r + k is point k of ring r; field 42 the centre.
struct Pattern {
    Field fields[VKeypointDescriptorFREAK::no_fields];
    Pattern()
    {
        // Points of a ring are 60 degrees apart, and odd rings are turned by 30 more, which
        // staggers neighbouring rings. Field 8 is ring 1, point 2, at 120 + 30 = 150 degrees. Both
        // pair tables refer to these indices, so reordering the fields changes the descriptors.
        for (int r = 0; r < 7; ++r)
            for (int k = 0; k < 6; ++k) {
                const double a = k * M_PI / 3 + (r % 2) * M_PI / 6;
                fields[6 * r + k] = {ring_radius[r] * std::cos(a), ring_radius[r] * std::sin(a), ring_sigma[r]};
            }
        // A half-size taken from the centre's own radius would be 0, so it shares that of the
        // innermost ring.
        fields[42] = {0.0, 0.0, ring_sigma[7]};
    }
};

const Pattern& pattern()
{
    // Built on the first call; the language guarantees a single initialisation even with
    // concurrent callers.
    static const Pattern p;
    return p;
}

// Mean over the square of side 2h + 1 about (x, y), from four reads whatever its size. The
// integral has one more row and column than the picture and entry (y1, x1) sums the pixels before
// both, hence the + 1: x = 5 and h = 1 cover columns 4 to 6 and read integral columns 4 and 7. The
// box must lie inside the picture, which sample_fields checks beforehand.
double box_mean(const cv::Mat& integral, int x, int y, int h)
{
    const int x0 = x - h, y0 = y - h, x1 = x + h + 1, y1 = y + h + 1;
    const double sum = integral.at<double>(y1, x1) - integral.at<double>(y0, x1) - integral.at<double>(y1, x0)
                       + integral.at<double>(y0, x0);
    return sum / ((2.0 * h + 1) * (2.0 * h + 1));
}

}  // namespace

// Opposite points (3 per ring) and points two apart (6 per ring) of the five
// outer rings.
const unsigned char VKeypointDescriptorFREAK::orientation_pairs[no_orientation_pairs][2] = {
    {0, 3},   {1, 4},   {2, 5},   {0, 2},   {1, 3},   {2, 4},   {3, 5},   {4, 0},   {5, 1},
    {6, 9},   {7, 10},  {8, 11},  {6, 8},   {7, 9},   {8, 10},  {9, 11},  {10, 6},  {11, 7},
    {12, 15}, {13, 16}, {14, 17}, {12, 14}, {13, 15}, {14, 16}, {15, 17}, {16, 12}, {17, 13},
    {18, 21}, {19, 22}, {20, 23}, {18, 20}, {19, 21}, {20, 22}, {21, 23}, {22, 18}, {23, 19},
    {24, 27}, {25, 28}, {26, 29}, {24, 26}, {25, 27}, {26, 28}, {27, 29}, {28, 24}, {29, 25},
};

// Chosen by tools/freak_pairs.cpp (its header holds the command line).
const unsigned char VKeypointDescriptorFREAK::pairs[no_pairs][2] = {
    {17, 29}, {2, 4}, {1, 25}, {28, 39}, {38, 40}, {15, 27}, {20, 21}, {6, 11},
    {3, 15}, {24, 30}, {36, 37}, {36, 41}, {0, 13}, {14, 20}, {5, 11}, {22, 28},
    {13, 26}, {7, 8}, {2, 17}, {5, 9}, {16, 24}, {11, 14}, {12, 21}, {29, 41},
    {17, 18}, {26, 27}, {21, 28}, {26, 31}, {17, 19}, {14, 22}, {0, 3}, {17, 20},
    {6, 15}, {7, 10}, {19, 22}, {5, 17}, {10, 38}, {4, 16}, {20, 33}, {34, 40},
    {31, 38}, {33, 40}, {1, 6}, {4, 9}, {34, 41}, {31, 37}, {6, 40}, {1, 7},
    {10, 14}, {3, 29}, {12, 22}, {8, 30}, {4, 12}, {18, 27}, {6, 16}, {6, 23},
    {0, 36}, {2, 28}, {36, 42}, {2, 3}, {15, 16}, {18, 25}, {3, 31}, {4, 41},
    {10, 13}, {19, 25}, {1, 4}, {32, 35}, {19, 20}, {7, 21}, {9, 13}, {15, 23},
    {0, 20}, {30, 35}, {14, 16}, {13, 17}, {26, 28}, {18, 35}, {4, 39}, {13, 37},
    {0, 12}, {16, 26}, {10, 19}, {32, 39}, {23, 24}, {9, 15}, {8, 14}, {25, 34},
    {27, 32}, {18, 29}, {11, 31}, {16, 21}, {17, 23}, {5, 7}, {10, 17}, {22, 29},
    {17, 32}, {6, 19}, {4, 25}, {1, 28}, {7, 14}, {30, 33}, {10, 11}, {23, 28},
    {0, 2}, {20, 29}, {21, 25}, {8, 18}, {3, 12}, {8, 11}, {8, 9}, {18, 23},
    {5, 13}, {20, 27}, {26, 32}, {10, 22}, {8, 20}, {7, 34}, {0, 11}, {2, 14},
    {18, 24}, {12, 18}, {8, 15}, {38, 39}, {28, 40}, {3, 40}, {29, 35}, {19, 33},
    {13, 18}, {26, 34}, {25, 31}, {11, 17}, {5, 19}, {40, 42}, {4, 10}, {16, 19},
    {16, 22}, {17, 22}, {3, 10}, {7, 17}, {7, 13}, {13, 22}, {10, 16}, {22, 27},
    {0, 39}, {7, 9}, {2, 35}, {18, 19}, {21, 37}, {5, 27}, {21, 36}, {6, 14},
    {15, 17}, {14, 23}, {12, 14}, {13, 21}, {6, 8}, {12, 20}, {12, 15}, {1, 17},
    {14, 32}, {33, 39}, {25, 29}, {3, 9}, {1, 5}, {21, 27}, {8, 21}, {9, 20},
    {2, 16}, {4, 14}, {11, 41}, {11, 24}, {35, 36}, {30, 36}, {11, 12}, {28, 38},
    {6, 12}, {0, 29}, {17, 30}, {31, 41}, {14, 21}, {25, 36}, {16, 20}, {27, 39},
    {20, 28}, {23, 25}, {24, 41}, {29, 34}, {0, 1}, {34, 39}, {29, 38}, {19, 28},
    {23, 29}, {22, 26}, {2, 10}, {7, 29}, {12, 17}, {12, 34}, {1, 10}, {12, 13},
    {31, 32}, {19, 29}, {5, 10}, {8, 19}, {25, 39}, {15, 34}, {7, 16}, {28, 41},
    {15, 22}, {22, 24}, {10, 18}, {26, 30}, {7, 23}, {1, 2}, {6, 7}, {19, 23},
    {4, 13}, {19, 21}, {12, 33}, {10, 15}, {16, 17}, {10, 20}, {1, 3}, {11, 26},
    {0, 4}, {18, 28}, {8, 13}, {2, 12}, {1, 20}, {5, 8}, {13, 16}, {3, 24},
    {14, 17}, {23, 27}, {0, 21}, {6, 9}, {11, 15}, {5, 25}, {13, 29}, {3, 8},
    {11, 42}, {24, 36}, {7, 19}, {16, 28}, {7, 22}, {3, 32}, {10, 40}, {14, 26},
    {0, 6}, {12, 30}, {9, 21}, {5, 35}, {9, 16}, {32, 40}, {5, 23}, {3, 4},
    {34, 37}, {15, 26}, {4, 22}, {7, 39}, {9, 38}, {2, 27}, {1, 11}, {2, 9},
    {30, 37}, {13, 23}, {5, 6}, {35, 41}, {19, 41}, {7, 26}, {14, 15}, {24, 29},
    {2, 8}, {24, 25}, {22, 25}, {34, 35}, {27, 40}, {2, 7}, {19, 26}, {30, 31},
    {40, 41}, {10, 36}, {0, 38}, {5, 33}, {23, 40}, {37, 38}, {29, 39}, {2, 37},
    {2, 25}, {7, 27}, {0, 7}, {20, 22}, {7, 11}, {8, 10}, {2, 5}, {3, 41},
    {10, 12}, {21, 22}, {7, 12}, {28, 29}, {20, 41}, {16, 30}, {4, 23}, {3, 17},
    {13, 14}, {2, 24}, {23, 26}, {5, 14}, {1, 16}, {20, 25}, {21, 29}, {3, 36},
    {17, 21}, {11, 16}, {0, 14}, {16, 18}, {13, 20}, {1, 21}, {1, 15}, {24, 27},
    {12, 16}, {6, 27}, {9, 18}, {8, 23}, {9, 11}, {18, 20}, {20, 23}, {18, 21},
    {0, 15}, {11, 20}, {1, 29}, {31, 34}, {26, 33}, {16, 33}, {1, 13}, {37, 41},
    {29, 37}, {32, 33}, {17, 25}, {0, 18}, {2, 33}, {7, 31}, {4, 26}, {28, 32},
    {14, 28}, {3, 28}, {15, 20}, {0, 37}, {3, 14}, {8, 39}, {15, 21}, {3, 16},
    {12, 23}, {9, 14}, {25, 35}, {26, 40}, {34, 38}, {26, 38}, {29, 30}, {1, 23},
    {5, 18}, {14, 27}, {16, 27}, {11, 13}, {4, 34}, {4, 8}, {6, 17}, {24, 37},
    {2, 22}, {4, 27}, {28, 31}, {12, 25}, {13, 24}, {10, 28}, {0, 5}, {31, 33},
    {27, 28}, {1, 12}, {5, 22}, {19, 37}, {19, 32}, {1, 19}, {13, 38}, {17, 24},
    {32, 38}, {5, 12}, {4, 7}, {6, 13}, {3, 22}, {25, 38}, {2, 15}, {23, 31},
    {27, 38}, {4, 15}, {19, 35}, {28, 34}, {9, 19}, {14, 19}, {37, 39}, {13, 19},
    {1, 32}, {1, 33}, {2, 41}, {0, 22}, {4, 37}, {27, 34}, {2, 29}, {10, 24},
    {4, 17}, {7, 18}, {0, 10}, {17, 28}, {4, 5}, {16, 29}, {11, 19}, {26, 29},
    {10, 27}, {19, 27}, {2, 13}, {9, 10}, {25, 28}, {18, 22}, {19, 24}, {3, 37},
    {22, 23}, {6, 10}, {17, 26}, {25, 26}, {5, 16}, {3, 25}, {18, 32}, {7, 20},
    {13, 28}, {16, 25}, {1, 14}, {10, 21}, {24, 33}, {7, 15}, {3, 13}, {3, 5},
    {18, 26}, {24, 28}, {12, 28}, {27, 29}, {2, 23}, {4, 11}, {4, 18}, {15, 29},
    {2, 6}, {20, 35}, {9, 35}, {16, 23}, {1, 8}, {5, 21}, {14, 18}, {1, 9},
    {4, 6}, {17, 27}, {2, 11}, {14, 24}, {8, 17}, {5, 15}, {3, 6}, {3, 11},
    {21, 23}, {13, 15}, {0, 9}, {15, 24}, {11, 21}, {0, 8}, {6, 20}, {9, 12},
    {6, 21}, {23, 35}, {5, 29}, {23, 30}, {26, 39}, {16, 32}, {12, 24}, {6, 35},
    {16, 39}, {11, 23}, {13, 41}, {25, 41}, {41, 42}, {5, 37}, {28, 33}, {37, 42},
    {18, 36}, {25, 37}, {22, 40}, {23, 36}, {3, 21}, {3, 20}, {19, 34}, {3, 26},
    {2, 38}, {1, 30}, {5, 34}, {2, 40}, {11, 25}, {31, 40}, {24, 35}, {23, 41},
    {35, 37}, {20, 32}, {13, 34}, {8, 16}, {15, 33}, {30, 41}, {13, 31}, {12, 37},
};

VKeypointDescriptorFREAK::VKeypointDescriptorFREAK() = default;

VKeypointDescriptorFREAK::~VKeypointDescriptorFREAK() = default;

// The slot numbers are shared with update_from_opt_parameters, so both must change together. The
// starting values are the literals here, not the object's present settings.
bool VKeypointDescriptorFREAK::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    opt_params.resize(no_opt_params);
    const double one[] = {1};
    const double scale[] = {22};
    const double octaves[] = {4};
    opt_params[0].initialise("orientation_normalised_flag", VArray(one, 1, 1));
    opt_params[1].initialise("scale_normalised_flag", VArray(one, 1, 1));
    opt_params[2].initialise("pattern_scale", VArray(scale, 1, 1));
    opt_params[3].initialise("no_octaves", VArray(octaves, 1, 1));
    return true;
}

bool VKeypointDescriptorFREAK::update_from_opt_parameters()
{
    // Without the four registered slots the settings stay as they are, and this does not count as
    // a failure.
    if (opt_params.size() < 4)
        return true;
    opt_params[0].inq_current_val(&orientation_normalised_flag);
    opt_params[1].inq_current_val(&scale_normalised_flag);
    opt_params[2].inq_current_val(&pattern_scale);
    opt_params[3].inq_current_val(&no_octaves);
    return true;
}

VXmlNode VKeypointDescriptorFREAK::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "descriptor_config");
    node.add_property("orientation_normalised_flag", orientation_normalised_flag);
    node.add_property("scale_normalised_flag", scale_normalised_flag);
    node.add_property("pattern_scale", pattern_scale);
    node.add_property("no_octaves", no_octaves);
    return node;
}

// The keys must match those of write_config_to_xml. Lookup results are not checked, so a missing
// key does not fail the read.
bool VKeypointDescriptorFREAK::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("orientation_normalised_flag", &orientation_normalised_flag);
    node.inq_prop_val("scale_normalised_flag", &scale_normalised_flag);
    node.inq_prop_val("pattern_scale", &pattern_scale);
    node.inq_prop_val("no_octaves", &no_octaves);
    return true;
}

// Every setting arrives as a double: flags are on above 0 (NaN is off), and no_octaves is
// truncated, 3.9 to 3. The pattern scale is stored unchecked; compute refuses an unusable one.
void VKeypointDescriptorFREAK::set_parameter(VKeypointDescriptorFREAKParam index, double value)
{
    switch (index) {
    case FREAK_ORIENTATION_NORMALISED: orientation_normalised_flag = value > 0; break;
    case FREAK_SCALE_NORMALISED: scale_normalised_flag = value > 0; break;
    case FREAK_PATTERN_SCALE: pattern_scale = value; break;
    case FREAK_NO_OCTAVES: no_octaves = VKeypointBase::truncate_to_int(value); break;
    }
}

// Needs the double-precision integral of a cols x rows picture. On false neither fields nor angle
// has been written, and compute drops the keypoint.
bool VKeypointDescriptorFREAK::sample_fields(const cv::Mat& integral, int cols, int rows, const cv::KeyPoint& k,
                                             double* fields, float* angle) const
{
    // Rounding NaN or infinity to an integer has no defined result.
    if (!std::isfinite(k.pt.x) || !std::isfinite(k.pt.y))
        return false;
    // The pattern's radius factor in pixels.
    double scale = pattern_scale;
    // The size is matched to a step on a logarithmic scale, with steps of them per octave. With a
    // pattern_scale of 22, a size of 44 is one octave up, so s is about steps and the scale comes
    // out near 44; sizes of 22 or less are clamped to s = 0 and keep 22. The conditions prevent a
    // division by zero and the logarithm of a non-positive size, leaving the plain pattern_scale.
    if (scale_normalised_flag && no_octaves >= 1 && std::isfinite(k.size) && k.size > 0) {
        const double steps = no_scales / static_cast<double>(no_octaves);
        const double s = std::clamp(std::round(steps * std::log2(k.size / pattern_scale)), 0.0, no_scales - 1.0);
        scale = pattern_scale * std::exp2(s / steps);
    }
    // Such a pattern cannot fit, and leaving now keeps a huge or infinite scale out of the integer
    // casts below.
    if (scale * big_radius > static_cast<double>(cols) + rows)
        return false;
    const int cx = static_cast<int>(std::lround(k.pt.x));
    const int cy = static_cast<int>(std::lround(k.pt.y));
    // The farthest pixel a field can touch: outermost radius, its box half-size, and 1 for
    // rounding. Turning does not change the radius, so this covers both samplings. A scale of 22
    // gives 15 + 7 + 1 = 23, so a picture needs at least 47 pixels each way to keep a keypoint.
    const int reach =
        static_cast<int>(std::ceil(scale * big_radius)) + static_cast<int>(std::lround(scale * ring_sigma[0])) + 1;
    if (cx - reach < 0 || cy - reach < 0 || cx + reach >= cols || cy + reach >= rows)
        return false;
    const Pattern& p = pattern();
    // c and s are the cosine and sine of the turn. Only the field centres turn; the boxes stay
    // upright, as an integral image gives axis-parallel sums.
    auto sample = [&](double c, double s) {
        for (int i = 0; i < no_fields; ++i) {
            const Field& f = p.fields[i];
            const double fx = scale * (c * f.x - s * f.y), fy = scale * (s * f.x + c * f.y);
            const int h = static_cast<int>(std::lround(scale * f.sigma));
            fields[i] = box_mean(integral, static_cast<int>(std::lround(k.pt.x + fx)),
                                 static_cast<int>(std::lround(k.pt.y + fy)), h);
        }
    };
    sample(1.0, 0.0);
    if (!orientation_normalised_flag) {
        *angle = k.angle;
        return true;
    }
    double ox = 0, oy = 0;
    // Adds each brightness difference along the unit vector from b to a, so the sum points towards
    // the brighter side. For pair {0, 3} that vector is (1, 0): field 0 being 10 brighter adds 10
    // to ox. Dividing by norm removes the influence of the pair's distance.
    for (const auto& pair : orientation_pairs) {
        const Field& a = p.fields[pair[0]];
        const Field& b = p.fields[pair[1]];
        const double dx = a.x - b.x, dy = a.y - b.y;
        const double norm = std::hypot(dx, dy);
        const double d = fields[pair[0]] - fields[pair[1]];
        ox += d * dx / norm;
        oy += d * dy / norm;
    }
    // With no net difference there is no direction, and the pattern stays upright.
    const double turn = (ox == 0 && oy == 0) ? 0.0 : std::atan2(oy, ox);
    double degrees = turn * 180.0 / M_PI;
    // atan2 also gives negative angles: ox = 0, oy = -1 is -90 degrees, stored as 270.
    if (degrees < 0)
        degrees += 360.0;
    *angle = static_cast<float>(degrees);
    // Overwrites the upright samples, so it must follow the direction sum that reads them.
    sample(std::cos(turn), std::sin(turn));
    return true;
}

// Returns one row per describable keypoint and reduces keypoints to exactly those, in the same
// order.
cv::Mat VKeypointDescriptorFREAK::compute(const cv::Mat& grey, std::vector<cv::KeyPoint>* keypoints) const
{
    // The scale is a divisor and the argument of a logarithm in sample_fields; the list is emptied
    // to match the empty result.
    if (!std::isfinite(pattern_scale) || pattern_scale <= 0) {
        VWarn("VKeypointDescriptorFREAK::inq_descriptors -- the pattern scale must be a positive number\n");
        keypoints->clear();
        return cv::Mat();
    }
    cv::Mat integral;
    // box_mean reads doubles, so the depth must stay CV_64F.
    cv::integral(grey, integral, CV_64F);
    std::vector<cv::KeyPoint> kept;
    std::vector<unsigned char> bytes;
    double fields[no_fields];
    for (const cv::KeyPoint& k : *keypoints) {
        float angle = 0;
        if (!sample_fields(integral, grey.cols, grey.rows, k, fields, &angle))
            continue;
        kept.push_back(k);
        kept.back().angle = angle;
        unsigned char row[no_bytes] = {};
        // The first pair goes to the highest bit: i = 0 sets 128 in byte 0, i = 10 sets 32 in byte
        // 1. Equal means leave the bit 0.
        for (int i = 0; i < no_pairs; ++i)
            if (fields[pairs[i][0]] > fields[pairs[i][1]])
                row[i / 8] |= static_cast<unsigned char>(1u << (7 - i % 8));
        bytes.insert(bytes.end(), row, row + no_bytes);
    }
    keypoints->swap(kept);
    if (keypoints->empty())
        return cv::Mat();
    // The matrix header only borrows the memory of bytes, which ends with this function; clone
    // gives the result its own.
    return cv::Mat(static_cast<int>(keypoints->size()), no_bytes, CV_8U, bytes.data()).clone();
}

std::vector<VKeypointDescriptor> VKeypointDescriptorFREAK::inq_descriptors(const VImage& image,
                                                                           const std::vector<VKeypoint>& keypoints,
                                                                           VKeypointBase*)
{
    // describe calls the lambda before it returns, so capturing this is enough. The detector
    // argument is ignored.
    return describe(image, keypoints,
                    [this](const cv::Mat& grey, std::vector<cv::KeyPoint>* keys) { return compute(grey, keys); });
}

}  // namespace HLXVisionLib
