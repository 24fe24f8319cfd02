// VLayeredMeshWarp: several pyramids of one picture size warped through the
// same mesh into views of one size in a single pass. Each triangle's edges
// and spans are stepped once and each pixel's bilinear weights worked out
// once, then every layer is sampled into its own target; the targets get
// the bytes VWarpImage::warp_image gives each of them alone (the fill
// around the content, the picture's edges and the pyramid level a triangle
// samples included).
//
//   std::vector<VLayeredMeshWarp::Layer> layers = {{&probability, &view_probability},
//                                                  {&photo, &view_photo}};
//   VLayeredMeshWarp::warp_images(layers, content, mesh, moved_points);
//
// A pass takes 8-bit grey layers (zpf_y8 into zpf_y8) and 8-bit colour
// layers (zpf_bgra8 into zpf_bgra8) whose targets draw with the plain
// bilinear rule (flags word flag_bilinear alone, as every new map has it).
// Layers of another kind, size or pyramid setting, and a target given
// twice, are drawn by VWarpImage::warp_image one at a time, in the list's
// order after the pass.
//
// A caller that works on the drawn rows (a blend over them, say) can be
// handed each band of rows as soon as every target holds its final bytes
// there, on the thread that drew it, while the rows are still in its cache.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <functional>
#include <vector>

class ZGeneralPixelMap;
class ZMipMap;

namespace HLXVisionLib {

class VMesh;

class VLayeredMeshWarp
{
public:
    struct Layer
    {
        ZMipMap* source;
        ZGeneralPixelMap* target;
    };

    // Every layer's pyramid warped from the mesh onto target_points into its
    // target, content (source pixel coordinates) fitted into the target's
    // rectangle, as VWarpImage::warp_image draws it. A layer without a
    // source or a target warns and is skipped; an empty target is left
    // alone. The targets are split into bands drawn in parallel, so none is
    // to be touched by another thread meanwhile.
    static void warp_images(const std::vector<Layer>& layers, const VRect& content, const VMesh& mesh,
                            const VPoint2DVec& target_points);
    // Rows y0 to y1 (exclusive) of the targets, final in every target.
    typedef std::function<void(int y0, int y1)> RowsDrawn;
    // The same, rows_drawn called for bands of rows that together cover
    // 0 to the first target's height once each, from the team's threads
    // (bands in parallel, so it must be safe for distinct rows at once).
    // When not every layer joins the pass it is called once for all the
    // rows after the last layer, on the caller's thread. Not called when no
    // layer has a target to draw into.
    static void warp_images(const std::vector<Layer>& layers, const VRect& content, const VMesh& mesh,
                            const VPoint2DVec& target_points, const RowsDrawn& rows_drawn);

    // Whether the layer can join a pass (its kind; sizes not compared).
    static bool inq_layer_fits_pass(const Layer& layer);
};

}  // namespace HLXVisionLib
