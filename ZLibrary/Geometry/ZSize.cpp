/*
 * Holds the one ZSize constructor that needs the full ZIntVector2 definition.
 */
#include "ZLibrary/Geometry/ZSize.h"

#include "ZLibrary/Geometry/ZIntVector2.h"

ZSize::ZSize(ZIntVector2 const& p) : width(p.x), height(p.y) {}
