/*
 * Turns random poses into shape vectors for training. Each pose, reshaped first for women, becomes
 * a skeleton and a body model; its vector is computed, the curve rows are overwritten with random
 * magnitudes and offsets, and the result becomes one column of the output. Poses and curve
 * variation come from two separate random streams, and a rejected pose uses up numbers of the
 * first only. Because the streams are sequential, adding, removing or reordering a draw changes
 * the bodies that follow for the same seed.
 */
#include "BodySculpting/Training/SyntheticCurveTrainingGenerator.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VException;
using HLXVisionLib::VFile;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VString;

namespace BodySculpting {

namespace {

const double s_pi = 3.14159265358979323846;

// Positions in the pose's point list. They must agree with the joint order in which
// SyntheticPoseGenerator::next() fills it.
enum Joint : unsigned int {
    chest = 2,
    left_shoulder = 3,
    right_shoulder = 6,
    pelvis = 9,
    left_hip = 10,
    right_hip = 13,
};

// t is not limited: above 1 the point lies beyond b, which to_female uses to push the hips
// outwards.
VPoint2D lerp(const VPoint2D& a, const VPoint2D& b, double t)
{
    return VPoint2D(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

}  // namespace

SyntheticCurveTrainingGenerator::SyntheticCurveTrainingGenerator(std::uint64_t seed)
    : poses(seed), noise(seed ^ 0x9e3779b97f4a7c15ull)
{
}

// Works on a copy and returns any other number of points unchanged. Elbows, wrists, knees and
// ankles stay in place, so the upper arms and thighs change in length and direction.
VPoint2DVec SyntheticCurveTrainingGenerator::to_female(const VPoint2DVec& points)
{
    std::vector<VPoint2D> p = *points.inq_p_points();
    if (p.size() != SkeletonInitialiser::inq_no_skeleton_vertices())
        return points;
    const VPoint2D c = p[chest], old_pelvis = p[pelvis];
    // Each shoulder 8 % of the shoulder width nearer the chest.
    const double width = std::hypot(p[left_shoulder].x - p[right_shoulder].x, p[left_shoulder].y - p[right_shoulder].y);
    // The width was measured before this loop, so moving the first shoulder does not affect the
    // second. With width 100 and a shoulder 50 from the chest, t is 0.08 * 100 / 50 = 0.16, a move
    // of 8. The limit of 1 stops a shoulder at the chest instead of past it.
    for (unsigned int s : {left_shoulder, right_shoulder}) {
        const double d = std::hypot(c.x - p[s].x, c.y - p[s].y);
        if (d > 0.0)
            p[s] = lerp(p[s], c, std::min(0.08 * width / d, 1.0));
    }
    // The pelvis 3 % of the torso lower, the hips with it, then each hip 12 %
    // of the hip width farther out.
    const VPoint2D drop((old_pelvis.x - c.x) * 0.03, (old_pelvis.y - c.y) * 0.03);
    p[pelvis] = VPoint2D(old_pelvis.x + drop.x, old_pelvis.y + drop.y);
    const double hips = std::hypot(p[left_hip].x - p[right_hip].x, p[left_hip].y - p[right_hip].y);
    // Hip and pelvis drop together, so d is still their distance in the pose. With hips 60 apart
    // and d = 30 the factor is 1.24 and the hip ends 37.2 from the pelvis, 7.2 farther out. A hip
    // on the pelvis has no outward direction and only drops.
    for (unsigned int h : {left_hip, right_hip}) {
        const VPoint2D moved(p[h].x + drop.x, p[h].y + drop.y);
        const double d = std::hypot(moved.x - p[pelvis].x, moved.y - p[pelvis].y);
        p[h] = d > 0.0 ? lerp(p[pelvis], moved, 1.0 + 0.12 * hips / d) : moved;
    }
    return VPoint2DVec(p);
}

VArray SyntheticCurveTrainingGenerator::generate(unsigned int n, bool female)
{
    BodyModelVectoriser vectoriser;
    VArray out;
    unsigned int made = 0;
    // Counts accepted bodies only, so skipped poses leave no gaps in the columns. n = 0 gives an
    // empty array.
    while (made < n) {
        VPoint2DVec points = poses.next().points;
        if (female)
            points = to_female(points);
        BodyModel model(SkeletonInitialiser::make_skeleton_from_points(points), nullptr);
        if (!model.init_curve_sets())
            continue;
        model.compute_curve_stats();
        VArray v = vectoriser.inq_body_model_vector(&model);
        if (static_cast<int>(v.inq_no_elements()) != BodyModelVectoriser::s_inq_vector_length(&model) ||
            v.inq_no_elements() == 0)
            continue;
        // Sized only now because the number of rows is known from the first accepted vector.
        if (out.inq_is_empty())
            out = VArray(v.inq_no_elements(), n);
        // Points into v, so the writes below change the vector that set_col stores at the end.
        double* p = v.inq_data_ptr();
        // The exponential keeps the factor positive: a normal value of 1 gives about 1.13, -1
        // about 0.89.
        const double thickness = std::exp(0.12 * noise.normal());
        const std::vector<BodyCurveSet*> sets = model.inq_curve_sets();
        for (unsigned int s = 0; s < sets.size(); ++s) {
            const double shared = 0.1 * noise.normal();
            const std::vector<BodyCurve*> curves = sets[s]->inq_curves();
            for (unsigned int c = 0; c < curves.size(); ++c) {
                const BodyCurveParams params = sets[s]->inq_curve_positioner()->inq_params(static_cast<int>(c));
                // A curve of k - 1 splines has k knots; its magnitudes and its offsets each fill k
                // rows in a row.
                const int k = curves[c]->inq_no_splines() + 1;
                const int rows = vectoriser.inq_position_in_vector(&model, static_cast<int>(s), static_cast<int>(c), false);
                const int offsets = vectoriser.inq_position_in_vector(&model, static_cast<int>(s), static_cast<int>(c), true);
                // A curve without a bone is never widened; the null test has to come before the
                // questions about its bones.
                const bool wider = female && curves[c]->inq_bone() != nullptr &&
                                   (curves[c]->inq_bone_used(VString("left_upper_leg")) ||
                                    curves[c]->inq_bone_used(VString("right_upper_leg")));
                double amplitude[3], phase[3];
                for (int q = 0; q < 3; ++q) {
                    // The deviations fall as 0.08, 0.04 and 0.027, so the slowest wave shapes the
                    // curve most.
                    amplitude[q] = 0.08 / (q + 1) * noise.normal();
                    phase[q] = noise.uniform(0.0, 2.0 * s_pi);
                }
                for (int i = 0; i < k; ++i) {
                    // Runs from 0 to 1 along the curve; a single knot gets 0 instead of a division
                    // by zero.
                    const double u = k > 1 ? static_cast<double>(i) / (k - 1) : 0.0;
                    double wave = 0.0;
                    for (int q = 0; q < 3; ++q)
                        wave += amplitude[q] * std::sin((q + 1) * s_pi * u + phase[q]);
                    const double own = 0.03 * noise.normal();
                    const double m =
                        params.mean_dist * thickness * (1.0 + shared + wave + own) * (wider ? 1.1 : 1.0);
                    // With mean_dist 0.5, thickness 1.1 and variations adding up to 0.1, m is 0.5
                    // * 1.1 * 1.1 = 0.605, or 0.6655 on a widened curve.
                    p[rows + i] = std::min(std::max(m, 0.0), 10.0);
                    // The end knots take no random number, so the count of draws depends on the
                    // number of knots.
                    p[offsets + i] = i == 0 || i == k - 1 ? 0.0 : 0.01 * noise.normal();
                }
            }
        }
        out.set_col(static_cast<int>(made), v);
        ++made;
    }
    return out;
}

// Success needs the flush as well as the write, and the file is closed before a failure is
// reported. A VException becomes a warning and false; other exceptions pass through.
bool SyntheticCurveTrainingGenerator::write(const VString& path, const VArray& bodies)
{
    try {
        VFile file(path, VFile::WRITE);
        const bool ok = bodies.write_as_float(&file) && file.flush();
        file.close();
        if (!ok)
            VWarn(VString("SyntheticCurveTrainingGenerator::write -- could not write ") + path + VString("\n"));
        return ok;
    } catch (const VException& e) {
        VWarn("SyntheticCurveTrainingGenerator::write -- %s\n", e.what());
        return false;
    }
}

}  // namespace BodySculpting
