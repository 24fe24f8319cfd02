// ZPixelOp: an operation on a whole older 8-bit pixel map, in place
// (transform) or as a changed copy (make_transformed); each side comes
// from the other when a member implements only one:
//   - make_transformed deep-copies the map and transforms the copy;
//   - transform makes a changed copy and lets the map share its storage.
#pragma once

class ZPixelMap;

class ZPixelOp
{
public:
    ZPixelOp() = default;
    virtual ~ZPixelOp();

    virtual bool inq_can_transform(const ZPixelMap* map) const = 0;
    virtual void transform(ZPixelMap* map);
    // A new, changed map owned by the caller.
    virtual ZPixelMap* make_transformed(const ZPixelMap& map);
};
