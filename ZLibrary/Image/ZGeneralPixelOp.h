// ZGeneralPixelOp: an operation on a whole general pixel map that either
// changes the map in place (transform) or makes a changed copy
// (make_transformed). A member implements at least one of the two; the
// other then comes from it:
//   - make_transformed copies the map and transforms the copy;
//   - transform makes a changed copy and copies it back into the map.
#pragma once

class ZGeneralPixelMap;

class ZGeneralPixelOp
{
public:
    ZGeneralPixelOp() = default;
    virtual ~ZGeneralPixelOp();

    // Whether the operation serves the map's format.
    virtual bool inq_can_transform(const ZGeneralPixelMap* map) const = 0;
    // Changes the map in place.
    virtual void transform(ZGeneralPixelMap* map);
    // A new, changed map owned by the caller (null when there is none).
    virtual ZGeneralPixelMap* make_transformed(const ZGeneralPixelMap& map);
};
