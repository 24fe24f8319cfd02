/*
 * Draws random people as sixteen joints in an image. A pose starts with bone proportions, which
 * are shortened for the view and the limb directions; the joints are then placed outwards from the
 * chest at scale 1, and last the figure is scaled and shifted into a random image. All randomness
 * comes from one engine through unit(), and normal() keeps a spare value between calls, so a pose
 * depends on the seed and on everything drawn before it. Changing the order or number of draws
 * changes all later poses.
 */
#include "BodySculpting/Training/SyntheticPoseGenerator.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

constexpr double pi = 3.14159265358979323846;
// Angles below are drawn in degrees and multiplied by this, as down_at takes radians.
constexpr double deg = pi / 180.0;

// Bones and joints of the standard skeleton by index.
enum Bone {
    // The order is that of the rows from draw_proportions; the factors f and lengths len in next()
    // use the same index.
    face, neck, left_collar, right_collar, left_upper_arm, right_upper_arm, left_lower_arm, right_lower_arm, spine,
    left_pelvis, right_pelvis, left_upper_leg, right_upper_leg, left_lower_leg, right_lower_leg
};
enum Joint {
    // The order in which next() hands out its points. The joint numbers in
    // SyntheticCurveTrainingGenerator rely on it.
    forehead, chin, chest, left_shoulder, left_elbow, left_wrist, right_shoulder, right_elbow, right_wrist, pelvis,
    left_hip, left_knee, left_ankle, right_hip, right_knee, right_ankle
};

// The unit vector at angle a from straight down (image y grows downwards),
// turning towards +x for positive a.
VPoint2D down_at(double a)
{
    // At 0 degrees this is (0, 1), at 90 degrees (1, 0) and at -90 degrees (-1, 0).
    return VPoint2D(std::sin(a), std::cos(a));
}

// A negative length goes against the direction; chin, forehead and right hip are placed that way.
VPoint2D step(const VPoint2D& from, double length, const VPoint2D& direction)
{
    return VPoint2D(from.x + length * direction.x, from.y + length * direction.y);
}

// In pixels, and since the bone proportions add up to 1, the scale is the summed length of all
// bones before foreshortening.
constexpr double min_scale = 200.0, max_scale = 1500.0;
constexpr double min_long_side = 800.0, max_long_side = 4000.0;
constexpr double min_short_side = 600.0, max_short_side = 3000.0;
// The share of the image the body may fill.
constexpr double fill = 0.95;

}  // namespace

SyntheticPoseGenerator::SyntheticPoseGenerator(std::uint64_t seed) : engine(seed) {}

// Keeps the top 53 bits of a 64-bit draw, as many as a double holds exactly, and divides by 2^53.
// The result is at least 0 and always below 1.
double SyntheticPoseGenerator::unit()
{
    return static_cast<double>(engine() >> 11) * (1.0 / 9007199254740992.0);
}

double SyntheticPoseGenerator::uniform(double lo, double hi)
{
    return lo + (hi - lo) * unit();
}

// Makes two independent values from two uniform ones and keeps the second for the next call, so
// every other call takes nothing from the engine.
double SyntheticPoseGenerator::normal()
{
    if (has_spare) {
        has_spare = false;
        return spare;
    }
    // Box-Muller on (0, 1] x [0, 1).
    const double u = 1.0 - unit(), v = unit();
    // u cannot be 0, so the logarithm is finite; u = 1 gives r = 0.
    const double r = std::sqrt(-2.0 * std::log(u));
    spare = r * std::sin(2.0 * pi * v);
    has_spare = true;
    return r * std::cos(2.0 * pi * v);
}

// A value outside the limits is set to the nearer limit, not drawn again. One call therefore takes
// exactly one normal value, and the limits themselves come up with some probability.
double SyntheticPoseGenerator::clipped_normal(double mean, double deviation, double lo, double hi)
{
    return std::min(hi, std::max(lo, mean + deviation * normal()));
}

