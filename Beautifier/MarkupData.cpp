#include "Beautifier/MarkupData.h"

void MarkupData::set_point(int i, const ZVector2& position)
{
    if (i < 0)
        return;
    if (i >= static_cast<int>(points.size()))
        points.resize(static_cast<size_t>(i) + 1);
    points[static_cast<size_t>(i)] = MarkupPoint{position, false};
}

void MarkupData::clear()
{
    points.clear();
}

void MarkupData::get_all_points(std::list<MarkupPoint>* out) const
{
    if (!out)
        return;
    out->assign(points.begin(), points.end());
}
