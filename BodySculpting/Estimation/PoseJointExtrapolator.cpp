/*
 * Fills in joints that lie beyond the picture's edge, with bone lengths scaled from the person's
 * own visible bones. s_extrapolate gets the scale from s_body_scale, clears the joints that fail
 * trusted(), finds the torso's direction and then works outwards: hips, knees and ankles, elbows
 * and wrists, and last chest and pelvis. The order matters, since later steps read joints that
 * earlier ones may have set through Placer.
 */
#include "BodySculpting/Estimation/PoseJointExtrapolator.h"

#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"

#include <cmath>

namespace BodySculpting {

using HLXVisionLib::VPoint2D;

namespace {

using P = PersonPose;

// The skeleton's bones by their joints, in bone order.
constexpr int bone_joints[15][2] = {{0, 1},  {1, 2},   {2, 3},   {2, 6},   {3, 4},   {6, 7},   {4, 5},  {7, 8},
                                    {2, 9},  {9, 10},  {9, 13},  {10, 11}, {13, 14}, {11, 12}, {14, 15}};
// Indices into both bone_joints and the proportions: 4, for example, is the pair {3, 4}. The right
// limbs are given the left ones' lengths, so only left bones are named.
enum Bone { spine = 8, left_pelvis = 9, left_upper_arm = 4, left_lower_arm = 6, left_upper_leg = 11,
            left_lower_leg = 13 };

// A NaN confidence fails the comparison too. Placed joints carry 0.05 and so do not pass: they
// cannot feed the scale, and a second extrapolation clears them and works them out again.
bool trusted(const PersonPose& p, int j)
{
    const VPoint2D& q = p.joints[size_t(j)];
    return p.confidence[size_t(j)] >= PoseJointExtrapolator::trust && std::isfinite(q.x) && std::isfinite(q.y);
}

// Set: trusted or placed before.
bool known(const PersonPose& p, int j)
{
    const VPoint2D& q = p.joints[size_t(j)];
    return p.confidence[size_t(j)] > 0 && std::isfinite(q.x) && std::isfinite(q.y);
}

// A vector of no length gives a default point instead of a division by zero.
VPoint2D unit(const VPoint2D& v)
{
    const double n = std::hypot(v.x, v.y);
    return n > 0 ? VPoint2D(v.x / n, v.y / n) : VPoint2D();
}

VPoint2D along(const VPoint2D& from, const VPoint2D& direction, double length)
{
    return VPoint2D(from.x + direction.x * length, from.y + direction.y * length);
}

// Half-open, like the pixels: in a picture 640 wide, x = 0 is inside and x = 640 is outside.
// Written as a negated inside test, it counts NaN as outside, which is why place checks for finite
// values first.
bool outside(const VPoint2D& p, unsigned cols, unsigned rows)
{
    return !(p.x >= 0 && p.y >= 0 && p.x < double(cols) && p.y < double(rows));
}

struct Placer
{
    PersonPose* person;
    unsigned cols, rows;
    int placed = 0;

