// Feeds arbitrary bytes to the readers of the skeleton data files through a
// scratch file; the first byte picks the reader and a variant, the rest is
// the file:
//   0 the positioner's mixture file (SkeletonPositionerMoG::load), for the
//     "rotated_x_y" or the "x_y" representation; a refused file leaves the
//     positioner without a model, an accepted one holds a mixture of the
//     representation's length that completes a skeleton or refuses to,
//     either way leaving the pinned joints where they were;
//   1 the training file (SkeletonPositionerBase::load_training_data) for
//     one of the four representations: a matrix of the modelled length,
//     finite, with no more columns than the bytes could carry;
//   2 the scale estimator's prior file: a prior of nine finite means and
//     positive deviations, and a fit whose estimate is a number.
// Shared by the libFuzzer harness and the regression test over its corpus;
// any inconsistency aborts.
#pragma once

#include "fuzz/fuzz_support.h"

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMoG.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_skeleton_data_files_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;

using fuzz_support::check;
using fuzz_support::write_file;

inline const char* const representation_names[4] = {"rotated_x_y", "x_y", "orientation_distance",
                                                     "parent_orientation_distance"};

// A person standing in a 600 x 800 picture, head and right arm pinned.
inline Skeleton fuzz_person()
{
    const std::vector<VPoint2D> p = {{300, 100}, {300, 160}, {300, 200}, {350, 205}, {365, 290}, {375, 370},
                                     {250, 205}, {235, 290}, {225, 370}, {300, 380}, {332, 390}, {338, 510},
                                     {342, 630}, {268, 390}, {262, 510}, {258, 630}};
    Skeleton s = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
    for (int j : {2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15})
        s.set_vertex_pinned_flag(j, false);
    return s;
}

inline void mixture_file(const std::string& path, unsigned int variant)
{
    SkeletonPositionerMoG p;
    check(p.set_representation_type(representation_names[variant % 2]));
    bool ok = false;
    try {
        ok = p.load(VString(path.c_str()));
    } catch (const VException&) {
        check(false);
    }
    if (!ok) {
        check(p.inq_model_no_dims() == 0);
        return;
    }
    check(p.inq_model_no_dims() == p.inq_modelled_length());
    check(p.inq_no_components() == p.inq_mixture().inq_no_gaussians() && p.inq_no_components() > 0);
    // Completion climbs from every component's mean: keep it to mixtures
    // a real model file could be.
    if (p.inq_no_components() > 16)
        return;
    Skeleton s = fuzz_person();
    const VPoint2DVec before = s.inq_vertex_position_vector();
    const bool done = p.update_skeleton_points(s, VRect(600, 800));
    const VPoint2DVec after = s.inq_vertex_position_vector();
    check(after.inq_no_points() == 16);
    for (unsigned int j = 0; j < 16; ++j) {
        if (!done) {
            // A refused completion changes nothing.
            check(after[j].x == before[j].x && after[j].y == before[j].y);
            continue;
        }
        check(std::isfinite(after[j].x) && std::isfinite(after[j].y));
        // Pinned joints come back through the head's frame, which may
        // shrink them about the chin by one pixel in 60.
        if (s.inq_vertex(j)->pinned_flag)
            check(std::fabs(after[j].x - before[j].x) < 10.0 && std::fabs(after[j].y - before[j].y) < 10.0);
    }
}

inline void training_file(const std::string& path, size_t size, unsigned int variant)
{
    const std::unique_ptr<SkeletonRepresentationBase> rep =
        SkeletonRepresentationBase::new_instance(representation_names[variant % 4]);
    VArray columns;
    try {
        columns = SkeletonPositionerBase::load_training_data(VString(path.c_str()), *rep);
    } catch (const VException&) {
        check(false);
    }
    if (columns.inq_is_empty())
        return;
    check(columns.inq_no_rows() == rep->inq_modelled_length());
    // A body takes a count and sixteen points of 20 bytes, its size another
    // 20 bytes.
    check(static_cast<size_t>(columns.inq_no_cols()) * (4 + 16 * 20 + 20) <= size);
    check(columns.inq_is_finite());
}

inline void scale_prior_file(const std::string& path)
{
    std::unique_ptr<SkeletonScaleEstimator> e;
    try {
        e = std::make_unique<SkeletonScaleEstimator>(VString(path.c_str()));
    } catch (const VException&) {
        check(false);
    }
    const VProbModelMVarGauss& prior = e->inq_logit_prior();
    check(prior.inq_no_dims() == 9);
    for (unsigned int c = 0; c < 9; ++c)
        check(std::isfinite(prior.inq_mean().inq_data_ptr()[c]));
    const SkeletonScaleEstimate estimate = e->fit_scale(fuzz_person());
    check(!std::isnan(estimate.scale));
    check(estimate.props.inq_no_elements() == 15);
    double total = 0.0;
    for (unsigned int b = 0; b < 15; ++b)
        total += estimate.props.inq_data_ptr()[b];
    check(std::fabs(total - 1.0) < 1e-6);
}

}  // namespace fuzz_skeleton_data_files_detail

inline QtMessageHandler fuzz_skeleton_data_files_silence()
{
    return qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_skeleton_data_files_one(const uint8_t* data, size_t size, const std::string& path)
{
    using namespace fuzz_skeleton_data_files_detail;
    if (size < 1 || size > (1u << 20))
        return;
    write_file(path, data + 1, size - 1);
    const unsigned int variant = data[0] / 3u;
    switch (data[0] % 3) {
    case 0:
        mixture_file(path, variant);
        break;
    case 1:
        training_file(path, size - 1, variant);
        break;
    default:
        scale_prior_file(path);
        break;
    }
}
