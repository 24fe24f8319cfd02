// The next-joint search of the skeleton positioner (update_next_skeleton_point)
// with a mixture positioner over "rotated_x_y" trained on 600 generated people
// and an image cost that cuts the bone's mid patch of a drawn figure,
// describes it by the mean grey of the patch's column quarters and scores it
// by the contrast between the bone and its ends; the colour model is the
// cost's own. The wrist of a generated person is searched for after the
// head, the right shoulder and the right elbow.
//
// BM_NextJointSearch: one search, quick (750 samples) or thorough (4500),
// on one thread or on every processor (the two scoring loops run in
// parallel, and so do the mean-shift runs of the thorough search; sampling
// and the colour fit run on the caller).
// BM_ConditionedSamples: the prior samples of the same search alone (on one
// thread), for the share of the search that does not run in parallel.
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonImageFeatureCostBase.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMoG.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/BodySculpting/Skeleton/SkeletonImageFeatureCostTestSupport.h"

#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

using bodytest::QuarterMeans;

// Bright between the joints (the two middle quarters), dark beyond.
class ContrastCost : public SkeletonImageFeatureCostBase
{
public:
    using SkeletonImageFeatureCostBase::SkeletonImageFeatureCostBase;

protected:
    bool train_classifier(const VArray&, const VArray&) override { return true; }
    double inq_descriptor_confidence(const VArray& d, int) const override
    {
        const double* v = d.inq_data_ptr();
        const double contrast = (v[1] + v[2]) - 0.5 * (v[0] + v[3]);
        return 1.0 / (1.0 + std::exp(-(contrast - 20.0) / 10.0));
    }
    double inq_null_confidence(const VArray& d, int j) const override { return inq_descriptor_confidence(d, j); }
};

struct Scene {
    std::unique_ptr<SkeletonPositionerMoG> positioner;
    std::shared_ptr<ContrastCost> cost;
    VImage image;
    Skeleton start;

    Scene()
    {
        QTemporaryDir dir;
        const ZFileLocation saved = ZDataPath::inq_app_folder_path();
        ZDataPath::set_app_folder_path(ZFileLocation(dir.path(), true));
        SyntheticPoseGenerator g(5);
        const std::vector<SyntheticPose> poses = g.generate(600);
        SkeletonPositionerBase::write_training_data(VString((dir.path() + "/skeletons.bin").toUtf8().constData()),
                                                    SyntheticPoseGenerator::inq_bodies(poses),
                                                    SyntheticPoseGenerator::inq_image_sizes(poses));
        VSRand(1);
        positioner.reset(new SkeletonPositionerMoG("rotated_x_y", 4));
        ZDataPath::set_app_folder_path(saved);

        SyntheticPoseGenerator people(77);
        const SyntheticPose pose = people.next();
        start = SkeletonInitialiser::make_skeleton_from_points(pose.points);
        cv::Mat m(static_cast<int>(pose.height), static_cast<int>(pose.width), CV_8UC3, cv::Scalar(30, 40, 90));
        for (unsigned int b = 0; b < start.inq_no_edges(); ++b) {
            const SkeletonEdge* e = start.inq_edge(b);
            const VPoint2D p = e->inq_vertex1_position(), q = e->inq_vertex2_position();
            cv::line(m, cv::Point(static_cast<int>(p.x), static_cast<int>(p.y)),
                     cv::Point(static_cast<int>(q.x), static_cast<int>(q.y)), cv::Scalar(220, 180, 150),
                     std::max(4, static_cast<int>(pose.scale / 60.0)));
        }
        image = VImage(m, false);
        // Head, right shoulder and right elbow placed; the wrist is next.
        start.set_vertex_pinned_flag_all(false);
        for (const char* name : {"forehead", "chin", "right_shoulder", "right_elbow"})
            start.set_vertex_pinned_flag(static_cast<int>(SkeletonPositionerBase::inq_data_indices({name})[0]), true);
        cost = std::make_shared<ContrastCost>(image);
        cost->set_feature_descriptor(std::make_shared<QuarterMeans>(8, 32));
        positioner->set_image_cost(cost);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_NextJointSearch(benchmark::State& state)
{
    Scene& s = scene();
    const bool thorough = state.range(0) != 0;
    omp_set_num_threads(state.range(1) ? omp_get_num_procs() : 1);
    for (auto _ : state) {
        Skeleton k = s.start;
        VSRand(19);
        benchmark::DoNotOptimize(s.positioner->update_next_skeleton_point(k, s.image, thorough));
    }
    omp_set_num_threads(omp_get_num_procs());
}
BENCHMARK(BM_NextJointSearch)
    ->ArgNames({"thorough", "all_cores"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ConditionedSamples(benchmark::State& state)
{
    Scene& s = scene();
    omp_set_num_threads(1);
    const SkeletonRepresentationBase& rep = s.positioner->inq_representation();
    const unsigned int w = s.image.inq_no_cols(), h = s.image.inq_no_rows();
    const VArray column = rep.convert_skeleton_to_representation(s.start, w, h);
    const unsigned int rows = s.positioner->inq_modelled_length(), q = rep.inq_no_values_per_vertex();
    VArray x(rows, 1), known(rows, 1), target(rows, 1);
    const VArray pinned = s.start.inq_pinned_array();
    for (unsigned int r = 0; r < rows; ++r) {
        x.inq_data_ptr()[r] = column.inq_data_ptr()[r];
        known.inq_data_ptr()[r] = r >= 16 * q || pinned.inq_data_ptr()[r / q] != 0.0 ? 1.0 : 0.0;
    }
    const unsigned int wrist = SkeletonPositionerBase::inq_data_indices({VString("right_wrist")})[0];
    for (unsigned int r = wrist * q; r < (wrist + 1) * q; ++r)
        target.inq_data_ptr()[r] = 1.0;
    for (auto _ : state) {
        VSRand(19);
        benchmark::DoNotOptimize(s.positioner->inq_skeleton_vertex_hypothesies(
            x, known, target, state.range(0) ? 4500u : 750u, nullptr));
    }
    omp_set_num_threads(omp_get_num_procs());
}
BENCHMARK(BM_ConditionedSamples)->ArgNames({"thorough"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
