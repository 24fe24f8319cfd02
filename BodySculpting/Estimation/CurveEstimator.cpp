#include "BodySculpting/Estimation/CurveEstimator.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VTimer.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "HLXVisionLib/Processing/VGaussianBlur.h"

#include <cmath>
#include <cstdint>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace BodySculpting {

namespace {

// Widening steps before a search width is given up as unbounded.
constexpr int max_widening_steps = 200;

VString join(const VString& folder, const char* name)
{
    std::string f = folder.to_std_string();
    if (!f.empty() && f.back() != '/')
        f += '/';
    return VString((f + name).c_str());
}

}  // namespace

CurveEstimator::CurveEstimator(const VString& data_folder, int stride_, double unused)
    : male_stats(std::make_shared<BodyCurveSetComputeStats>(join(data_folder, "body_models_male_array.bin"), true)),
      female_stats(
          std::make_shared<BodyCurveSetComputeStats>(join(data_folder, "body_models_female_array.bin"), false)),
      stride(stride_),
      given(unused)
{
}

CurveEstimator::~CurveEstimator() = default;

unsigned int CurveEstimator::inq_no_curves(const BodyModel& model)
{
    unsigned int n = 0;
    for (BodyCurveSet* set : model.inq_curve_sets())
        if (set)
            n += set->inq_no_curves();
    return n;
}

void CurveEstimator::initialise_curves(const std::shared_ptr<BodyModel>& model)
{
    if (!model)
        return;
    const bool female = model->inq_face() && model->inq_face()->inq_female();
    // Laid out from the statistics' means, so that the curves have splines
    // before anything reads them.
    if (model->init_curve_sets(female ? female_stats.get() : male_stats.get()))
        model->update_curve_sets();
}

void CurveEstimator::estimate_curves(const VImage& network_image, const VArray& curve_maps, const VRect& valid_rect,
                                     const std::shared_ptr<BodyModel>& model)
{
    if (!model)
        return;
    if (network_image.inq_no_cols() > 0)
        map_scale = std::round(static_cast<double>(stride) * curve_maps.inq_no_cols() / network_image.inq_no_cols());
    edge_map.set_image(network_image, 1.0);
    initialise_curves(model);
    const unsigned int curves = inq_no_curves(*model);
    if (curve_maps.inq_no_layers() != curves || curve_maps.inq_no_rows() == 0 || curve_maps.inq_no_cols() == 0) {
        VWarn("CurveEstimator::estimate_curves -- curve maps of %u layers for %u curves; the curves keep their "
              "initial shapes\n",
              curve_maps.inq_no_layers(), curves);
        return;
    }
    update_estimates(curve_maps, valid_rect, model);
}

