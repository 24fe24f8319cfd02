/*
 * Keeps square detail images in which 127 means no change and uses them to repaint the belly
 * button of an image region. Exemplars come from a file, which replaces the whole set, or are cut
 * from a photograph and appended; their position in the set is the index a replacement asks for. A
 * replacement paints over the middle of the region first and lays the detail on that. Changing the
 * size needs no exemplar and only warps the region.
 */
#include "BodySculpting/Manipulation/BellyButtonReplacer.h"

#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Manipulation/RemoveBlemishBrush.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// The bytes of a stored image record besides its samples: three sizes and
// the colour type.
const long long kImageRecordOverhead = 16;

// Guards the loops that address layers 0 to 2 without further checks, and keeps the radius
// resize_belly_button divides by at 1 or more.
bool usable_region(const VImage& region)
{
    return region.inq_no_layers() == 3 && region.inq_no_rows() >= 2 && region.inq_no_cols() >= 2;
}

// Marks with 1 the pixels of the disc about (cx, cy) of radius r, rows from
// max(0, cy - r) while below min(cy + r, h), columns in each row from
// max(0, cx - s) below min(cx + s, w), s = sqrt(r^2 - (row - cy)^2).
std::vector<unsigned char> disc(int w, int h, double cx, double cy, double r)
{
    std::vector<unsigned char> in(static_cast<size_t>(w) * h, 0);
    const double row_end = std::min(cy + r, static_cast<double>(h));
    // The cast rounds down, so the first row can lie just outside the circle. With w = h = 5,
    // centre 2.5 and r = 1.875 it is row 0, where r * r - dy * dy is negative; the max makes s 0
    // and only column 2 is marked, where a bare root would give NaN.
    for (int row = static_cast<int>(std::max(0.0, cy - r)); row < row_end; ++row) {
        const double dy = row - cy;
        const double s = std::sqrt(std::max(0.0, r * r - dy * dy));
        const double col_end = std::min(cx + s, static_cast<double>(w));
        for (int col = static_cast<int>(std::max(0.0, cx - s)); col < col_end; ++col)
            in[static_cast<size_t>(row) * w + col] = 1;
    }
    return in;
}

// The clamp must come before the cast, which is defined only for values a byte can hold; the
// fraction is dropped, so 141.9 becomes 141.
unsigned char clip_byte(double v)
{
    return static_cast<unsigned char>(std::min(255.0, std::max(0.0, v)));
}

}  // namespace

BellyButtonReplacer::BellyButtonReplacer() = default;

BellyButtonReplacer::BellyButtonReplacer(const VString& path)
{
    VFile file(path, VFile::READ);
    if (!read_from_file(&file))
        throw VException(VString("Failed to read the belly-button exemplars of ") + path);
}

// Reads into a local list that replaces the member in the last step, so an early return leaves the
// current set alone. The file position is not put back on failure.
bool BellyButtonReplacer::read_from_file(VFile* file)
{
    if (!file) {
        VWarn("BellyButtonReplacer::read_from_file -- there is no file\n");
        return false;
    }
    int count = 0;
    if (file->inq_nbytes_left() < 4 || !file->read(&count)) {
        VWarn("BellyButtonReplacer::read_from_file -- the file ends before its exemplar count\n");
        return false;
    }
    // A record takes at least the overhead, so the bytes left bound the count: with 160 left, 11
    // is refused. This keeps a damaged count from driving a huge reserve; records that run short
    // are caught in the loop.
    if (count < 0 || count > file->inq_nbytes_left() / kImageRecordOverhead) {
        VWarn("BellyButtonReplacer::read_from_file -- an exemplar count of %d does not fit the file\n", count);
        return false;
    }
    std::vector<VImage> read;
    read.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        VImage image;
        if (!image.read(file)) {
            VWarn("BellyButtonReplacer::read_from_file -- exemplar %d does not read\n", i);
            return false;
        }
        if (image.inq_no_layers() != 3 || image.inq_no_rows() != image.inq_no_cols() || image.inq_no_rows() < 2) {
            VWarn("BellyButtonReplacer::read_from_file -- exemplar %d is not a square of three layers\n", i);
            return false;
        }
        read.push_back(std::move(image));
    }
    exemplars = std::move(read);
    return true;
}

