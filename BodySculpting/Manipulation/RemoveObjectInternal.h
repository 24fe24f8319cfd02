// RemoveObjectInternal: the pull-push fill of a masked region, a pixel-map
// operation over 8- and 16-bit BGRA maps. The image's alpha sample marks the
// pixels while it works: 0 outside the region, 200 on its rim (a region
// pixel with one of its four neighbours outside; its colour is known), 255
// inside (a colour to fill).
//
// mark_region: a region pixel has mask sample 0 equal to the range's low
// end; it is inside when its four neighbours (clamped to the mask) all have
// mask values within the range, else rim, appended to the rim list. Pixels
// of the image outside the area it shares with the mask are marked 0 too.
//
// reduce_image (pull), fine level to coarse level: every coarse pixel takes
// the marker of fine pixel (2x, 2y); each rim point of the fine level, in
// order, skipping one that halves onto the point last appended, writes the
// mean (integer division) of the rim colours of its 2 x 2 block to the
// coarse pixel, marks it rim and appends it to the coarse rim list.
//
// expand_image (push), coarse level to fine level: every inside pixel of the
// fine level becomes the weighted mean of the marked coarse pixels of the
// 3 x 3 neighbourhood around (x/2, y/2): the weight is the parity kernel's
// entry (outer products of (2, 3, 1) for even and (1, 3, 2) for odd
// coordinates, times 4), halved (truncated) for inside coarse pixels;
// no weight gives mid-grey. Only prior weight 1 and colour output are built.
//
// The kernels are constant tables, the same for every thread.
#pragma once

#include "ImagingCore/PMOInternal.h"

#include <vector>

class ZGeneralPixelMap;

namespace BodySculpting {

class RemoveObjectInternal : public PMOInternal
{
public:
    static constexpr int s_outside = 0;
    static constexpr int s_rim = 200;
    static constexpr int s_inside = 255;

    // blur_kernels[(row parity) + 2 (column parity)][row][column], already
    // scaled by 4; row 0 is the coarse row above.
    static const int blur_kernels[4][3][3];

    RemoveObjectInternal() = default;
    ~RemoveObjectInternal() override;

    // Slot 9: marks the image from the mask (region: sample 0 equal to low;
    // neighbours count as inside when low <= value <= high); the rim list
    // receives (column, row) pairs.
    virtual void mark_region(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, int low, int high,
                             std::vector<int>* rim) = 0;
    // Slot 10: the pull from fine to coarse; rim holds the fine level's rim
    // on entry and the coarse level's on return.
    virtual void reduce_image(const ZGeneralPixelMap* fine, ZGeneralPixelMap* coarse, std::vector<int>* rim) = 0;
    // Slot 11: the push from coarse to fine.
    virtual void expand_image(const ZGeneralPixelMap* coarse, ZGeneralPixelMap* fine, float prior_weight,
                              float known_weight, bool detail) = 0;
    // Slots 12 and 13 (patch rendering and offset search) are not used.
    virtual void reserved_patch_renderer() {}
    virtual void reserved_offset_search() {}
};

template <typename Sample, typename Acc, typename WideAcc>
class RemoveObjectInternalTyped : public RemoveObjectInternal
{
public:
    void mark_region(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, int low, int high,
                     std::vector<int>* rim) override;
    void reduce_image(const ZGeneralPixelMap* fine, ZGeneralPixelMap* coarse, std::vector<int>* rim) override;
    void expand_image(const ZGeneralPixelMap* coarse, ZGeneralPixelMap* fine, float prior_weight, float known_weight,
                      bool detail) override;
};

extern template class RemoveObjectInternalTyped<unsigned char, unsigned short, unsigned int>;
extern template class RemoveObjectInternalTyped<unsigned short, unsigned int, unsigned long long>;

}  // namespace BodySculpting
