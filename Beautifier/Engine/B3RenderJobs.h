// B3RenderJobs: the arithmetic of the render frame. A requested area is cut
// to the photograph and to what the destination map can hold at the mip
// level; an area with more pixels at that level than the job limit is
// rendered in successive jobs of whole rows, so that the per-render caches
// stay bounded.
#pragma once

#include "Beautifier/Engine/BaseB3ModeEditor.h"
#include "ZLibrary/Geometry/ZIntRect.h"

class B3RenderJobs
{
public:
    enum { max_job_pixels = 20000000 };

    // True for the full renders (hints 0 and 2), false for the quick one.
    static bool s_full_update_required(int hints) { return (hints & ~2) == 0; }
    // 20,000,000 for -1 or anything above it, else the limit given. A limit
    // below 1 other than -1 is taken as 1.
    static long long s_job_limit(int job_pixel_limit);
    // Pixels of the area at the level (width times height, shifted right by
    // twice the level); 0 for a null or inverted area. Levels outside 0 .. 30
    // are held at the nearer end.
    static long long s_job_size(const ZIntRect& area, int level);
    // The number of jobs: size / limit + 1 when the size exceeds the limit
    // and jobs are allowed, else 1.
    static int s_no_jobs(long long size, long long limit, bool allow_jobs);
    // Job k of count over the destination rectangle: its full width and the
    // rows from y0 + floor(k H / count) to y0 + floor((k + 1) H / count).
    static ZIntRect s_job_rect(const ZIntRect& dest, int k, int count);
    // The requested area cut to the photograph (0, 0, width, height) and to
    // map_width (map_height) times 2^level from its left (first row). A
    // map or photograph without pixels gives the null rectangle.
    static ZIntRect s_clamp_area(const ZIntRect& rect, int image_width, int image_height, int map_width,
                                 int map_height, int level);
};
