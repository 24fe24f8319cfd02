#include "Beautifier/MarkupData.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZClassDescriptor.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVString.h"
#include "ZLibrary/Core/ZStringArray.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace {

ZObject* new_markup_data(const ZKVD& kvd, ZObjectReader* reader, int id)
{
    return new MarkupData(kvd, reader, id);
}

ZClassDescriptor s_markup_descriptor("MarkupData", "ZObject", new_markup_data);

const ZKV* find_entry(const ZKVD& kvd, const char* key, zkv_t type, int n)
{
    const ZKV* kv = kvd.find_checked_kv(ZString(key), type);
    if (kv->inq_no_elems() != n)
        throw ZKVDException(ZString(key), ZUString("Wrong number of elements"));
    return kv;
}

// The binary form keeps positions as 32-bit floats: a position beyond their
// range would be written as an infinity that no reader takes back.
bool storable_position(double v)
{
    return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

MarkupData::MarkupData(const ZKVD& kvd, ZObjectReader* reader, int id) : ZObject(kvd, reader, id)
{
    const ZKVString* names =
        static_cast<const ZKVString*>(kvd.find_checked_kv(ZString("names"), ZKV_STRING));
    // A document without points holds an empty string entry or none at all.
    const int n = names->inq_no_elems();
    const ZKVFloat* xy = static_cast<const ZKVFloat*>(find_entry(kvd, "points", ZKV_FLOAT, 2 * n));
    const ZKVInteger* set = static_cast<const ZKVInteger*>(find_entry(kvd, "set", ZKV_INTEGER, n));
    const ZKVInteger* visible =
        static_cast<const ZKVInteger*>(find_entry(kvd, "visible", ZKV_INTEGER, n));
    std::set<std::string> seen;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ZString& name = names->inq_raw(i);
        const char* text = name;
        if (!text || !*text || !seen.insert(std::string(text)).second)
            throw ZKVDException(ZString("names"), ZUString("Empty or repeated point name"));
        MarkupPoint p;
        p.name = name;
        p.position = ZVector2(xy->inq_raw(2 * i), xy->inq_raw(2 * i + 1));
        if (!storable_position(p.position.x) || !storable_position(p.position.y))
            throw ZKVDException(ZString("points"), ZUString("Position not finite or beyond 32-bit floats"));
        p.set_is_set(set->inq_raw(i));
        p.visible = visible->inq_raw(i) != 0;
        points.push_back(p);
    }
}

ZString MarkupData::inq_classname() const { return ZString("MarkupData"); }

ZKVD* MarkupData::store_in_kvd(ZObjectWriter*)
{
    std::vector<ZString> names;
    std::vector<double> xy;
    std::vector<int> set, visible;
    for (const MarkupPoint& p : points) {
        names.push_back(p.name);
        xy.push_back(p.position.x);
        xy.push_back(p.position.y);
        set.push_back(p.inq_is_set());
        visible.push_back(p.visible ? 1 : 0);
    }
    ZKVD* kvd = new ZKVD();
    kvd->add_kv(new ZKVString(ZString("names"), names));
    kvd->add_kv(new ZKVFloat(ZString("points"), xy, FLOATF_AUTO, 17));
    kvd->add_kv(new ZKVInteger(ZString("set"), set));
    kvd->add_kv(new ZKVInteger(ZString("visible"), visible));
    return kvd;
}

void MarkupData::set_point(int i, const ZVector2& position)
{
    if (i < 0)
        return;
    if (i >= static_cast<int>(points.size()))
        points.resize(static_cast<size_t>(i) + 1);
    MarkupPoint& p = points[static_cast<size_t>(i)];
    p.position = position;
    p.set_is_set(1);
}

bool MarkupData::add_point(const ZString& name, const ZVector2& position, int set_state)
{
    const char* text = name;
    if (!text || !*text || find_point(name))
        return false;
    MarkupPoint p;
    p.name = name;
    p.position = position;
    p.set_is_set(set_state);
    points.push_back(p);
    return true;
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

int MarkupData::get_point_index(const ZString& name) const
{
    const char* text = name;
    if (!text || !*text)
        return -1;
    for (size_t i = 0; i < points.size(); ++i) {
        const char* other = points[i].name;
        if (other && std::strcmp(other, text) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

MarkupPoint* MarkupData::find_point(const ZString& name)
{
    const int i = get_point_index(name);
    return i < 0 ? nullptr : &points[static_cast<size_t>(i)];
}

const MarkupPoint* MarkupData::find_point(const ZString& name) const
{
    const int i = get_point_index(name);
    return i < 0 ? nullptr : &points[static_cast<size_t>(i)];
}

void MarkupData::get_points(ZVector* out) const
{
    if (!out)
        return;
    out->set_size(2 * inq_no_points(), true);
    for (size_t i = 0; i < points.size(); ++i) {
        (*out)[static_cast<int>(2 * i)] = points[i].position.x;
        (*out)[static_cast<int>(2 * i + 1)] = points[i].position.y;
    }
}

bool MarkupData::set_points(const ZVector& xy)
{
    if (xy.inq_size() != 2 * inq_no_points()) {
        VWarn("MarkupData::set_points -- %d values for %d points\n", xy.inq_size(), inq_no_points());
        return false;
    }
    for (size_t i = 0; i < points.size(); ++i)
        points[i].position = ZVector2(xy[static_cast<int>(2 * i)], xy[static_cast<int>(2 * i + 1)]);
    return true;
}

void MarkupData::get_are_set(ZIntVector* out) const
{
    if (!out)
        return;
    *out = ZIntVector(inq_no_points());
    for (size_t i = 0; i < points.size(); ++i)
        (*out)[static_cast<int>(i)] = points[i].inq_is_set();
}

void MarkupData::get_point_names(ZStringArray& out) const
{
    out.resize(0);
    out.resize(inq_no_points());
    for (size_t i = 0; i < points.size(); ++i)
        out[static_cast<int>(i)] = points[i].name;
}

void MarkupData::set_all_points_set(int state)
{
    for (MarkupPoint& p : points)
        p.set_is_set(state);
}

bool MarkupData::set_points_visible(const ZShortVectorN& visible)
{
    if (visible.inq_size() != inq_no_points()) {
        VWarn("MarkupData::set_points_visible -- %d flags for %d points\n", visible.inq_size(),
              inq_no_points());
        return false;
    }
    for (size_t i = 0; i < points.size(); ++i)
        points[i].visible = visible[static_cast<int>(i)] != 0;
    return true;
}

ZRect MarkupData::inq_bounds_visible_pts() const
{
    ZRect bounds;
    for (const MarkupPoint& p : points)
        if (p.visible)
            bounds.set_union(p.position);
    return bounds;
}