void CurveEstimator::update_estimates(const VArray& curve_maps, const VRect& /*valid_rect*/,
                                      const std::shared_ptr<BodyModel>& model)
{
    if (!model)
        return;
    HLXVisionLib::VTimer timer;
    unsigned int k = 0;
    bool warned = false;
    for (BodyCurveSet* set : model->inq_curve_sets()) {
        if (!set)
            continue;
        BodyCurveSetPositioner* positioner = set->inq_curve_positioner();
        if (!positioner) {
            k += set->inq_no_curves();
            continue;
        }
        positioner->update_curve_set();
        for (unsigned int j = 0; j < set->inq_no_curves(); ++j) {
            const unsigned int layer_index = k++;
            BodyCurve* curve = set->inq_curve(j);
            if (!curve || !curve->inq_bone() || layer_index >= curve_maps.inq_no_layers())
                continue;
            const int n = curve->inq_no_splines();
            const double L = curve->inq_bone()->inq_line_segment().inq_length();
            const VArray layer = HLXVisionLib::VGaussianBlur::blur(curve_maps.inq_layer(layer_index), 1.0);

            const VArray mean = positioner->inq_gaussian_mean(static_cast<int>(j));
            double w = 0;
            for (unsigned int i = 0; i < mean.inq_no_elements(); ++i)
                w += mean.inq_data_ptr()[i];
            w = mean.inq_no_elements() > 0 ? 3.5 * w / mean.inq_no_elements() : 0.0;
            if (j == 2)
                w *= 0.75;
            bool usable = std::isfinite(w) && w > 0 && std::isfinite(L);
            for (int step = 0; usable; ++step) {
                const double near_start = curve->inq_image_coords(VPoint2D(0, 0.1)).inq_dist(
                    curve->inq_image_coords(VPoint2D(0.1, w)));
                const double near_end = curve->inq_image_coords(VPoint2D(n - 0.1, w)).inq_dist(
                    curve->inq_image_coords(VPoint2D(n, 0.1)));
                if (!(near_start < L / 2 || near_end < L / 2))
                    break;
                if (step == max_widening_steps || !std::isfinite(w * 1.1))
                    usable = false;
                else
                    w *= 1.1;
            }
            if (!usable) {
                if (!warned)
                    VWarn("CurveEstimator::update_estimates -- curve %u of a set has no usable search width; it "
                          "keeps its initial shape\n",
                          j);
                warned = true;
                continue;
            }

            const double step = (w - 0.1) / (no_offsets - 1);
            VArray A(static_cast<unsigned int>(no_offsets), static_cast<unsigned int>(n + 1));
            for (int t = 0; t <= n; ++t)
                for (int r = 0; r < no_offsets; ++r) {
                    const VPoint2D p = curve->inq_image_coords(VPoint2D(t, 0.1 + r * step)) * map_scale +
                                       VPoint2D(0.5, 0.5);
                    *A.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(t)) =
                        layer.inq_bilin_clip(p, 0);
                }
            VArray path;
            do_dp(path, A, step_penalty);
            if (path.inq_no_elements() != static_cast<unsigned int>(n + 1))
                continue;
            for (int t = 0; t <= n; t += 5) {
                const double offset = 0.1 + path.inq_data_ptr()[t] * step;
                const VPoint2D p = curve->inq_image_coords(VPoint2D(t, offset));
                positioner->set_image_point(VPoint2D(p.x, p.y, true), static_cast<int>(j), 1, 2, nullptr);
            }
            curve->visibility = HLXVisionLib::VPartition(true);
        }
        positioner->update_curve_set();
        positioner->incorporate_curve_constraints();
        positioner->clear_constraints();
        positioner->update_curve_set();
    }
    timer.print_time(VString("Curve Fitting"));
}

VArray do_dp(VArray& path, const VArray& a, double penalty)
{
    const unsigned int R = a.inq_no_rows(), X = a.inq_no_cols();
    if (R == 0 || X == 0 || R > 256) {
        VWarn("do_dp -- a cost table of %u rows and %u columns (1 to 256 rows and a column needed)\n", R, X);
        path = VArray();
        return VArray();
    }
    auto cell = [&a](unsigned int r, unsigned int x) {
        const double v = *a.inq_data_ptr(r, x);
        return std::isfinite(v) ? v : -2.0;
    };
    std::vector<double> prev(R), cur(R);
    std::vector<std::uint8_t> back(static_cast<size_t>(R) * X, 0);
    for (unsigned int r = 0; r < R; ++r)
        prev[r] = cell(r, 0);
    for (unsigned int x = 1; x < X; ++x) {
        for (unsigned int r = 0; r < R; ++r) {
            unsigned int from = r;
            double best = prev[r];
            if (R == 1) {
                // one row: no step is possible
            } else if (r == 0) {
                // the row below wins a tie with the row itself
                best = prev[1] + penalty;
                from = 1;
                if (prev[0] > best) {
                    best = prev[0];
                    from = 0;
                }
            } else if (r == R - 1) {
                best = prev[r - 1] + penalty;
                from = r - 1;
                if (prev[r] >= best) {
                    best = prev[r];
                    from = r;
                }
            } else {
                best = prev[r - 1] + penalty;
                from = r - 1;
                if (prev[r] > best) {
                    best = prev[r];
                    from = r;
                }
                if (prev[r + 1] + penalty > best) {
                    best = prev[r + 1] + penalty;
                    from = r + 1;
                }
            }
            cur[r] = cell(r, x) + best;
            back[static_cast<size_t>(x) * R + r] = static_cast<std::uint8_t>(from);
        }
        prev.swap(cur);
    }
    unsigned int row = 0;
    for (unsigned int r = 1; r < R; ++r)
        if (prev[r] > prev[row])
            row = r;
    path = VArray(X, 1);
    VArray values(X, 1);
    for (unsigned int x = X; x-- > 0;) {
        path.inq_data_ptr()[x] = row;
        values.inq_data_ptr()[x] = *a.inq_data_ptr(row, x);
        if (x > 0)
            row = back[static_cast<size_t>(x) * R + row];
    }
    return values;
}

}  // namespace BodySculpting
