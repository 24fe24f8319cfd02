/*
 * Builds quads from points or rectangles and turns them into bounds or a flat vector. The corners
 * keep the order given, and the null state lives in empty_flag alone, so corners stay readable on
 * a null quad.
 */
#include "ZLibrary/Geometry/ZQuad.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector.h"

ZQuad::ZQuad(ZVector2 const& c0, ZVector2 const& c1, ZVector2 const& c2, ZVector2 const& c3)
    : empty_flag(false), c{c0, c1, c2, c3}
{
}

ZQuad::ZQuad(ZRect const& r)
    : empty_flag(r.empty_flag),
      c{ZVector2(r.x0, r.y0), r.inq_bottom_right(), ZVector2(r.x1, r.y1), r.inq_top_left()}
{
}

ZQuad::ZQuad(ZIntRect const& r) : ZQuad(ZRect(r)) {}

void ZQuad::set_null()
{
    empty_flag = true;
    for (ZVector2& p : c)
        p = ZVector2();
}

void ZQuad::set_corner(int i, ZVector2 const& p)
{
    if (i < 0 || i > 3)
    {
        ZProgramErrorOutput::do_warn("Program error.\n", "ZQuad", 124);
        return;
    }
    c[i] = p;
}

ZRect ZQuad::inq_bounds() const
{
    // All four corners are bounded, so their order and orientation do not matter.
    return ZRect(4, c);
}

ZQuad::operator ZVector() const
{
    ZVector v(8);
    for (int i = 0; i < 4; ++i)
    {
        v[2 * i] = c[i].x;
        v[2 * i + 1] = c[i].y;
    }
    return v;
}
