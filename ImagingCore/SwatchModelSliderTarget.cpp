#include "ImagingCore/SwatchModelSliderTarget.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/SwatchModel.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZShortMatrixMN.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <cmath>

namespace {

// Fraction bits of the stored targets and transforms.
constexpr int target_bits = 10;
// Least bytes of one stored target: a short vector and two short matrices.
constexpr long long target_min_bytes = 4 + 8 + 8;

// m x v for an m's column count equal to v's length.
ZVector times(const ZMatrix& m, const ZVector& v)
{
    ZVector out(m.inq_rows());
    for (int i = 0; i < m.inq_rows(); ++i) {
        double s = 0.0;
        for (int j = 0; j < m.inq_cols(); ++j)
            s += m(i, j) * v[j];
        out[i] = s;
    }
    return out;
}

// Forward m x K and back K x m for a target of K >= 1 coefficients. An
// empty target is refused: its transforms' inner size m would cost no
// bytes in a file, so one of millions of rows and no columns would cost
// time and memory the file does not hold.
bool shapes_fit(int k, int back_rows, int back_cols, int forward_rows, int forward_cols)
{
    return k >= 1 && forward_cols == k && back_rows == k && back_cols == forward_rows;
}

}  // namespace

SwatchModelSliderTarget::SwatchModelSliderTarget(const ZUString& name_, SwatchModel* model_)
    : SwatchModelSlider(name_, model_)
{
}

SwatchModelSliderTarget::~SwatchModelSliderTarget() = default;

bool SwatchModelSliderTarget::add_target(const ZVector& target, const ZMatrix& back, const ZMatrix& forward)
{
    if (!shapes_fit(target.inq_size(), back.inq_rows(), back.inq_cols(), forward.inq_rows(), forward.inq_cols()))
        return false;
    targets.push_back(target);
    back_transforms.push_back(back);
    forward_transforms.push_back(forward);
    return true;
}

int SwatchModelSliderTarget::inq_nearest_target(const ZVector& c) const
{
    const ZVector* lengths = model && model->inq_no_models() > 0 ? &model->inq_mode_length(0) : nullptr;
    int best = -1;
    double best_d = 1e100;
    for (size_t a = 0; a < targets.size(); ++a) {
        const ZVector& t = targets[a];
        double d = 0.0;
        for (int k = 0; k < c.inq_size() && k < t.inq_size(); ++k)
            d += std::fabs(c[k] - t[k]) * (lengths && k < lengths->inq_size() ? (*lengths)[k] : 1.0);
        if (d < best_d) {
            best_d = d;
            best = static_cast<int>(a);
        }
    }
    return best;
}

void SwatchModelSliderTarget::apply(double b, ZVector& c) const
{
    if (targets.empty() || b == 0.0)
        return;
    if (c.inq_size() != targets[0].inq_size()) {
        VWarn("SwatchModelSliderTarget::apply -- %d coefficients for targets of %d\n", c.inq_size(),
              targets[0].inq_size());
        return;
    }
    const int a = inq_nearest_target(c);
    const ZVector& t = targets[static_cast<size_t>(a)];
    ZVector e = times(forward_transforms[static_cast<size_t>(a)], c - t);
    for (int i = 0; i < e.inq_size(); ++i)
        e[i] = s_compress(e[i], s_bound(limit, b, i, 1.0), b);
    const ZVector g = t + times(back_transforms[static_cast<size_t>(a)], e);
    for (int i = 0; i < c.inq_size(); ++i)
        c[i] = c[i] * (1.0 - b) + g[i] * b;
}

bool SwatchModelSliderTarget::save(ZWStream& s) const
{
    s.put(static_cast<int>(targets.size()));
    s.put(s_times_256(limit));
    s.put(static_cast<unsigned char>(after_correction ? 1 : 0));
    for (size_t t = 0; t < targets.size(); ++t) {
        ZShortVectorN(targets[t], target_bits).store(s);
        ZShortMatrixMN(back_transforms[t], target_bits).store(s);
        ZShortMatrixMN(forward_transforms[t], target_bits).store(s);
    }
    return s.is_good();
}

bool SwatchModelSliderTarget::load(ZRStream& s)
{
    targets.clear();
    back_transforms.clear();
    forward_transforms.clear();
    int count = 0, l = 0;
    unsigned char flag = 0;
    if (!s.get(&count) || !s.get(&l) || !s.get(&flag))
        return false;
    const long long left = s.inq_known_nbytes_left();
    if (count < 0 || (left >= 0 && count * target_min_bytes > left)) {
        VWarn("SwatchModelSliderTarget::load -- %d targets do not fit the data\n", count);
        return false;
    }
    limit = l / 256.0;
    after_correction = flag != 0;
    const int modes = model && model->inq_no_models() > 0 ? model->inq_n_modes(0) : -1;
    for (int t = 0; t < count; ++t) {
        ZShortVectorN sv;
        ZShortMatrixMN sb, sf;
        if (!sv.load(s) || !sb.load(s) || !sf.load(s))
            return false;
        // Shapes first, before anything is converted.
        if (!shapes_fit(sv.inq_size(), sb.no_rows(), sb.no_cols(), sf.no_rows(), sf.no_cols())) {
            VWarn("SwatchModelSliderTarget::load -- target %d does not fit its transforms\n", t);
            return false;
        }
        ZVector target;
        sv.get_vector(&target, target_bits);
        ZMatrix back, forward;
        back.init_from(sb, target_bits);
        forward.init_from(sf, target_bits);
        if ((modes >= 0 && target.inq_size() != modes) || !add_target(target, back, forward)) {
            VWarn("SwatchModelSliderTarget::load -- target %d does not fit its transforms or the modes\n", t);
            return false;
        }
    }
    return true;
}