bool BellyButtonReplacer::write_to_file(VFile* file) const
{
    if (!file || !file->write(static_cast<int>(exemplars.size())))
        return false;
    for (const VImage& image : exemplars)
        if (!image.write(file))
            return false;
    return true;
}

bool BellyButtonReplacer::add_exemplar(BodyModel* model, const VImage& image)
{
    if (!model || !model->inq_belly_button().inq_is_set() || image.inq_no_layers() != 3) {
        VWarn("BellyButtonReplacer::add_exemplar -- a colour image and a model with a belly button are needed\n");
        return false;
    }
    const double cm = BodyModelInfo::inq_cm_to_pixels(model);
    VRect square(model->inq_belly_button(), 2.0 * REGION_SIZE_IN_CM * cm, 2.0 * REGION_SIZE_IN_CM * cm, 0.0);
    square.align_to_pixel_grid();
    const double x0 = square.inq_min_x(), y0 = square.inq_min_y();
    const int side = static_cast<int>(square.width);
    // The copy loop reads without bounds checks and casts the corner to unsigned, so a negative
    // corner or a square past the last row or column has to stop here.
    if (!(side >= 2) || x0 < 0 || y0 < 0 || x0 + side > image.inq_no_cols() || y0 + side > image.inq_no_rows()) {
        VWarn("BellyButtonReplacer::add_exemplar -- the belly-button square does not lie inside the image\n");
        return false;
    }
    const unsigned int n = static_cast<unsigned int>(side);
    VImage cut(n, n, 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < n; ++r)
            for (unsigned int c = 0; c < n; ++c)
                *cut.inq_data_ptr(r, c, l) = *image.inq_data_ptr(r + static_cast<unsigned int>(y0),
                                                                 c + static_cast<unsigned int>(x0), l);
    const VImage blurred = PhotometricManipulator::blur_filter(cut, 2.0 * cm);
    // With cm = 20 and side = 160 the centre is 80, the rim 79 and the fade starts at 59. A pixel
    // 69 from the centre gets 1 - 10 / 20 = 0.5, so a detail of 30 is stored as 15 + 127 = 142.
    const double centre = side * 0.5, rim = centre - 1.0, fade_start = centre - cm - 1.0;
    VImage exemplar(n, n, 3);
    for (unsigned int r = 0; r < n; ++r)
        for (unsigned int c = 0; c < n; ++c) {
            const double m = std::hypot(c - centre, r - side * 0.5);
            double factor = 1.0;
            if (m > rim)
                factor = 0.0;
            else if (m > fade_start && cm > 0.0)
                factor = 1.0 - (m - fade_start) / cm;
            for (unsigned int l = 0; l < 3; ++l) {
                // Keeping only the difference from the blurred surroundings lets the exemplar go
                // onto skin of another brightness.
                const double detail = static_cast<double>(*cut.inq_data_ptr(r, c, l)) - *blurred.inq_data_ptr(r, c, l);
                *exemplar.inq_data_ptr(r, c, l) = clip_byte(detail * factor + 127.0);
            }
        }
    exemplars.push_back(std::move(exemplar));
    return true;
}

