// Feeds arbitrary bytes to the training-file readers of the skeleton image
// feature cost through a scratch file; the first byte picks the reader, the
// rest is the file:
//   even: "bodymodels_images.bin" (load_training_data_full);
//   odd: one "*.bin" of a project folder (load_training_data).
// A refused file leaves no training set; an accepted one gives one image,
// one sixteen-joint skeleton and one 0/1 exclusion value per joint for each
// example, images no larger than the bytes could carry, and training arrays
// (of a small block descriptor, with two null examples) of the right shapes
// and finite values; the colour model of the first example's joints answers
// with numbers. Shared by the libFuzzer harness and the regression test
// over its corpus; any inconsistency aborts.
#pragma once

#include "fuzz/fuzz_support.h"

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonImageFeatureCostBase.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Skeleton/SkeletonImageFeatureCostTestSupport.h"

#include <QDir>
#include <QString>
#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_feature_cost_training_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;

using fuzz_support::check;
using fuzz_support::write_file;

using bodytest::QuarterMeans;

// Confidence by brightness of the middle quarters.
class BrightCost : public SkeletonImageFeatureCostBase
{
public:
    using SkeletonImageFeatureCostBase::SkeletonImageFeatureCostBase;

protected:
    bool train_classifier(const VArray& features, const VArray& labels) override
    {
        return features.inq_no_cols() == labels.inq_no_elements();
    }
    double inq_descriptor_confidence(const VArray& d, int) const override
    {
        return (d.inq_data_ptr()[1] + d.inq_data_ptr()[2]) / 510.0;
    }
    double inq_null_confidence(const VArray& d, int j) const override { return inq_descriptor_confidence(d, j); }
};

inline void check_training_set(const BrightCost& cost, bool ok, size_t size)
{
    const unsigned int n = cost.inq_no_training_examples();
    if (!ok) {
        check(n == 0);
        return;
    }
    check(cost.inq_training_skeletons().size() == n && cost.inq_training_exclusion_masks().size() == n);
    for (unsigned int e = 0; e < n; ++e) {
        check(cost.inq_training_skeletons()[e].inq_no_vertices() == 16);
        const VArray& mask = cost.inq_training_exclusion_masks()[e];
        check(mask.inq_no_elements() == 16);
        for (unsigned int j = 0; j < 16; ++j)
            check(mask.inq_data_ptr()[j] == 0.0 || mask.inq_data_ptr()[j] == 1.0);
        const VImage& image = cost.inq_training_images()[e];
        // Each image is stored pixel by pixel, so none is larger than the
        // file (the models share their images).
        check(static_cast<double>(image.inq_no_elements()) <= static_cast<double>(size));
    }
}

inline void exercise(BrightCost& cost)
{
    const unsigned int n = cost.inq_no_training_examples();
    if (n == 0 || n > 64)
        return;
    cost.set_feature_descriptor(std::make_shared<QuarterMeans>());
    cost.set_no_null_examples(2);
    VSRand(1);
    const std::vector<VArray> arrays = cost.extract_training_descriptor_features_null();
    check(arrays.size() == SkeletonImageFeatureCostBase::no_descriptor_arrays);
    for (unsigned int a = 0; a < arrays.size(); ++a) {
        check(arrays[a].inq_no_rows() == 4 && arrays[a].inq_no_cols() == (a < 14 ? n : 2 * n));
        check(arrays[a].inq_is_finite());
    }
    // Training may find every joint excluded; either way it returns.
    cost.train();
    const Skeleton& s = cost.inq_training_skeletons()[0];
    cost.set_image(cost.inq_training_images()[0]);
    const VImage& image = cost.inq_image();
    if (image.inq_no_layers() != 1 && image.inq_no_layers() != 3)
        return;
    const bool learnt = cost.learn_colour_model(s);
    check(learnt == cost.inq_has_colour_model());
    for (unsigned int j = 0; j < 16; ++j) {
        const double c = cost.inq_colour_model_prob(s.inq_vertex_position(static_cast<int>(j)));
        check(!std::isnan(c));
        if (j >= 2) {
            const double conf = cost.calculate_confidence(s.inq_vertex_position(static_cast<int>(j)),
                                                          static_cast<int>(j) - 2, s);
            check(std::isfinite(conf));
        }
    }
}

}  // namespace fuzz_feature_cost_training_detail

// Keeps the readers' warnings out of the run.
inline void fuzz_feature_cost_training_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// One input; path is a scratch file the harness may overwrite (a project
// folder is made beside it).
inline void fuzz_feature_cost_training_one(const uint8_t* data, size_t size, const std::string& path)
{
    using namespace fuzz_feature_cost_training_detail;
    if (size < 1)
        return;
    const bool full = data[0] % 2 == 0;
    BrightCost cost{VImage()};
    bool ok = false;
    if (full) {
        write_file(path, data + 1, size - 1);
        try {
            ok = cost.load_training_data_full(VString(path.c_str()));
        } catch (const VException&) {
            check(false);
        }
    } else {
        const std::string folder = path + "_projects";
        check(QDir().mkpath(QString::fromStdString(folder)));
        write_file(folder + "/project.bin", data + 1, size - 1);
        try {
            ok = cost.load_training_data(VString(folder.c_str()));
        } catch (const VException&) {
            check(false);
        }
    }
    check_training_set(cost, ok, size);
    exercise(cost);
}
