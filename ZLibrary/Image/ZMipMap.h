// ZMipMap: a pyramid of successively halved versions of one pixel map.
//
// Level 0 is the source map itself (never copied, never deleted by the
// pyramid). Level k is ceil(w / 2^k) x ceil(h / 2^k) of level 0, in level 0's
// format and row order; the last level is the first one whose width or
// height is 1. Levels are created on their first request, kept until the
// pyramid dies and refreshed over a changed rectangle by update().
//
// A level is computed from the highest valid level below it. Every output
// pixel is the rounded-up mean of its block of the source level, taking at
// most inq_sample_limit() samples along each axis (every step-th pixel when
// the block is larger). Channels are averaged independently, alpha like a
// colour.
//
// The pyramid has no lock: reading a level may build it, so one pyramid is
// used by one thread at a time, unless every level has been built already.
#pragma once

#include <memory>

#include "ZLibrary/Geometry/ZIntRect.h"

class ZGeneralPixelMap;
class ZPixelMap;

class ZMipMap
{
public:
    // The caller's map is level 0; it must outlive the pyramid with the same
    // size and format. Editing its pixels is allowed: call update() or
    // invalidate() afterwards. With build_levels false the pyramid has level
    // 0 only. With allocate_only a newly requested level is created with
    // undefined pixels and marked valid for the caller to fill.
    ZMipMap(const ZGeneralPixelMap* source, bool build_levels, bool allocate_only);
    // The same; the pyramid also keeps the source alive.
    ZMipMap(std::shared_ptr<const ZGeneralPixelMap> source, bool build_levels,
            bool allocate_only);
    // Level 0 wraps the rows of the older 8-bit map, which must outlive the
    // pyramid.
    ZMipMap(const ZPixelMap* source, bool build_levels, bool allocate_only);
    ~ZMipMap();

    ZMipMap(const ZMipMap&) = delete;
    ZMipMap& operator=(const ZMipMap&) = delete;

    // The level, clamped into 0 .. n-1, built first when it is not valid.
    const ZGeneralPixelMap* inq_pixmap(int level);
    ZGeneralPixelMap* inq_pixmap_non_const(int level);

    // The coarsest level whose nominal width (level 0's width >> level) is
    // still at least width; 0 when there is none. Built when not valid.
    int inq_mip_for_width(int width) const;
    const ZGeneralPixelMap* find_mip_for_width(int width);

    // Size of level 0.
    int inq_width() const;
    int inq_height() const;
    ZIntRect inq_irect() const;

    int inq_no_levels() const { return m_no_levels; }
    bool inq_build_levels() const { return m_build_levels; }
    bool inq_allocate_only() const { return m_allocate_only; }
    int inq_sample_limit() const { return m_sample_limit; }
    // True when the level is 0 or has been built (and not invalidated).
    bool inq_level_valid(int level) const;
    // True when the level's map exists (valid or not).
    bool inq_level_created(int level) const;

    // Marks levels 1 .. n-1 invalid; their maps are kept and rebuilt whole on
    // the next request.
    void invalidate();
    // The pixels of level 0 inside changed were modified: recomputes the
    // dependent rectangle of every created level. Levels not yet created are
    // left alone; valid flags do not change.
    void update(const ZIntRect& changed);
    // Builds the level now, whole, also when it is valid and in allocate-only
    // mode. Levels outside 1 .. n-1 are left alone.
    void create_level(int level);
    // create_level for 1 .. n-1 in increasing order.
    void ensure_all_levels();
    // Builds the last level; when it is not 1 x 1, appends a 1 x 1 level
    // holding the rounded-up mean of the whole picture (sampled at most
    // inq_sample_limit() times along each axis). Nothing for a pyramid
    // without levels.
    void ensure_one_by_one_level();

protected:
    // Creates the level's map if missing and, unless allocate-only, computes
    // it whole; marks it valid.
    void update_image(int level);
    // Computes rect (coordinates of level) from source_level (< level) by
    // the reduction of level 0's format. rect must lie inside the level.
    void make_image(int level, int source_level, ZIntRect rect);

private:
    void init(const ZGeneralPixelMap* source);
    // Highest valid level below level (level 0 always qualifies).
    int inq_build_source(int level) const;
    void create_map(int level);

    bool m_build_levels;
    bool m_allocate_only;
    int m_no_levels;
    ZGeneralPixelMap** m_levels;
    bool* m_valid;
    int m_sample_limit;
    std::shared_ptr<const ZGeneralPixelMap> m_source_owner;
    // The 1 x 1 level added by ensure_one_by_one_level (-1 when none): it is
    // reduced from the whole source level instead of a 2^k block.
    int m_appended_level;
};