VImage BellyButtonReplacer::compute_replacement(const VImage& region, int index) const
{
    if (index < 0 || index >= inq_no_exemplars() || !usable_region(region))
        return region;
    const int w = static_cast<int>(region.inq_no_cols()), h = static_cast<int>(region.inq_no_rows());

    // The exemplar's detail at the region's size.
    const ZGeneralPixelMap exemplar = exemplars[static_cast<size_t>(index)].to_z_general_pixel_map(false, true);
    ZGeneralPixelMap detail_map(w, h, zpf_bgra8);
    detail_map.fill_opaque();
    detail_map.stretch_copy(&exemplar);
    const VImage detail(detail_map);

    // The inner disc inpainted from its rim.
    const double cx = w * 0.5, cy = h * 0.5;
    const std::vector<unsigned char> inner = disc(w, h, cx, cy, 0.375 * w);
    const std::vector<unsigned char> outer = disc(w, h, cx, cy, w * 0.5);
    ZGeneralPixelMap mask(w, h, zpf_bgra8);
    mask.fill(static_cast<unsigned char>(0));
    // The pixel map counts its rows from the opposite end to the image, hence h - 1 - r: with h =
    // 160, image row 0 marks map row 159.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            if (inner[static_cast<size_t>(r) * w + c])
                mask.inq_pixel(c, h - 1 - r)[0] = 1;
    ZGeneralPixelMap filled = region.to_z_general_pixel_map(false, true);
    RemoveBlemishBrush::apply(&filled, &mask);
    VImage result(filled);

    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const size_t k = static_cast<size_t>(r) * w + c;
            if (!outer[k])
                continue;
            for (unsigned int l = 0; l < 3; ++l) {
                const unsigned ur = static_cast<unsigned>(r), uc = static_cast<unsigned>(c);
                const double d = *detail.inq_data_ptr(ur, uc, l);
                const double painted = *result.inq_data_ptr(ur, uc, l);
                // Subtracting 127 undoes the stored offset. In the inner disc a painted 180 with d
                // = 142 gives 195; in the ring, region 170 and painted 180 average to 175, and d =
                // 137 gives 185. Each sample is read before it is overwritten, so result can serve
                // as input and output.
                const double v = inner[k] ? painted + d - 127.0
                                          : d + 0.5 * *region.inq_data_ptr(ur, uc, l) + 0.5 * painted - 127.0;
                *result.inq_data_ptr(ur, uc, l) = clip_byte(v);
            }
        }
    return result;
}

VImage BellyButtonReplacer::make_smaller(const VImage& region) const
{
    return resize_belly_button(region, true);
}

VImage BellyButtonReplacer::make_bigger(const VImage& region) const
{
    return resize_belly_button(region, false);
}

VImage BellyButtonReplacer::resize_belly_button(const VImage& region, bool smaller) const
{
    if (!usable_region(region))
        return region;
    const VRect rect(region);
    const std::vector<VPoint2D> grid = VPoint2D::grid_vector(rect, 10, 10);
    if (grid.empty())
        return region;
    // The moved points follow the mesh's own vertex order.
    VMesh mesh(grid);
    const std::vector<VPoint2D> vertices = mesh.inq_points(true);
    const VPoint2D c = rect.center;
    const double radius = region.inq_no_rows() * 0.5;
    std::vector<VPoint2D> moved;
    moved.reserve(vertices.size());
    for (const VPoint2D& p : vertices) {
        const double d = std::hypot(p.x - c.x, p.y - c.y);
        if (d < radius) {
            // With radius 80 a point 40 from the centre gets t = 0.25 and ends 30 away when
            // shrinking, 50 when enlarging. The shift fades to 0 at the radius, so moved and still
            // parts join without a step, and points on one ray keep their order either way.
            const double t = (1.0 - d / radius) * 0.5;
            moved.emplace_back(smaller ? p.x * (1.0 - t) + c.x * t : p.x * (1.0 + t) - c.x * t,
                               smaller ? p.y * (1.0 - t) + c.y * t : p.y * (1.0 + t) - c.y * t);
        } else {
            moved.push_back(p);
        }
    }
    // The moved list pairs with the mesh vertices by position, which is why points beyond the
    // radius were added to it unchanged.
    VImage warped = VWarpImage::non_linear_warp(region, mesh, VPoint2DVec(moved), rect);
    if (warped.inq_no_rows() != region.inq_no_rows() || warped.inq_no_cols() != region.inq_no_cols() ||
        warped.inq_no_layers() != 3)
        return region;
    return warped;
}

}  // namespace BodySculpting
