// B3RenderCaches: the engine's render caches, the pictures each band
// pipeline stage leaves for the next render (sized by the render
// preparation, filled band by band), and the counters of how often each
// stage ran, which the tests read to see what a render redid.
//
// Maps are raw owned pointers because the pixel operations size their
// destinations through ZGeneralPixelMap*&; the object deletes them.
#pragma once

#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <array>
#include <atomic>

struct B3RenderCaches
{
    enum { no_feature_values = 6, no_feature_masks = 11, max_bands = 256 };
    // The stage counters: one count per band that ran the stage.
    enum Counter : int
    {
        RUN_WARP = 0,
        RUN_SKIN_BLUR,
        RUN_MODELED,
        RUN_VALUE,
        RUN_SATURATION,
        RUN_HUE,
        RUN_RGB,
        RUN_COMPOSITE,
        RUN_QUICK_SHAPE,
        RUN_MASK_OVERLAY,
        RUN_RESTORE_CLEAN,
        no_counters
    };

    B3RenderCaches() = default;
    ~B3RenderCaches();
    B3RenderCaches(const B3RenderCaches&) = delete;
    B3RenderCaches& operator=(const B3RenderCaches&) = delete;

    // Deletes every map (the counters stay).
    void release();

    void count(Counter c) { runs[std::size_t(c)].fetch_add(1, std::memory_order_relaxed); }
    long inq_runs(Counter c) const { return runs[std::size_t(c)].load(std::memory_order_relaxed); }
    void reset_counters();
    // The barrier cycles band i took part in during the last render (bands
    // beyond max_bands are not counted).
    void count_barrier(int band);
    int inq_barriers(int band) const;
    void reset_barrier_counts();

    ZGeneralPixelMap* warped_source = nullptr;
    ZGeneralPixelMap* warped_hsv = nullptr;
    ZGeneralPixelMap* warped_value = nullptr;
    ZGeneralPixelMap* smoothed_value = nullptr;
    ZGeneralPixelMap* modeled = nullptr;
    ZGeneralPixelMap* modeled_hsv = nullptr;
    ZGeneralPixelMap* work_hsv = nullptr;
    ZGeneralPixelMap* result_copy = nullptr;
    ZGeneralPixelMap* rgb_result = nullptr;
    // The skin value pass's levels mask over dest: the warped skin mask with
    // the eye-bag and crow's-feet areas cleared (see B3BandRenderer).
    ZGeneralPixelMap* levels_mask = nullptr;
    std::array<ZGeneralPixelMap*, no_feature_values> feature_values{};
    std::array<ZGeneralPixelMap*, no_feature_masks> feature_masks{};

private:
    std::array<std::atomic<long>, no_counters> runs{};
    std::array<std::atomic<int>, max_bands> barriers{};
};
