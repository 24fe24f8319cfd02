#include "Beautifier/Shape/VPointsFromMarkupData.h"

#include "Beautifier/Makeup/FindPointName.h"
#include "Beautifier/MarkupData.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Geometry/ZMatrix33.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <algorithm>
#include <cmath>

HLXVisionLib::VPoint2DVec VPointsFromMarkupData::get_vpoints(const MarkupData& markup, int height, double scale,
                                                             const ZVector2&, HLXVisionLib::VRect* rect)
{
    HLXVisionLib::VPoint2DVec out(no_feature_ids);
    double a = 0.0;
    const MarkupPoint* outer1 = markup.find_point(ZString("##00426"));
    const MarkupPoint* outer2 = markup.find_point(ZString("##00438"));
    if (outer1 && outer2 && outer1->position != outer2->position) {
        const ZVector2 d = outer2->position - outer1->position;
        a = std::atan2(d.y, d.x);
        if (!std::isfinite(a))
            a = 0.0;
    }
    const ZMatrix33 to_eye_line(ZMatrix33::ZMatrix33_rotation, -a);
    const ZMatrix33 back(ZMatrix33::ZMatrix33_rotation, a);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (int i = 0; i < no_feature_ids; ++i) {
        const char* name = find_point_name(i, FEATURE_SET_ALL);
        if (name == nullptr)
            continue;
        const MarkupPoint* p = markup.find_point(ZString(name));
        if (p == nullptr)
            continue;
        const ZVector2 v(scale * p->position.x, scale * p->position.y);
        out.set(static_cast<unsigned>(i), HLXVisionLib::VPoint2D(v, height));
        const ZVector2 w = to_eye_line * v;
        if (first) {
            x0 = x1 = w.x;
            y0 = y1 = w.y;
            first = false;
        }
        x0 = std::min(x0, w.x);
        x1 = std::max(x1, w.x);
        y0 = std::min(y0, w.y);
        y1 = std::max(y1, w.y);
    }
    if (rect != nullptr) {
        const ZVector2 c = back * ZVector2((x0 + x1) / 2, (y0 + y1) / 2);
        *rect = HLXVisionLib::VRect(HLXVisionLib::VPoint2D(c, height), x1 - x0, y1 - y0, a);
    }
    return out;
}
