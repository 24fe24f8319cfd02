// Counted array of signed bytes, read only by the widening conversion of
// ZShortVectorN. A plain record: it owns nothing.
#pragma once

struct ZByteVectorN
{
    int count = 0;
    signed char const* elems = nullptr;
};
