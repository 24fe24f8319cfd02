// VRegionDescriptorCrossCorrBase: what the two cross-correlation region
// descriptors share. Each feature is one small template patch learned from
// training regions, with its rectangle inside the region; the feature's
// value is the best normalised cross-correlation between the template and
// the incoming region under shifts of the rectangle by up to
// maximise_radius pixels in x and y (shifts that would leave the region are
// not tried). The kinds differ in how they keep their templates.
//
// Training draws the rectangles from the calling thread's random
// generator, seeded with random_seed when that is not 0.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VRegionDescriptorBase.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <cmath>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorCrossCorrBase : public VRegionDescriptorBase
{
public:
    VRegionDescriptorCrossCorrBase();
    ~VRegionDescriptorCrossCorrBase() override;

    unsigned int inq_opt_no_params() override { return 6; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    unsigned int inq_descriptor_length() const override { return no_features; }
    // no_features, min_width, max_width, min_height, max_height and
    // maximise_radius as a 6 x 1 column.
    VArray inq_descriptor_parameters_summary() const override;

    virtual void set_min_width(int v) { min_width = static_cast<unsigned int>(v); }
    virtual void set_max_width(int v) { max_width = static_cast<unsigned int>(v); }
    virtual void set_min_height(int v) { min_height = static_cast<unsigned int>(v); }
    virtual void set_max_height(int v) { max_height = static_cast<unsigned int>(v); }
    virtual void set_no_features(int v) { no_features = static_cast<unsigned int>(v); }
    virtual int inq_min_width() { return static_cast<int>(min_width); }
    virtual int inq_max_width() { return static_cast<int>(max_width); }
    virtual int inq_min_height() { return static_cast<int>(min_height); }
    virtual int inq_max_height() { return static_cast<int>(max_height); }
    virtual int inq_no_features() { return static_cast<int>(no_features); }
    virtual void set_maximise_radius(int r) { maximise_radius = r; }

    void set_half_rectify_flag(bool flag) { half_rectify_flag = flag; }
    bool inq_half_rectify_flag() const { return half_rectify_flag; }
    int inq_maximise_radius() const { return maximise_radius; }
    // Changes what training draws; only set before training.
    void set_random_seed(unsigned int seed) { random_seed = seed; }
    unsigned int inq_random_seed() const { return random_seed; }
    const std::vector<VRect>& inq_rects() const { return rects; }

protected:
    // The rectangle's truncated top-left corner and size.
    struct PatchBox {
        int x0 = 0;
        int y0 = 0;
        int w = 0;
        int h = 0;
    };
    static PatchBox box_of(const VRect& rect);
    // Whether the rectangle is upright, of at least one pixel and inside a
    // width x height region (as compute reads it).
    static bool rect_inside(const VRect& rect, int width, int height);
    // Whether training regions of this size leave room for every rectangle
    // the limits can draw; warns (naming method) when not.
    bool region_fits_training(int width, int height, const char* method) const;
    // Whether every value of the array is finite.
    static bool all_finite(const VArray& a);
    // Draws one rectangle inside a width x height region.
    VRect draw_rect(int width, int height) const;
    // Whether compute may describe the region: not empty and of the learned
    // size; otherwise the kind's warning (its class name first).
    bool region_acceptable(const VArray& region) const;
    // Whether the training regions are given, of one size and fit for the
    // patch limits (warning otherwise); then seeds the generator when a
    // seed is set and takes the region size.
    bool begin_training(const std::vector<VArray>& regions);
    // Reseeds the generator from the clock after a seeded training.
    void end_training() const;
    // The side file of a model file: "_CC" before the extension, which
    // becomes "bin".
    static VString side_file_name(VString model_file);

    // The feature of one patch: the best correlation over the shifts that
    // keep the patch inside the region's first layer. templ(i, j) gives the
    // template value at patch column i, row j. A patch without pixels, or
    // one that no shift keeps inside the region, gives 0; a negative radius
    // tries no shift and gives -1e10.
    template <typename Templ>
    double correlate(const VArray& region, const PatchBox& b, Templ templ) const;

    unsigned int no_features = 100;
    unsigned int min_width = 3;
    unsigned int max_width = 7;
    unsigned int min_height = 3;
    unsigned int max_height = 7;
    int maximise_radius = 0;
    unsigned int random_seed = 0;
    bool half_rectify_flag = true;
    std::vector<VRect> rects;
};

template <typename Templ>
double VRegionDescriptorCrossCorrBase::correlate(const VArray& region, const PatchBox& b, Templ templ) const
{
    const int R = maximise_radius;
    if (R < 0)
        return -1e10;
    if (b.w <= 0 || b.h <= 0)
        return 0.0;
    const int W = static_cast<int>(region.inq_no_cols());
    const int H = static_cast<int>(region.inq_no_rows());
    const double* data = region.inq_data_ptr();
    const double N = static_cast<double>(b.w) * b.h;
    double sum_b = 0.0, sum_bb = 0.0;
    for (int j = 0; j < b.h; ++j)
        for (int i = 0; i < b.w; ++i) {
            const double v = templ(i, j);
            sum_b += v;
            sum_bb += v * v;
        }
    double templ_var = N * sum_bb - sum_b * sum_b;
    if (!(templ_var > 0.0))
        templ_var = 1e-20;
    double best = -1e10;
    bool tried = false;
    for (int dx = -R; dx <= R; ++dx) {
        const int x = b.x0 + dx;
        if (x < 0 || x + b.w > W)
            continue;
        for (int dy = -R; dy <= R; ++dy) {
            const int y = b.y0 + dy;
            if (y < 0 || y + b.h > H)
                continue;
            tried = true;
            double sa = 0.0, saa = 0.0, sab = 0.0;
            for (int j = 0; j < b.h; ++j) {
                const double* row = data + static_cast<size_t>(y + j) * W + x;
                for (int i = 0; i < b.w; ++i) {
                    const double a = row[i];
                    sa += a;
                    saa += a * a;
                    sab += a * templ(i, j);
                }
            }
            double num = N * sab - sa * sum_b;
            if (half_rectify_flag && num <= 0.0)
                num = 1e-20;
            if (num == 0.0)
                num = 1e-20;
            double region_var = N * saa - sa * sa;
            if (!(region_var > 0.0))
                region_var = 1e-20;
            double v = num / std::sqrt(region_var * templ_var);
            v = v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
            if (v > best)
                best = v;
        }
    }
    return tried ? best : 0.0;
}

}  // namespace HLXVisionLib
