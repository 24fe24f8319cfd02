// Test doubles of the next-joint search: an image cost whose confidence and
// colour are functions of the position chosen by the test (recording every
// call, from whichever thread), and a positioner over "x_y" whose prediction,
// samples and prior density are fixed by the test.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonImageFeatureCostBase.h"
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "BodySculpting/Skeleton/SkeletonRepresentationBase.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace bodytest {

using BodySculpting::Skeleton;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

class ScriptedImageCost : public BodySculpting::SkeletonImageFeatureCostBase
{
public:
    explicit ScriptedImageCost(const VImage& image) : SkeletonImageFeatureCostBase(image) {}

    struct Call {
        VPoint2D point;
        int joint;
        VPoint2D joint_position;
    };

    double calculate_confidence(const VPoint2D& p, int j, const Skeleton& s) const override
    {
        const double c = confidence ? confidence(p) : 0.0;
        std::lock_guard<std::mutex> lock(guard);
        confidence_calls.push_back({p, j, s.inq_vertex_position(j + 2)});
        return c;
    }
    double inq_colour_model_prob(const VPoint2D& p) const override
    {
        const double c = colour ? colour(p) : 0.0;
        std::lock_guard<std::mutex> lock(guard);
        scored.push_back(p);
        return c;
    }

    std::function<double(const VPoint2D&)> confidence;
    std::function<double(const VPoint2D&)> colour;
    mutable std::vector<Call> confidence_calls;
    // The positions that reached the score (the colour is asked of them).
    mutable std::vector<VPoint2D> scored;

protected:
    bool train_classifier(const VArray&, const VArray&) override { return true; }
    double inq_descriptor_confidence(const VArray&, int) const override { return 0.0; }
    double inq_null_confidence(const VArray&, int) const override { return 0.0; }

private:
    mutable std::mutex guard;
};

// "x_y" positioner for one image size: missing joints come from the
// prediction skeleton, samples of the target joint cycle through the given
// pixel positions, and the prior density of the target joint is
// prior(position) (0 unless set).
class ScriptedPositioner : public BodySculpting::SkeletonPositionerBase
{
public:
    ScriptedPositioner(unsigned int w, unsigned int h, const Skeleton& prediction) : width(w), height(h)
    {
        set_representation_type("x_y");
        predicted_column = inq_representation().convert_skeleton_to_representation(prediction, w, h);
        normalise = BodySculpting::SkeletonRepresentationBase::calculate_normalise_transform(w, h);
    }

    std::shared_ptr<SkeletonPositionerBase> clone() const override
    {
        return std::make_shared<ScriptedPositioner>(*this);
    }
    VArray update_skeleton_data(const VArray& column, const VArray& missing) const override
    {
        VArray out = column;
        for (unsigned int r = 0; r < out.inq_no_elements(); ++r)
            if (missing.inq_data_ptr()[r] != 0.0)
                out.inq_data_ptr()[r] = predicted_column.inq_data_ptr()[r];
        return out;
    }
    HLXVisionLib::VString inq_model_name() const override { return HLXVisionLib::VString("scripted"); }
    VArray inq_skeleton_vertex_hypothesies(const VArray&, const VArray&, const VArray&, unsigned int n,
                                           VArray*) const override
    {
        ++sample_calls;
        last_sample_count = n;
        if (samples.empty())
            return VArray();
        VArray out(2, n);
        for (unsigned int i = 0; i < n; ++i) {
            const VPoint2D p = normalise.apply(samples[i % samples.size()]);
            *out.inq_data_ptr(0, i) = p.x;
            *out.inq_data_ptr(1, i) = p.y;
        }
        return out;
    }
    double inq_skeleton_vertex_confidence(const VArray& column, const VArray& known, const VArray& target) const override
    {
        if (!prior)
            return 0.0;
        std::vector<double> v;
        for (unsigned int r = 0; r < column.inq_no_elements(); ++r)
            if (known.inq_data_ptr()[r] == 0.0 && target.inq_data_ptr()[r] != 0.0)
                v.push_back(column.inq_data_ptr()[r]);
        if (v.size() != 2)
            return -1e30;
        return prior(normalise.inq_inverse().apply(VPoint2D(v[0], v[1])));
    }
    unsigned int inq_model_no_dims() const override { return 33; }
    bool build_model() override { return true; }

    unsigned int width, height;
    VArray predicted_column;
    HLXVisionLib::VTransform2DSim normalise;
    std::vector<VPoint2D> samples;
    std::function<double(const VPoint2D&)> prior;
    mutable int sample_calls = 0;
    mutable unsigned int last_sample_count = 0;
};

}  // namespace bodytest