    // Places joint j at p when it is not known and p is outside.
    void place(int j, const VPoint2D& p)
    {
        if (known(*person, j) || !std::isfinite(p.x) || !std::isfinite(p.y) || !outside(p, cols, rows))
            return;
        person->joints[size_t(j)] = VPoint2D(p.x, p.y);
        person->confidence[size_t(j)] = PoseJointExtrapolator::placed_confidence;
        ++placed;
    }
};

}  // namespace

const std::array<double, 15>& PoseJointExtrapolator::s_bone_proportions()
{
    static const std::array<double, 15> proportions = [] {
        const SkeletonScaleEstimator estimator;
        const HLXVisionLib::VArray props = estimator.inq_proportions(SkeletonScaleEstimator::inq_builtin_prior_mean());
        // Starts at zero, so a bone without a proportion from the estimator stays 0 and
        // s_body_scale skips it instead of dividing by it.
        std::array<double, 15> out{};
        for (unsigned b = 0; b < 15 && b < props.inq_no_elements(); ++b)
            out[b] = props.inq_data_ptr()[b];
        return out;
    }();
    return proportions;
}

double PoseJointExtrapolator::s_body_scale(const PersonPose& person)
{
    const std::array<double, 15>& props = s_bone_proportions();
    double scale = 0;
    for (int b = 0; b < 15; ++b) {
        const int a = bone_joints[b][0], c = bone_joints[b][1];
        if (!trusted(person, a) || !trusted(person, c) || !(props[size_t(b)] > 0))
            continue;
        const VPoint2D& p = person.joints[size_t(a)];
        const VPoint2D& q = person.joints[size_t(c)];
        // A bone of 90 pixels with proportion 0.1 suggests 900, one of 60 pixels with the same
        // proportion 600; the 900 stays.
        scale = std::max(scale, std::hypot(q.x - p.x, q.y - p.y) / props[size_t(b)]);
    }
    return scale;
}

int PoseJointExtrapolator::s_extrapolate(PersonPose* person, unsigned cols, unsigned rows)
{
    if (!person || cols == 0 || rows == 0)
        return 0;
    const double scale = s_body_scale(*person);
    // This return comes before the clearing below, so a person without a usable scale keeps the
    // joints as they were.
    if (!(scale > 0) || !std::isfinite(scale))
        return 0;
    // Untrusted joints are not the networks' word: they go, and come back
    // only where the picture cuts them off.
    for (int j = 0; j < P::no_joints; ++j)
        if (!trusted(*person, j)) {
            person->joints[size_t(j)] = VPoint2D();
            person->confidence[size_t(j)] = 0;
        }
    const std::array<double, 15>& props = s_bone_proportions();
    const auto length = [&](int bone) { return scale * props[size_t(bone)]; };
    Placer placer{person, cols, rows};
    // A reference, not a copy: joints written by placer are seen by the steps that follow.
    const auto& J = person->joints;
    // From here on a return of 0 still leaves the untrusted joints cleared.
    if (!known(*person, P::left_shoulder) || !known(*person, P::right_shoulder))
        return 0;
    const VPoint2D shoulders = (J[P::left_shoulder] + J[P::right_shoulder]) * 0.5;
    // Points from the right shoulder to the left one; the signs of the hip offsets below depend on
    // it.
    const VPoint2D across = unit(J[P::left_shoulder] - J[P::right_shoulder]);

    // The torso's direction.
    VPoint2D down;
    if (known(*person, P::left_hip) && known(*person, P::right_hip)) {
        down = unit((J[P::left_hip] + J[P::right_hip]) * 0.5 - shoulders);
    } else {
        down = VPoint2D(-across.y, across.x);
        VPoint2D head;
        if (known(*person, P::chin))
            head = J[P::chin];
        else if (known(*person, P::forehead))
            head = J[P::forehead];
        else
            return 0;
        // The perpendicular can point either way, and the head decides. With across = (1, 0), down
        // starts as (0, 1); a head at up = (0, -50) gives a product of -50, so down stays. A
        // positive product means it points at the head and is flipped.
        const VPoint2D up = head - shoulders;
        if (down.x * up.x + down.y * up.y > 0)
            down = down * -1.0;
    }
    if (down.x == 0 && down.y == 0)
        return 0;

    // Hips.
    const double torso = length(spine) / 0.8;
    const double side = length(left_pelvis);
    // Pythagoras: the pelvis lies a tenth of the torso above the hips' midpoint, and side is the
    // slanted line from it to a hip. With torso 100 and side 26, half is sqrt(676 - 100) = 24. The
    // max keeps the root real when side is shorter than that tenth.
    const double half = std::sqrt(std::max(0.0, side * side - 0.01 * torso * torso));
    if (!known(*person, P::left_hip) && !known(*person, P::right_hip)) {
        const VPoint2D hips = along(shoulders, down, torso);
        placer.place(P::left_hip, along(hips, across, half));
        placer.place(P::right_hip, along(hips, across, -half));
    } else if (!known(*person, P::left_hip)) {
        // The known hip is the anchor here, so the other one goes a full hip width from it,
        // whatever the torso length says.
        placer.place(P::left_hip, along(J[P::right_hip], across, 2 * half));
    } else if (!known(*person, P::right_hip)) {
        placer.place(P::right_hip, along(J[P::left_hip], across, -2 * half));
    }
    // Knees and elbows along the torso, ankles and wrists along their
    // parents' bones.
    const int legs[2][3] = {{P::left_hip, P::left_knee, P::left_ankle}, {P::right_hip, P::right_knee, P::right_ankle}};
    const int arms[2][3] = {{P::left_shoulder, P::left_elbow, P::left_wrist},
                            {P::right_shoulder, P::right_elbow, P::right_wrist}};
    for (const auto& leg : legs) {
        // A hip that would have fallen inside the picture is still unset, and the chain stops
        // there; the same holds for an unset knee and its ankle.
        if (known(*person, leg[0]))
            placer.place(leg[1], along(J[size_t(leg[0])], down, length(left_upper_leg)));
        if (known(*person, leg[0]) && known(*person, leg[1]))
            placer.place(leg[2], along(J[size_t(leg[1])], unit(J[size_t(leg[1])] - J[size_t(leg[0])]),
                                       length(left_lower_leg)));
    }
    for (const auto& arm : arms) {
        // Needs no test of the shoulder: both are known since the early return above.
        placer.place(arm[1], along(J[size_t(arm[0])], down, length(left_upper_arm)));
        if (known(*person, arm[1]))
            placer.place(arm[2], along(J[size_t(arm[1])], unit(J[size_t(arm[1])] - J[size_t(arm[0])]),
                                       length(left_lower_arm)));
    }
    // Chest and pelvis follow the hips as the person pose sets them.
    if (!known(*person, P::chest) && known(*person, P::left_hip) && known(*person, P::right_hip)) {
        // Written directly and not through placer, so these two are set even inside the picture
        // and do not enter the returned count.
        const VPoint2D hips = (J[P::left_hip] + J[P::right_hip]) * 0.5;
        person->joints[P::chest] = shoulders + (hips - shoulders) * 0.1;
        person->joints[P::pelvis] = shoulders + (hips - shoulders) * 0.9;
        person->confidence[P::chest] = person->confidence[P::pelvis] = placed_confidence;
    }
    return placer.placed;
}

}  // namespace BodySculpting
