// B3HairTexture: the hair-comb editor, in its least form. It keeps a work
// copy of the image it is given and renders that copy unchanged, so the
// hair-comb mode shows the picture as it is; the comb itself draws nothing.
//
// Its parameters have effect only while hair processing is on (B3Config)
// and its section is enabled; with hair processing off nothing it is given
// marks a change. A render copies the work copy's pixels (at the render's
// mip level) into the destination map, each band its own rows; maps of
// another pixel format than the work copy are left as they are.
#pragma once

#include "Beautifier/Engine/B3ModeEditor.h"
#include "Beautifier/Engine/SyncThreads.h"

#include <array>
#include <memory>

class ZMipMap;

class B3HairTexture : public B3ModeEditor
{
public:
    enum { no_params = 360 };

    B3HairTexture();
    ~B3HairTexture() override;

    void prepare_for_render(ZIntRect src_rect, ZGeneralPixelMap* dst, ZIntRect dst_rect, int level,
                            B3RenderHints hints, double margin_factor, bool& flag, int no_threads) override;
    void render_reentrant(ZIntRect band, ZGeneralPixelMap* dst, ZIntRect dst_rect, int level, B3RenderHints hints,
                          double margin_factor, bool flag, int band_index, int no_bands) override;
    void rendering_finished(ZGeneralPixelMap* dst, ZIntRect src_rect, ZIntRect dst_rect, int level,
                            B3RenderHints hints) override;
    void clear_caches() override;

    // Takes a work copy of image (null forgets it); the mask is not kept.
    void intialise(ZGeneralPixelMap* image, ZGeneralPixelMap* mask, double one_cm_in_pixels) override;
    // A new original: the work copy is made again from it.
    void set_original_image(ZGeneralPixelMap* image, ZGeneralPixelMap* mask) override;
    // Copies no_params values (params may be null: all 0).
    void set_params(double* params, bool section_enabled) override;
    void selection_changed(ZIntRect area, ZGeneralPixelMap* mask) override;
    // Marks a change when the parameters have effect.
    void force_update() override;
    bool inq_is_initialised() const override;
    bool inq_params_have_effect() const override;

    const ZGeneralPixelMap* inq_work_image() const { return work.get(); }
    double inq_one_cm_in_pixels() const { return one_cm; }
    double inq_param(int i) const { return i >= 0 && i < no_params ? params[std::size_t(i)] : 0.0; }
    bool inq_section_enabled() const { return section_enabled; }
    SyncThreads& inq_barrier() { return barrier; }

private:
    std::unique_ptr<ZGeneralPixelMap> work;
    std::unique_ptr<ZMipMap> pyramid;
    const ZGeneralPixelMap* render_source = nullptr;  // the level of this render
    double one_cm = 0.0;
    std::array<double, no_params> params{};
    bool section_enabled = false;
    SyncThreads barrier;
};