// Draws one log length per length class, spreads the classes over the bones through the symmetry
// matrix and divides by the total, so the fifteen proportions add up to 1. Bones with equal matrix
// rows get equal lengths.
VArray SyntheticPoseGenerator::draw_proportions()
{
    const VArray mean = SkeletonScaleEstimator::inq_builtin_prior_mean();
    const VArray deviation = SkeletonScaleEstimator::inq_builtin_prior_std();
    const VArray symmetry = SkeletonInitialiser::inq_length_symmetry_matrix();
    const unsigned int classes = mean.inq_no_elements(), bones = symmetry.inq_no_rows();
    std::vector<double> logits(classes);
    for (unsigned int c = 0; c < classes; ++c)
        logits[c] = mean.inq_data_ptr()[c] + deviation.inq_data_ptr()[c] * normal();
    VArray props(bones, 1);
    double total = 0.0;
    for (unsigned int b = 0; b < bones; ++b) {
        double z = 0.0;
        for (unsigned int c = 0; c < classes; ++c)
            z += *symmetry.inq_data_ptr(b, c) * logits[c];
        // Stores the length and adds it to the total in one go. The exponential is positive, so
        // the total is a valid divisor: lengths 1 and 3 alone would become 0.25 and 0.75.
        total += props.inq_data_ptr()[b] = std::exp(z);
    }
    for (unsigned int b = 0; b < bones; ++b)
        props.inq_data_ptr()[b] /= total;
    return props;
}

