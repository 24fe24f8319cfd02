// BaseB3ModeEditor: the render interface of the engine's edit modes. A
// render calls prepare_for_render once on the calling thread, then
// render_reentrant for every row band (concurrently on the render threads),
// then rendering_finished once, and clear_caches when asked.
//
// Rectangles are in full-resolution photograph pixels; the destination map
// holds the destination rectangle at 1 / 2^level scale.
//
// There is no virtual destructor: editors are owned and deleted through
// their own classes, never through this interface.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"

class ZGeneralPixelMap;

// Passed unchanged through a whole render.
enum B3RenderHints : int
{
    RENDER_FULL = 0,
    RENDER_QUICK = 1,       // interactive: the quick shape path where it applies
    RENDER_FULL_FAST = 2    // full, without the slow whole-skin passes
};

class BaseB3ModeEditor
{
public:
    virtual void prepare_for_render(ZIntRect src_rect, ZGeneralPixelMap* dst, ZIntRect dst_rect, int level,
                                    B3RenderHints hints, double margin_factor, bool& flag, int no_threads) = 0;
    virtual void render_reentrant(ZIntRect band, ZGeneralPixelMap* dst, ZIntRect dst_rect, int level,
                                  B3RenderHints hints, double margin_factor, bool flag, int band_index,
                                  int no_bands) = 0;
    virtual void rendering_finished(ZGeneralPixelMap* dst, ZIntRect src_rect, ZIntRect dst_rect, int level,
                                    B3RenderHints hints) = 0;
    virtual void clear_caches() = 0;

protected:
    BaseB3ModeEditor() = default;
    ~BaseB3ModeEditor() = default;
    BaseB3ModeEditor(const BaseB3ModeEditor&) = default;
    BaseB3ModeEditor& operator=(const BaseB3ModeEditor&) = default;
};
