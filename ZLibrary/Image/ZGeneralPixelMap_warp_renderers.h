// The per-format triangle rasterisers of the mesh warp: four nearest-pixel
// renderers chosen by pixel size and sixteen bilinear ones that differ in
// sample depth, channel count and treatment of alpha. Each derives directly
// from ZGeneralPixelMap::WRenderTriangle and adds no fields; the classes are
// instances of two templates over a per-pixel rule (defined and instantiated
// in ZGeneralPixelMap_warp_renderers.cpp).
//
// Bilinear sampling: the position (u, v) (1/16384 pixel, level coordinates)
// is moved back by half a pixel, p = (u - 8192, v - 8192); x0 = p.x >> 14,
// fx = p.x & 16383 and likewise for y; the weights are
//   w00 = ((16384 - fy) (16384 - fx)) >> 14,  w10 = ((16384 - fy) fx) >> 14,
//   w01 = ((16384 - fx) fy) >> 14,            w11 = 16384 - w00 - w10 - w01,
// and a channel interpolates to I = sum of w k over the four neighbours.
// A sample is taken only when p lies in [-8192, size * 16384 - 8192) on both
// axes; neighbours beyond the level are clamped to its border pixels.
//
// Channel rules, M = 255 or 65535:
//  grey / colour-only / straight: (I + 8192) >> 14 at the same depth,
//    >> 6 from 8 to 16 bits, >> 22 from 16 to 8 bits; colour-only keeps the
//    destination's alpha, straight treats alpha like a colour.
//  alpha-weighted: with P = I(alpha) and U = (P + 8192) >> 14:
//    U = M: colour by the grey rule, alpha M;  U = 0: pixel unchanged;
//    destination alpha 0: colour = (sum w a k) / P, alpha U;
//    otherwise colour = (dk (M - U) 16384 + sum w a k + H) >> S (S 22, H 2^21
//    for 8 bits; S 30, H 2^29 for 16), alpha U, or the larger of the
//    destination's alpha and U for the "Comp" renderers.
// Without a source level (flat source triangles) the grey renderers clear
// their spans to 0; the others leave them unchanged.
#pragma once

#include "ZLibrary/Image/ZGeneralPixelMap_warp.h"

namespace zwarp {

// Per-pixel rules (defined in the .cpp).
template <int Bpp> struct PointRule;
template <int SrcBytes, int DstBytes> struct GreyRule;
template <int SrcBytes, int DstBytes> struct ColourOnlyRule;
template <int SrcBytes, int DstBytes> struct StraightRule;
template <int Bytes, bool Composite> struct AlphaRule;

// One renderer class per rule.
template <class Rule> class WRenderTriangleT final : public ZGeneralPixelMap::WRenderTriangle
{
public:
    using ZGeneralPixelMap::WRenderTriangle::WRenderTriangle;
    void render_segment(int first_row, int row_count, ZGeneralPixelMap::WEdge* left,
                        ZGeneralPixelMap::WEdge* right, const ZGeneralPixelMap* source) override;
    void render_segment_clip(int first_row, int row_count, ZGeneralPixelMap::WEdge* left,
                             ZGeneralPixelMap::WEdge* right,
                             const ZGeneralPixelMap* source) override;
};

}  // namespace zwarp

typedef zwarp::WRenderTriangleT<zwarp::PointRule<1>> WRenderTrianglePointSample1bpp;
typedef zwarp::WRenderTriangleT<zwarp::PointRule<2>> WRenderTrianglePointSample2bpp;
typedef zwarp::WRenderTriangleT<zwarp::PointRule<4>> WRenderTrianglePointSample4bpp;
typedef zwarp::WRenderTriangleT<zwarp::PointRule<8>> WRenderTrianglePointSample8bpp;
typedef zwarp::WRenderTriangleT<zwarp::GreyRule<1, 1>> WRenderTriangleBilinSampleAlpha8;
typedef zwarp::WRenderTriangleT<zwarp::GreyRule<2, 2>> WRenderTriangleBilinSampleAlpha16;
typedef zwarp::WRenderTriangleT<zwarp::GreyRule<1, 2>> WRenderTriangleBilinSampleAlpha8to16;
typedef zwarp::WRenderTriangleT<zwarp::GreyRule<2, 1>> WRenderTriangleBilinSampleAlpha16to8;
typedef zwarp::WRenderTriangleT<zwarp::AlphaRule<1, false>> WRenderTriangleBilinSampleBGRA8;
typedef zwarp::WRenderTriangleT<zwarp::AlphaRule<1, true>> WRenderTriangleBilinSampleBGRAComp8;
typedef zwarp::WRenderTriangleT<zwarp::ColourOnlyRule<1, 1>> WRenderTriangleBilinSampleBGRX8;
typedef zwarp::WRenderTriangleT<zwarp::StraightRule<1, 1>> WRenderTriangleBilinSampleBGRZ8;
typedef zwarp::WRenderTriangleT<zwarp::AlphaRule<2, false>> WRenderTriangleBilinSampleBGRA16;
typedef zwarp::WRenderTriangleT<zwarp::AlphaRule<2, true>> WRenderTriangleBilinSampleBGRAComp16;
typedef zwarp::WRenderTriangleT<zwarp::ColourOnlyRule<2, 2>> WRenderTriangleBilinSampleBGRX16;
typedef zwarp::WRenderTriangleT<zwarp::StraightRule<2, 2>> WRenderTriangleBilinSampleBGRZ16;
typedef zwarp::WRenderTriangleT<zwarp::ColourOnlyRule<1, 2>> WRenderTriangleBilinSampleBGRX8to16;
typedef zwarp::WRenderTriangleT<zwarp::StraightRule<1, 2>> WRenderTriangleBilinSampleBGRZ8to16;
typedef zwarp::WRenderTriangleT<zwarp::ColourOnlyRule<2, 1>> WRenderTriangleBilinSampleBGRX16to8;
typedef zwarp::WRenderTriangleT<zwarp::StraightRule<2, 1>> WRenderTriangleBilinSampleBGRZ16to8;

namespace zwarp {
extern template class WRenderTriangleT<PointRule<1>>;
extern template class WRenderTriangleT<PointRule<2>>;
extern template class WRenderTriangleT<PointRule<4>>;
extern template class WRenderTriangleT<PointRule<8>>;
extern template class WRenderTriangleT<GreyRule<1, 1>>;
extern template class WRenderTriangleT<GreyRule<2, 2>>;
extern template class WRenderTriangleT<GreyRule<1, 2>>;
extern template class WRenderTriangleT<GreyRule<2, 1>>;
extern template class WRenderTriangleT<AlphaRule<1, false>>;
extern template class WRenderTriangleT<AlphaRule<1, true>>;
extern template class WRenderTriangleT<ColourOnlyRule<1, 1>>;
extern template class WRenderTriangleT<StraightRule<1, 1>>;
extern template class WRenderTriangleT<AlphaRule<2, false>>;
extern template class WRenderTriangleT<AlphaRule<2, true>>;
extern template class WRenderTriangleT<ColourOnlyRule<2, 2>>;
extern template class WRenderTriangleT<StraightRule<2, 2>>;
extern template class WRenderTriangleT<ColourOnlyRule<1, 2>>;
extern template class WRenderTriangleT<StraightRule<1, 2>>;
extern template class WRenderTriangleT<ColourOnlyRule<2, 1>>;
extern template class WRenderTriangleT<StraightRule<2, 1>>;
}  // namespace zwarp