SyntheticPose SyntheticPoseGenerator::next()
{
    const VArray props = draw_proportions();
    const double* prop = props.inq_data_ptr();

    // The view: frontal, three-quarter or profile. The width factor
    // narrows the collar and pelvis bones; facing is +1 when the person
    // looks towards +x.
    const double view = unit();
    // One draw decides the view: 70 % frontal, 15 % three-quarter, 15 % profile. The width factor
    // below must use the same limits.
    const bool profile = view >= 0.85;
    const double width_factor = view < 0.7 ? uniform(0.85, 1.0) : view < 0.85 ? uniform(0.4, 0.85) : uniform(0.05, 0.35);
    // Drawn for every view but used only by the profile branches for arms and legs.
    const double facing = unit() < 0.5 ? 1.0 : -1.0;

    // Per-bone foreshortening: most bones lie in the image plane, some
    // limbs point towards the camera.
    double f[15];
    // Fills all bones first; the lines below replace the values for head, neck, spine, collars and
    // pelvis, which leaves these for the arms and legs.
    for (double& v : f)
        v = unit() < 0.75 ? uniform(0.9, 1.0) : uniform(0.35, 0.9);
    f[face] = uniform(0.85, 1.0);
    f[neck] = uniform(0.7, 1.0);
    f[spine] = unit() < 0.85 ? uniform(0.9, 1.0) : uniform(0.65, 0.9);
    // In profile both factors are small: 0.1 * 0.95 leaves under a tenth of the collar's length
    // visible.
    f[left_collar] = width_factor * uniform(0.9, 1.0);
    f[right_collar] = width_factor * uniform(0.9, 1.0);
    f[left_pelvis] = width_factor * uniform(0.85, 1.0);
    f[right_pelvis] = width_factor * uniform(0.85, 1.0);
    // Lengths at a body scale of 1.
    double len[15];
    for (int b = 0; b < 15; ++b)
        len[b] = prop[b] * f[b];

    const double torso = uniform(-20.0, 20.0) * deg;
    // Neck and head angles build on the one before, so a leaning torso takes the head with it: at
    // most 40 degrees for the neck and 70 for the head.
    const double neck_angle = torso + clipped_normal(0.0, 8.0, -20.0, 20.0) * deg;
    const double head_angle = neck_angle + clipped_normal(0.0, 10.0, -30.0, 30.0) * deg;
    // Across the body towards +x (the person's left when facing the camera).
    const VPoint2D across(std::cos(torso), -std::sin(torso));

    std::vector<VPoint2D> p(16);
    // The chest is the origin. Every joint is stepped from one already placed, so the order of
    // these lines matters: chin before forehead, pelvis before hips.
    p[chest] = VPoint2D(0.0, 0.0);
    p[chin] = step(p[chest], -len[neck], down_at(neck_angle));
    p[forehead] = step(p[chin], -len[face], down_at(head_angle));
    // One angle with opposite signs on the two sides, so a positive value raises both shoulders
    // (smaller y).
    const double shrug = clipped_normal(0.0, 6.0, -20.0, 20.0) * deg;
    p[left_shoulder] = step(p[chest], len[left_collar], down_at(torso + 90.0 * deg + shrug));
    p[right_shoulder] = step(p[chest], len[right_collar], down_at(torso - 90.0 * deg - shrug));
    p[pelvis] = step(p[chest], len[spine], down_at(torso));
    p[left_hip] = step(p[pelvis], len[left_pelvis], across);
    p[right_hip] = step(p[pelvis], -len[right_pelvis], across);

    // Arms: side is +1 for the left arm (towards +x), -1 for the right.
    const bool sitting = unit() < 0.1;
    for (const double side : {1.0, -1.0}) {
        const bool left = side > 0.0;
        double upper, lower;
        if (profile) {
            // In profile both arms swing along the viewing direction, up to 120 degrees forwards
            // and 80 backwards, instead of sideways.
            upper = torso + clipped_normal(0.0, 30.0, -80.0, 120.0) * deg * facing;
            const double bend = unit() < 0.5 ? std::fabs(normal()) * 10.0 : uniform(0.0, 130.0);
            // The forearm turns only towards the front. With facing = -1, upper = -20 and bend =
            // 30 degrees, lower is -50.
            lower = upper + facing * bend * deg;
        } else {
            const double pick = unit();
            // More than half of the arms hang near the body, 30 % are spread over a wide range and
            // 15 % are raised.
            const double abduction = pick < 0.55   ? clipped_normal(12.0, 8.0, -10.0, 40.0)
                                     : pick < 0.85 ? uniform(-15.0, 100.0)
                                                   : uniform(100.0, 170.0);
            // Multiplying by side makes a positive angle point away from the body on both sides.
            upper = torso + side * abduction * deg;
            const double bend = unit() < 0.5 ? std::fabs(normal()) * 8.0 : uniform(0.0, 140.0);
            // Elbows bend towards the body or away from it.
            lower = upper + (unit() < 0.7 ? -side : side) * bend * deg;
        }
        const int shoulder = left ? left_shoulder : right_shoulder;
        const int elbow = left ? left_elbow : right_elbow, wrist = left ? left_wrist : right_wrist;
        p[elbow] = step(p[shoulder], len[left ? left_upper_arm : right_upper_arm], down_at(upper));
        p[wrist] = step(p[elbow], len[left ? left_lower_arm : right_lower_arm], down_at(lower));
    }
    // Legs: standing, walking or sitting.
    for (const double side : {1.0, -1.0}) {
        const bool left = side > 0.0;
        double upper, lower;
        if (profile) {
            if (sitting) {
                // A seated thigh points forwards and the shin turns back from it: 90 degrees with
                // a bend of 90 puts the shin straight down.
                upper = facing * uniform(60.0, 95.0) * deg;
                lower = upper - facing * uniform(60.0, 100.0) * deg;
            } else {
                upper = clipped_normal(0.0, 18.0, -45.0, 45.0) * deg;
                // The absolute value lets the knee bend only backwards, against the facing
                // direction.
                lower = upper - facing * std::fabs(normal()) * 15.0 * deg;
            }
        } else {
            const double abduction = unit() < 0.75 ? clipped_normal(4.0, 5.0, -8.0, 20.0) : uniform(-10.0, 45.0);
            // The legs follow half of the torso's lean; in profile they are measured from the
            // vertical alone.
            upper = 0.5 * torso + side * abduction * deg;
            const double bend = unit() < 0.75 ? std::fabs(normal()) * 5.0 : uniform(0.0, 100.0);
            lower = upper + (unit() < 0.5 ? -side : side) * bend * deg;
            // Has to come before the knee is placed, which reads the shortened length.
            if (sitting) {
                // Thighs towards the camera.
                len[left ? left_upper_leg : right_upper_leg] *= uniform(0.3, 0.6);
            }
        }
        const int hip = left ? left_hip : right_hip;
        const int knee = left ? left_knee : right_knee, ankle = left ? left_ankle : right_ankle;
        p[knee] = step(p[hip], len[left ? left_upper_leg : right_upper_leg], down_at(upper));
        p[ankle] = step(p[knee], len[left ? left_lower_leg : right_lower_leg], down_at(lower));
    }

    // The box of the pose at scale 1.
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const VPoint2D& q : p) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    // The lower limit keeps the divisions by bw and bh below finite for a degenerate box.
    const double bw = std::max(x1 - x0, 1e-6), bh = std::max(y1 - y0, 1e-6);

    // The scale and an image the body fits in; a body too large for every
    // image drawn is made smaller.
    double scale = uniform(min_scale, max_scale);
    double w = 0.0, h = 0.0;
    // Stops at the first image that holds the body at the drawn scale. After twenty misses the
    // last image is kept and the scale gives way instead.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The added 1 with the floor gives whole numbers from 800 up to and including 4000.
        const double long_side = std::floor(uniform(min_long_side, max_long_side + 1.0));
        // The ratio yields to the limits: 800 * 0.7 = 560 is raised to 600, and 4000 * 0.76 = 3040
        // is cut to 3000.
        const double short_side =
            std::min(max_short_side, std::max(min_short_side, std::floor(long_side * uniform(0.66, 0.76))));
        const bool portrait = unit() < 0.6;
        w = portrait ? short_side : long_side;
        h = portrait ? long_side : short_side;
        if (scale * bw <= fill * w && scale * bh <= fill * h)
            break;
    }
    // Changes nothing when an image fitted. Otherwise, for a box of 0.4 x 0.9 in a 600 x 800
    // image, the limit is 0.95 * min(1500, 889), about 844.
    scale = std::min(scale, fill * std::min(w / bw, h / bh));
    // The body fills at most 95 % of each side, so the range for the free margin is positive.
    // Subtracting scale * x0 puts the left edge of the box at the drawn margin.
    const double tx = uniform(0.0, w - scale * bw) - scale * x0;
    const double ty = uniform(0.0, h - scale * bh) - scale * y0;

    SyntheticPose pose;
    std::vector<VPoint2D> points;
    points.reserve(16);
    for (const VPoint2D& q : p)
        points.push_back(VPoint2D(tx + scale * q.x, ty + scale * q.y));
    pose.points = VPoint2DVec(std::move(points));
    // w and h are whole numbers already, so the conversion loses nothing.
    pose.width = static_cast<unsigned int>(w);
    pose.height = static_cast<unsigned int>(h);
    pose.scale = scale;
    pose.profile = profile;
    return pose;
}

// Continues the random stream: two calls for 2 poses give the same four as one call for 4 from the
// same state.
std::vector<SyntheticPose> SyntheticPoseGenerator::generate(unsigned int n)
{
    std::vector<SyntheticPose> out;
    out.reserve(n);
    for (unsigned int i = 0; i < n; ++i)
        out.push_back(next());
    return out;
}

// Keeps the order, so element i here and in inq_image_sizes belong to the same pose.
std::vector<VPoint2DVec> SyntheticPoseGenerator::inq_bodies(const std::vector<SyntheticPose>& poses)
{
    std::vector<VPoint2DVec> out;
    out.reserve(poses.size());
    for (const SyntheticPose& p : poses)
        out.push_back(p.points);
    return out;
}

// One point per pose, with the width as x and the height as y.
VPoint2DVec SyntheticPoseGenerator::inq_image_sizes(const std::vector<SyntheticPose>& poses)
{
    std::vector<VPoint2D> sizes;
    sizes.reserve(poses.size());
    for (const SyntheticPose& p : poses)
        sizes.push_back(VPoint2D(p.width, p.height));
    return VPoint2DVec(std::move(sizes));
}

}  // namespace BodySculpting
