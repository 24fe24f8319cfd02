// Skeletons for the body-model tests: a standing person and random poses.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <cmath>
#include <random>
#include <vector>

namespace bodytest {

using BodySculpting::Skeleton;
using BodySculpting::SkeletonInitialiser;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

// A person facing the camera, arms hanging slightly out, in joint order,
// all pinned. Face 60 px, about 7.5 heads tall.
inline std::vector<VPoint2D> standing_points()
{
    return {
        {200, 100}, {200, 160}, {200, 200},                  // forehead, chin, chest
        {250, 205}, {265, 290}, {275, 370},                  // left shoulder, elbow, wrist
        {150, 205}, {135, 290}, {125, 370},                  // right shoulder, elbow, wrist
        {200, 380},                                          // pelvis
        {232, 390}, {238, 510}, {242, 630},                  // left hip, knee, ankle
        {168, 390}, {162, 510}, {158, 630},                  // right hip, knee, ankle
    };
}

inline Skeleton standing_skeleton()
{
    return SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(standing_points()));
}

// The standing person with every joint moved by up to spread pixels.
inline Skeleton jittered_skeleton(std::mt19937& rng, double spread)
{
    std::uniform_real_distribution<double> d(-spread, spread);
    std::vector<VPoint2D> p = standing_points();
    for (VPoint2D& q : p)
        q = VPoint2D(q.x + d(rng), q.y + d(rng));
    return SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
}

}  // namespace bodytest
