/*
 * Fills a masked region in place by marking its pixels in the alpha sample, pulling rim colours
 * down a mip-map pyramid and pushing them back up into the unknown pixels. The rim list carries
 * over from one pull to the next, so pulls must run from fine to coarse, and the pushes follow
 * from coarse to fine.
 */
#include "BodySculpting/Manipulation/RemoveBlemishBrush.h"

#include "BodySculpting/Manipulation/RemoveObjectInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <memory>
#include <vector>

namespace BodySculpting {

void RemoveBlemishBrush::apply(ZGeneralPixelMap* image, ZGeneralPixelMap* mask)
{
    if (image == nullptr || mask == nullptr || mask->inq_pixelformat() != zpf_bgra8 || image->inq_width() <= 0 ||
        image->inq_height() <= 0 || mask->inq_width() <= 0 || mask->inq_height() <= 0)
        return;
    std::unique_ptr<RemoveObjectInternal> op;
    if (image->inq_pixelformat() == zpf_bgra8)
        op = std::make_unique<RemoveObjectInternalTyped<unsigned char, unsigned short, unsigned int>>();
    else if (image->inq_pixelformat() == zpf_bgra16)
        op = std::make_unique<RemoveObjectInternalTyped<unsigned short, unsigned int, unsigned long long>>();
    else
        return;
    std::vector<int> rim;
    rim.reserve(5 * static_cast<size_t>(image->inq_width() + image->inq_height()));
    // Mask value 1 is filled; a neighbour of value 2 counts as within range and so makes no rim.
    op->mark_region(image, mask, 1, 2, &rim);
    {
        ZMipMap pyramid(image, true, false);
        const int levels = pyramid.inq_no_levels();
        // Entry 0 stays the image itself, so the last push writes into the caller's pixels.
        std::vector<ZGeneralPixelMap*> level(static_cast<size_t>(std::max(levels, 1)), image);
        // Each coarser level is reduced from the finer one as pulled so far.
        for (int i = 0; i + 1 < levels; ++i) {
            level[i + 1] = pyramid.inq_pixmap_non_const(i + 1);
            op->reduce_image(level[i], level[i + 1], &rim);
        }
        for (int i = levels - 1; i >= 1; --i)
            op->expand_image(level[i], level[i - 1], 1.0f, 0.0f, false);
    }
    // Alpha still holds the working markers here, so this must come last.
    image->set_opaque();
}

}  // namespace BodySculpting
