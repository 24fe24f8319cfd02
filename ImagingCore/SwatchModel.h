// SwatchModel: the typical colours of a kind of image region as linear
// models of a swatch vector (N swatches of blue, green, red levels 0..255,
// 3N values in a ZShortVectorN), and the operations that join swatches with
// pictures: sampling swatches from a picture, putting them into the order of
// a reference by a colour-distance assignment, and recolouring a picture
// through a colour warp grid.
//
// This is the least model: it holds no sub-models and reads no model file,
// so extract_swatches with n = 0 samples 128 swatches and there are no
// sliders. Sub-models, sliders and the ".zd" file are to come.
#pragma once

#include <QStringList>

class WarpGrid;
class ZGeneralPixelMap;
class ZShortVectorN;

class SwatchModel
{
public:
    // Most swatches sampled at once.
    static constexpr int max_swatches = 2048;
    // Swatches sampled when n = 0 and no model is loaded.
    static constexpr int default_swatches = 128;

    SwatchModel() = default;
    SwatchModel(const SwatchModel&) = delete;
    SwatchModel& operator=(const SwatchModel&) = delete;

    int inq_no_models() const { return no_models; }
    // Modes of sub-model i; 0 without sub-models.
    int inq_n_modes(int i) const;
    bool inq_correct_by_luminance() const { return correct_by_luminance; }
    // The slider names in list order; empty without sliders.
    QStringList inq_slider_names() const { return QStringList(); }
    int inq_n_sliders() const { return 0; }

    // Samples n swatches (n limited to 2048; n <= 0 means the swatch count
    // of the model, 128 without one) from image where mask is at least
    // threshold x full scale; mask may be null. A zpf_bgra16 image is
    // sampled with a 16-bit mask and its values divided by 257; any other
    // image must have four bytes per pixel (blue, green, red, alpha) and a
    // one-byte mask. out gets 3n values. An image or mask that cannot be
    // read warns and gives n zero swatches.
    void extract_swatches(const ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, ZShortVectorN& out,
                          double threshold, int n) const;

    // Reorders swatches (stride values each) so that its swatch i is the one
    // assigned to swatch i of reference (reference_stride values each, at
    // least as many swatches); answers the total cost. Only the first three
    // values of a swatch enter the cost. Too short a reference warns and
    // leaves the swatches, answering 0.
    static unsigned long long align(ZShortVectorN& swatches, const ZShortVectorN& reference, int stride,
                                    int reference_stride);

    // Recolours src into dst (which may be src and must be at least as large)
    // through grid; mask may be null. zpf_bgra16 goes to the 16-bit kernels,
    // any other four-byte format to the 8-bit ones; the scaled kernel runs
    // when the grid is gained. Maps that do not fit warn and change nothing.
    static void apply_warp_grid(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                                const WarpGrid* grid, bool blend);
    static void apply_warp_grid_scaled_8bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                            const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend);
    static void apply_warp_grid_8bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                     const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend);
    static void apply_warp_grid_scaled_16bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                             const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend);
    static void apply_warp_grid_16bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                      const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend);

private:
    int no_models = 0;
    bool correct_by_luminance = true;
};

// The assignment behind SwatchModel::align: permutation gets one entry per
// candidate swatch, the candidate index for each reference swatch, found by
// swap passes over the red-mean weighted colour distance from the identity;
// answers the total cost.
unsigned long long map_swatches(const ZShortVectorN& reference, const ZShortVectorN& candidates,
                                ZShortVectorN& permutation, int reference_stride, int candidate_stride);

// One pass of pairwise swaps over permutation (costs[i][j]: reference i
// against candidate j); answers the lowered total.
unsigned long long swap_optimise(ZShortVectorN& permutation, int** costs, unsigned long long total);
