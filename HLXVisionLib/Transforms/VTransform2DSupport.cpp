/*
 * Filters, averages and size-checks the data of plane transforms, and reads and writes their
 * numeric XML properties. The selection helpers build new containers and leave their inputs alone,
 * bounding each read by the shorter input or by an index check. Bad input is reported through
 * return values: an empty array, an unset point or false, in two places with a warning as well.
 */
#include "HLXVisionLib/Transforms/VTransform2DSupport.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {
namespace transform_detail {

VPoint2DVec select(const VPoint2DVec& points, const VArray& mask)
{
    VPoint2DVec out;
    // Points past the end of a shorter mask are dropped, as if masked out. A NaN mask element
    // fails the > 0 test and drops its point too.
    const unsigned int n = std::min(points.inq_no_points(), mask.inq_no_elements());
    const double* m = mask.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        if (m[i] > 0)
            out.push_back(points[i]);
    return out;
}

VPoint2DVec pick(const VPoint2DVec& points, const std::vector<unsigned int>& indices)
{
    VPoint2DVec out;
    // An index out of range still adds a default point, so output position k always belongs to
    // indices[k]. With 3 points, indices {2, 9} give point 2 and then a default point.
    for (unsigned int i : indices)
        out.push_back(i < points.inq_no_points() ? points[i] : VPoint2D());
    return out;
}

VArray pick(const VArray& values, const std::vector<unsigned int>& indices)
{
    if (indices.empty())
        return VArray();
    VArray out(static_cast<unsigned int>(indices.size()), 1);
    for (size_t k = 0; k < indices.size(); ++k)
        out.inq_data_ptr()[k] = indices[k] < values.inq_no_elements() ? values.inq_data_ptr()[indices[k]] : 0.0;
    return out;
}

VArray select(const VArray& values, const VArray& mask)
{
    std::vector<double> kept;
    const unsigned int n = std::min(values.inq_no_elements(), mask.inq_no_elements());
    for (unsigned int i = 0; i < n; ++i)
        if (mask.inq_data_ptr()[i] > 0)
            kept.push_back(values.inq_data_ptr()[i]);
    return kept.empty() ? VArray() : VArray(kept.data(), static_cast<unsigned int>(kept.size()));
}

VArray select_columns(const VArray& a, const VArray& mask)
{
    const unsigned int n = std::min(a.inq_no_cols(), mask.inq_no_elements());
    unsigned int kept = 0;
    // Here a negative mask element keeps its column, unlike in select. This count sizes the
    // output, so the copy loop below must apply the same test or c would run past the last column.
    for (unsigned int i = 0; i < n; ++i)
        if (mask.inq_data_ptr()[i] != 0)
            ++kept;
    if (kept == 0 || a.inq_no_rows() == 0)
        return VArray();
    VArray out(a.inq_no_rows(), kept);
    unsigned int c = 0;
    for (unsigned int i = 0; i < n; ++i) {
        if (mask.inq_data_ptr()[i] == 0)
            continue;
        for (unsigned int r = 0; r < a.inq_no_rows(); ++r)
            *out.inq_data_ptr(r, c) = a.inq_new(r, i);
        ++c;
    }
    return out;
}

std::vector<double> distances(const VPoint2DVec& a, const VPoint2DVec& b)
{
    const unsigned int n = std::min(a.inq_no_points(), b.inq_no_points());
    std::vector<double> d(n);
    for (unsigned int i = 0; i < n; ++i)
        d[i] = a[i].inq_dist(b[i]);
    return d;
}

VPoint2D weighted_mean(const VPoint2DVec& points, const VArray& weights, double extra)
{
    if (weights.inq_no_elements() != points.inq_no_points()) {
        VWarn("VPoint2DVec::inq_mean(const VArray & weights): number of weights not equal to the number of points");
        return VPoint2D(0, 0, false);
    }
    double sx = 0, sy = 0, sw = 0;
    for (unsigned int i = 0; i < points.inq_no_points(); ++i) {
        // An unset point adds neither coordinates nor weight. With x values 0 and 4, weights 1 and
        // 3 and extra 4, the result is x = 12 / 8 = 1.5; a positive extra pulls the mean towards
        // the origin.
        if (!points[i].inq_is_set())
            continue;
        const double w = weights.inq_data_ptr()[i];
        sx += w * points[i].x;
        sy += w * points[i].y;
        sw += w;
    }
    return VPoint2D(sx / (sw + extra), sy / (sw + extra));
}

bool is_2xn(const VArray& a)
{
    return a.inq_no_dims() <= 2 && a.inq_no_rows() == 2;
}

bool is_image(const VArrayBase& a)
{
    return !a.inq_is_empty() && a.inq_no_dims() <= 3 && (a.inq_no_layers() == 1 || a.inq_no_layers() == 3);
}

bool warp_output_size(const VRect& box, unsigned int layers, const char* who, int* rows, int* cols)
{
    const double limit = 2147483647.0;
    const double w = box.width, h = box.height;
    const bool usable = std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w <= limit && h <= limit;
    if (usable) {
        const double c = std::ceil(w), r = std::ceil(h);
        // The product is formed in double, so it cannot overflow before the comparison. A 40000 x
        // 30000 box passes with one layer (1.2e9) but fails with three (3.6e9). Zero layers count
        // as one, and the outputs are written only on success.
        if (c * r * std::max(1u, layers) < limit + 1) {
            *cols = static_cast<int>(c);
            *rows = static_cast<int>(r);
            return true;
        }
    }
    VWarn("%s -- the output box has no size or is too large\n", who);
    return false;
}

void add_double(VXmlNode& node, const VString& name, double value)
{
    // Seventeen significant digits are enough for a double to be read back unchanged.
    node.add_property(name, VString(QString::number(value, 'g', 17)));
}

bool read_double(const VXmlNode& node, const VString& name, double* value)
{
    VString text;
    if (!node.inq_prop_val(name, &text))
        return false;
    bool ok = false;
    // Parsing goes into a local, so *value changes only after the whole trimmed text has proved
    // numeric.
    const double v = text.to_q_string().trimmed().toDouble(&ok);
    if (!ok)
        return false;
    *value = v;
    return true;
}

}  // namespace transform_detail
}  // namespace HLXVisionLib
