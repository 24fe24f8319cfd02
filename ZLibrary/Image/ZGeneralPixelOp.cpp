/*
 * The two default methods call each other, so a class that overrides neither would recurse without
 * end; a null map or a null result changes nothing.
 */
#include "ZLibrary/Image/ZGeneralPixelOp.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"

ZGeneralPixelOp::~ZGeneralPixelOp() = default;

void ZGeneralPixelOp::transform(ZGeneralPixelMap* map)
{
    if (map == nullptr)
        return;
    ZGeneralPixelMap* result = make_transformed(*map);
    if (result == nullptr)
        return;
    map->copy(result);
    delete result;
}

ZGeneralPixelMap* ZGeneralPixelOp::make_transformed(const ZGeneralPixelMap& map)
{
    ZGeneralPixelMap* copy = new ZGeneralPixelMap(map);
    transform(copy);
    return copy;
}
