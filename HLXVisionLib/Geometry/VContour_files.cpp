// The vision-file forms of point vectors, contours and contour lists.
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <vector>

namespace HLXVisionLib {

bool VPoint2DVec::write(VFile* file) const
{
    return file->write(*inq_p_points());
}

bool VPoint2DVec::read(VFile* file)
{
    std::vector<VPoint2D> p;
    // The points are replaced even when the read fails, so the old ones are not kept.
    const bool ok = file->read(&p);
    set(p);
    return ok;
}

bool VContour::write(VFile* file) const
{
    // The points come first, then the closed flag; read must take them in the same order.
    return points.write(file) && file->write(closed);
}

bool VContour::read(VFile* file)
{
    bool flag = false;
    const bool ok = points.read(file) && file->read(&flag);
    // The flag changes only when both parts were read, though the points may already have been
    // replaced by then.
    if (ok)
        closed = flag;
    return ok;
}

bool VContourVec::write(VFile* file) const
{
    if (!file->write(static_cast<int>(contours.size())))
        return false;
    for (const VContour& c : contours)
        if (!c.write(file))
            return false;
    return true;
}

bool VContourVec::read(VFile* file)
{
    int n = 0;
    // A contour is at least its count and its flag: 8 bytes.
    if (!file->read(&n) || !file->inq_count_fits(n, 8))
        return false;
    // Once a contour fails, the position in the file can no longer be relied on as the start of
    // the next one, so ok stays false and reading stops.
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        VContour c;
        if (ok)
            ok = c.read(file);
        contours.push_back(c);
    }
    return ok;
}

}  // namespace HLXVisionLib
