// MarkupData: the face markup points of the face-retouch engine, each with
// its position (y growing upwards from the bottom of the photograph) and
// whether it is set.
//
// This is the least markup: numbered points, set and cleared one by one.
#pragma once

#include "ZLibrary/Geometry/ZVector2.h"

#include <list>
#include <vector>

struct MarkupPoint
{
    ZVector2 position;
    bool unset = true;
};

class MarkupData
{
public:
    // Point i, the list growing with unset points as needed; a negative i
    // is ignored.
    void set_point(int i, const ZVector2& position);
    void clear();
    int inq_no_points() const { return static_cast<int>(points.size()); }
    // All points in their order, with their unset flags.
    void get_all_points(std::list<MarkupPoint>* out) const;

private:
    std::vector<MarkupPoint> points;
};
