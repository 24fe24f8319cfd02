// Feeds arbitrary bytes to the readers of the body project's data files
// through a scratch file; the first byte picks the reader and a variant, the
// rest is the file:
//   0 a curve statistics' training file (BodyCurveSetComputeStats): a file
//     that is not an array of floats of 648 rows leaves the statistics
//     uninitialised; an accepted one holds 648 rows and no more bodies than
//     the bytes could carry, and gives the standing person finite Gaussians
//     of each set's dimension; the person's priors from it (the variant
//     picks male or female) span their sets;
//   1 the skeleton positioner's mixture file, for the "rotated_x_y" or the
//     "x_y" representation (the checks of fuzz_skeleton_data_files).
// Shared by the libFuzzer harness and the regression test over its corpus;
// any inconsistency aborts.
#pragma once

#include "fuzz/fuzz_skeleton_data_files.h"
#include "fuzz/fuzz_support.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VString.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_body_data_files_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;

using fuzz_support::check;

// The harness's person with the curve table's five sets.
inline BodyModel& fuzz_body()
{
    static BodyModel* body = [] {
        auto* m = new BodyModel(fuzz_skeleton_data_files_detail::fuzz_person(), nullptr);
        check(m->init_curve_sets());
        return m;
    }();
    return *body;
}

inline void training_file(const std::string& path, size_t size, unsigned int variant)
{
    std::unique_ptr<BodyCurveSetComputeStats> stats;
    try {
        stats = std::make_unique<BodyCurveSetComputeStats>(VString(path.c_str()), variant % 2 == 0);
    } catch (const VException&) {
        check(false);
    }
    if (!stats->inq_initialised())
        return;
    const VArray& t = stats->inq_training_vectors();
    check(t.inq_no_rows() == 648 && t.inq_no_layers() == 1);
    // A body takes 648 floats.
    check(static_cast<size_t>(t.inq_no_cols()) * 648 * 4 <= size);
    // Keep the fits to files a real training file could be.
    if (t.inq_no_cols() > 400)
        return;
    BodyModel& body = fuzz_body();
    for (unsigned int s = 0; s < body.inq_no_curve_sets(); ++s) {
        const BodyCurveSet* set = body.inq_curve_set(s);
        const VProbModelMVarGauss g = stats->inq_stats(*body.inq_skeleton(), set);
        const unsigned int n = static_cast<unsigned int>(set->inq_no_spline_positions());
        check(g.inq_no_dims() == n);
        const VArray c = g.inq_full_covariance();
        check(c.inq_no_elements() == n * n);
        check(g.inq_mean().inq_is_finite() && c.inq_is_finite());
    }
    body.inq_face()->set_female(variant % 4 >= 2);
    body.init_curve_stats(false, stats.get(), stats.get());
    for (BodyCurveSet* set : body.inq_curve_sets())
        check(set->inq_curve_positioner()->inq_gaussian().inq_no_dims() ==
              static_cast<unsigned int>(set->inq_no_spline_positions()));
}

}  // namespace fuzz_body_data_files_detail

inline QtMessageHandler fuzz_body_data_files_silence()
{
    return qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_body_data_files_one(const uint8_t* data, size_t size, const std::string& path)
{
    if (size < 1 || size > (1u << 20))
        return;
    fuzz_support::write_file(path, data + 1, size - 1);
    const unsigned int variant = data[0] / 2u;
    if (data[0] % 2 == 0)
        fuzz_body_data_files_detail::training_file(path, size - 1, variant);
    else
        fuzz_skeleton_data_files_detail::mixture_file(path, variant);
}
