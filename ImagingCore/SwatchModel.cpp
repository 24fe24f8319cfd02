#include "ImagingCore/SwatchModel.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/ImageSeparator.h"
#include "ImagingCore/SwatchModelSlider.h"
#include "ImagingCore/SwatchModelSliderAverage.h"
#include "ImagingCore/SwatchModelSliderTarget.h"
#include "ImagingCore/WarpGrid.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZWFile.h"
#include "ZLibrary/Geometry/ZShortMatrixMN.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZICCColorConvert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Record
{
    int v[3];
};

// Sample s of pixel x in row y of a one- or two-byte map, at the depth asked.
template <bool wide>
int sample_at(const ZGeneralPixelMap* map, int x, int y, int s)
{
    const int spp = map->inq_samples_per_pixel();
    if (map->inq_bytes_per_sample() == 2) {
        const int v = reinterpret_cast<const std::uint16_t*>(map->inq_row(y))[x * spp + s];
        return wide ? v : v >> 8;
    }
    const int v = map->inq_row(y)[x * spp + s];
    return wide ? v * 257 : v;
}

bool readable_mask(const ZGeneralPixelMap* mask, const ZGeneralPixelMap* image, const char* where)
{
    if (mask->inq_width() < image->inq_width() || mask->inq_height() < image->inq_height() ||
        (mask->inq_bytes_per_sample() != 1 && mask->inq_bytes_per_sample() != 2)) {
        VWarn("%s -- the mask should cover the picture with one- or two-byte samples\n", where);
        return false;
    }
    return true;
}

template <bool wide>
Record pixel_at(const ZGeneralPixelMap* map, int x, int y)
{
    Record r;
    for (int h = 0; h < 3; ++h)
        r.v[h] = sample_at<wide>(map, x, y, h);
    return r;
}

// Missing records repeat the filled ones from the start.
void repeat_filled(std::vector<Record>& r, int filled)
{
    if (filled == 0)
        return;
    for (int k = filled; k < static_cast<int>(r.size()); ++k)
        r[static_cast<size_t>(k)] = r[static_cast<size_t>(k - filled)];
}

template <bool wide>
void sample_unmasked(const ZGeneralPixelMap* image, std::vector<Record>& r)
{
    const int n = static_cast<int>(r.size());
    const double scale = std::sqrt(double(n) / (double(image->inq_width()) * image->inq_height()));
    const int w = std::max(1, static_cast<int>(std::ceil(image->inq_width() * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(image->inq_height() * scale)));
    ZGeneralPixelMap small(w, h, image->inq_pixelformat());
    small.stretch_copy(image);
    int k = 0;
    for (int y = 0; y < h && k < n; ++y)
        for (int x = 0; x < w && k < n; ++x)
            r[static_cast<size_t>(k++)] = pixel_at<wide>(&small, x, y);
    repeat_filled(r, k);
}

template <bool wide>
void sample_masked(const ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, double threshold,
                   std::vector<Record>& r)
{
    const int n = static_cast<int>(r.size());
    const int full = wide ? 65535 : 255;
    const int lowest = wide ? 2047 : 7;
    const int W = image->inq_width(), H = image->inq_height();
    const int step = std::max(1, H / 255);
    int t = static_cast<int>(threshold * full);

    // The extremes of the sparse grid of pixels at or above the threshold.
    long long counted = 0;
    auto scan = [&]() {
        counted = 0;
        for (int y = 0; y < H; y += step)
            for (int x = 0; x < W; x += step) {
                if (sample_at<wide>(mask, x, y, 0) < t)
                    continue;
                const Record p = pixel_at<wide>(image, x, y);
                for (int h = 0; h < 3; ++h) {
                    if (counted == 0 || p.v[h] <= r[static_cast<size_t>(h)].v[h])
                        r[static_cast<size_t>(h)] = p;
                    if (counted == 0 || p.v[h] >= r[static_cast<size_t>(h + 3)].v[h])
                        r[static_cast<size_t>(h + 3)] = p;
                }
                ++counted;
            }
    };
    scan();
    while (counted == 0) {
        t /= 2;
        if (t <= lowest)
            break;
        scan();
    }
    if (counted == 0) {
        std::fill(r.begin(), r.end(), Record{{0, 0, 0}});
        return;
    }

    const double scale = std::sqrt(n / (double(step) * step * double(counted))) * 1.04;
    const int w = static_cast<int>(W * scale), h = static_cast<int>(H * scale);
    int k = 6;
    if (w > 0 && h > 0) {
        ZGeneralPixelMap small(w, h, image->inq_pixelformat());
        small.stretch_copy(image);
        ZGeneralPixelMap small_mask(w, h, mask->inq_pixelformat());
        small_mask.stretch_copy(mask);
        for (int y = 0; y < h && k < n; ++y)
            for (int x = 0; x < w && k < n; ++x)
                if (sample_at<wide>(&small_mask, x, y, 0) >= t)
                    r[static_cast<size_t>(k++)] = pixel_at<wide>(&small, x, y);
        const int band = wide ? 8191 : 31;
        const int lower = t < band + 1 ? 1 : t - band;
        for (int y = 0; y < h && k < n; ++y)
            for (int x = 0; x < w && k < n; ++x) {
                const int m = sample_at<wide>(&small_mask, x, y, 0);
                if (m > lower && m <= t)
                    r[static_cast<size_t>(k++)] = pixel_at<wide>(&small, x, y);
            }
    }
    repeat_filled(r, std::min(k, n));
}

// Red-mean weighted colour distance of reference swatch i and candidate j.
// The terms fit 32 bits for 8-bit levels; swatches of wider levels (up to
// 32767) would overflow them, so they are summed in 64 bits and the cost
// held to the table's 32-bit range.
int swatch_cost(const short* a, const short* b)
{
    const long long d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    const long long m = (a[2] + b[2]) / 2;
    const long long cost = ((d2 * d2 * (m + 512)) >> 8) + 4 * d1 * d1 + ((d0 * d0 * (767 - m)) >> 8);
    return static_cast<int>(std::min<long long>(std::max<long long>(cost, INT_MIN), INT_MAX));
}

// One pixel through the lattice: the interpolated offsets o of its level.
template <bool wide>
void interpolate(const WarpGrid* grid, const int* v, int* o)
{
    const int c = grid->inq_no_components();
    const short* nodes = grid->inq_nodes();
    int cell[3], f[3];
    for (int h = 0; h < 3; ++h) {
        const int level = wide ? v[h] / 257 : v[h];
        cell[h] = level >> 4;
        f[h] = level & 15;
    }
    long long acc[4] = {0, 0, 0, 0};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int d = 0; d < 2; ++d) {
                const int w = (a ? f[0] : 16 - f[0]) * (b ? f[1] : 16 - f[1]) * (d ? f[2] : 16 - f[2]);
                if (w == 0)
                    continue;
                const short* node =
                    nodes + (((cell[0] + a) * WarpGrid::lattice_size + cell[1] + b) * WarpGrid::lattice_size +
                             cell[2] + d) * c;
                for (int h = 0; h < c; ++h)
                    acc[h] += static_cast<long long>(w) * node[h];
            }
    for (int h = 0; h < c; ++h)
        o[h] = static_cast<int>(acc[h] / 4096);
}

template <bool wide, bool scaled>
void run_kernel(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                const WarpGrid* grid, bool blend)
{
    using sample_t = std::conditional_t<wide, std::uint16_t, unsigned char>;
    const int full = wide ? 65535 : 255;
    const bool alpha_grid = grid->inq_no_components() == 4;
    const short* gain = grid->inq_gain();
    const int W = src->inq_width(), H = src->inq_height();
#pragma omp parallel for if (static_cast<long long>(W) * H > 65536)
    for (int y = 0; y < H; ++y) {
        const sample_t* in = reinterpret_cast<const sample_t*>(src->inq_row(y));
        sample_t* out = reinterpret_cast<sample_t*>(dst->inq_row(y));
        for (int x = 0; x < W; ++x) {
            int v[3] = {in[4 * x], in[4 * x + 1], in[4 * x + 2]};
            int o[4];
            interpolate<wide>(grid, v, o);
            int res[3];
            for (int h = 0; h < 3; ++h) {
                int r;
                if (wide)
                    r = scaled ? o[h] * 257 + (v[h] * gain[h]) / 256 : v[h] + o[h] * 257;
                else
                    r = scaled ? ((gain[h] * v[h]) >> 8) + o[h] : v[h] + o[h];
                res[h] = std::clamp(r, 0, full);
            }
            sample_t* p = out + 4 * x;
            if (alpha_grid) {
                for (int h = 0; h < 3; ++h)
                    p[h] = static_cast<sample_t>(res[h]);
                p[3] = static_cast<sample_t>(std::clamp((o[3] * static_cast<long long>(p[3])) / 255, 0LL,
                                                        static_cast<long long>(full)));
                continue;
            }
            if (mask) {
                const int m = sample_at<wide>(mask, x, y, 0);
                for (int h = 0; h < 3; ++h) {
                    if (m == 0)
                        p[h] = static_cast<sample_t>(v[h]);
                    else if (!blend)
                        p[h] = static_cast<sample_t>(res[h]);
                    else if (wide)
                        p[h] = static_cast<sample_t>(
                            (static_cast<long long>(res[h]) * m + static_cast<long long>(v[h]) * (65535 - m)) >> 16);
                    else
                        p[h] = static_cast<sample_t>((v[h] * (255 - m) + res[h] * m) >> 8);
                }
                continue;
            }
            for (int h = 0; h < 3; ++h)
                p[h] = static_cast<sample_t>(res[h]);
        }
    }
}

// The maps a kernel can run on: the same four-sample format at the depth of
// the kernel, a destination at least as large, a mask covering the source.
bool kernel_maps_fit(const ZGeneralPixelMap* src, const ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                     const WarpGrid* grid, bool wide, const char* where)
{
    if (!src || !dst || !grid) {
        VWarn("%s -- no source, destination or grid\n", where);
        return false;
    }
    const bool src_wide = src->inq_pixelformat() == zpf_bgra16;
    if (src_wide != wide || (!wide && src->inq_bytes_per_pixel() != 4) ||
        dst->inq_bytes_per_pixel() != src->inq_bytes_per_pixel() || dst->inq_width() < src->inq_width() ||
        dst->inq_height() < src->inq_height()) {
        VWarn("%s -- the source should have four %d-bit samples and the destination its format and size\n", where,
              wide ? 16 : 8);
        return false;
    }
    return !mask || readable_mask(mask, src, where);
}

}  // namespace

namespace {

// Least bytes of a stored sub-model (three counts) and of a stored slider
// (type, an empty name, the shorter of the two slider records).
constexpr long long sub_model_min_bytes = 4 + 4 + 8;
constexpr long long slider_min_bytes = 4 + 2 + 8;

const ZVector empty_vector;
const ZMatrix empty_matrix;
const ZShortVectorN empty_short_vector;

// False with a warning when count items of at least item_bytes each cannot
// be in the bytes the stream has left.
bool count_fits(ZRStream& s, int count, long long item_bytes, const char* what)
{
    const long long left = s.inq_known_nbytes_left();
    if (count < 0 || (left >= 0 && count * item_bytes > left)) {
        VWarn("SwatchModel::load_zd -- %d %s do not fit the %lld bytes left\n", count, what, left);
        return false;
    }
    return true;
}

}  // namespace

SwatchModel::SwatchModel() = default;

SwatchModel::~SwatchModel()
{
    unload_zd();
}

void SwatchModel::unload_zd()
{
    means.clear();
    align_vectors.clear();
    mode_matrices.clear();
    inverse_matrices.clear();
    mode_lengths.clear();
    sliders.clear();
    separator.reset();
    separator_param = 0;
    no_models = 0;
}

bool SwatchModel::add_sub_model(const ZShortVectorN& align, const ZVector& mean, const ZMatrix& modes)
{
    const int n = mean.inq_size();
    if (n <= 0 || n % 3 != 0 || align.inq_size() != n || modes.inq_rows() != n)
        return false;
    align_vectors.push_back(align);
    means.push_back(mean);
    mode_matrices.push_back(modes);
    inverse_matrices.emplace_back();
    modes.inq_pseudo_inverse_orthogonal(&inverse_matrices.back(), -1);
    mode_lengths.emplace_back();
    no_models = static_cast<int>(means.size());
    calc_mode_lengths(no_models - 1);
    return true;
}

void SwatchModel::add_slider(std::unique_ptr<SwatchModelSlider> slider)
{
    if (slider)
        sliders.push_back(std::move(slider));
}

int SwatchModel::inq_n_modes(int i) const
{
    return i >= 0 && i < no_models ? mode_matrices[static_cast<size_t>(i)].inq_cols() : 0;
}

const ZVector& SwatchModel::inq_mode_length(int i) const
{
    return i >= 0 && i < no_models ? mode_lengths[static_cast<size_t>(i)] : empty_vector;
}

int SwatchModel::inq_swatch_size() const
{
    return no_models > 0 ? means[0].inq_size() : 0;
}

const ZShortVectorN& SwatchModel::inq_align_vector(int i) const
{
    return i >= 0 && i < no_models ? align_vectors[static_cast<size_t>(i)] : empty_short_vector;
}

const ZVector& SwatchModel::inq_mean(int i) const
{
    return i >= 0 && i < no_models ? means[static_cast<size_t>(i)] : empty_vector;
}

const ZMatrix& SwatchModel::inq_mode_matrix(int i) const
{
    return i >= 0 && i < no_models ? mode_matrices[static_cast<size_t>(i)] : empty_matrix;
}

const ZMatrix& SwatchModel::inq_inverse_matrix(int i) const
{
    return i >= 0 && i < no_models ? inverse_matrices[static_cast<size_t>(i)] : empty_matrix;
}

void SwatchModel::calc_mode_lengths(int i)
{
    if (i < 0 || i >= no_models)
        return;
    const ZMatrix& m = mode_matrices[static_cast<size_t>(i)];
    ZVector& out = mode_lengths[static_cast<size_t>(i)];
    out = ZVector(m.inq_cols());
    for (int k = 0; k < m.inq_cols(); ++k) {
        double sum = 0.0;
        for (int r = 0; r + 2 < m.inq_rows(); r += 3) {
            const double c0 = m(r, k), c1 = 6.0 * m(r + 1, k), c2 = 3.0 * m(r + 2, k);
            sum += c0 * c0 + c1 * c1 + c2 * c2;
        }
        out[k] = std::sqrt(sum);
    }
}

void SwatchModel::colour_correct(ZVector* v, const ZICC* profile)
{
    if (!profile || !v || v->inq_size() < 3)
        return;
    ZICCColorConvert convert;
    const int triples = v->inq_size() / 3;
    for (int k = 0; k < 3 * triples; ++k)
        (*v)[k] /= 255.0;
    const bool ok = convert.set_convert_from_srgb(*profile) && convert.convert_bgr_dbl(v->inq_data(), triples);
    if (!ok)
        VWarn("SwatchModel::colour_correct -- the profile cannot be converted to; the colours are kept\n");
    for (int k = 0; k < 3 * triples; ++k)
        (*v)[k] *= 255.0;
}

ZShortVectorN SwatchModel::modes_to_swatches(const ZVector& c, int i) const
{
    if (i < 0 || i >= no_models) {
        VWarn("SwatchModel::modes_to_swatches -- no sub-model %d\n", i);
        return ZShortVectorN();
    }
    const ZVector& mean = means[static_cast<size_t>(i)];
    const ZMatrix& m = mode_matrices[static_cast<size_t>(i)];
    ZVector v(mean);
    if (c.inq_size() != m.inq_cols()) {
        VWarn("SwatchModel::modes_to_swatches -- %d coefficients for %d modes\n", c.inq_size(), m.inq_cols());
    } else {
        for (int r = 0; r < m.inq_rows(); ++r)
            for (int k = 0; k < m.inq_cols(); ++k)
                v[r] += m(r, k) * c[k];
    }
    return ZShortVectorN(v, 0);
}

ZVector SwatchModel::swatches_to_modes(const ZShortVectorN& swatches, int i) const
{
    if (i < 0 || i >= no_models) {
        VWarn("SwatchModel::swatches_to_modes -- no sub-model %d\n", i);
        return ZVector();
    }
    const ZVector& mean = means[static_cast<size_t>(i)];
    const ZMatrix& inv = inverse_matrices[static_cast<size_t>(i)];
    ZVector c(inv.inq_rows());
    for (int k = 0; k < c.inq_size(); ++k)
        c[k] = 0.0;
    if (swatches.inq_size() != mean.inq_size()) {
        VWarn("SwatchModel::swatches_to_modes -- %d values for a model of %d\n", swatches.inq_size(),
              mean.inq_size());
        return c;
    }
    for (int k = 0; k < inv.inq_rows(); ++k) {
        double sum = 0.0;
        for (int r = 0; r < inv.inq_cols(); ++r)
            sum += inv(k, r) * (swatches[r] - mean[r]);
        c[k] = sum;
    }
    return c;
}

ZShortVectorN SwatchModel::swatches_to_vector(const int (*swatches)[3], int n, int divisor)
{
    n = std::max(n, 0);
    divisor = std::max(divisor, 1);
    ZShortVectorN v(3 * n);
    for (int k = 0; k < n; ++k)
        for (int h = 0; h < 3; ++h)
            v[3 * k + h] = static_cast<short>(swatches[k][h] / divisor);
    return v;
}

void SwatchModel::vector_to_swatches(const ZShortVectorN& v, int (*swatches)[3])
{
    for (int k = 0; k < v.inq_size() / 3; ++k)
        for (int h = 0; h < 3; ++h)
            swatches[k][h] = v[3 * k + h];
}

QStringList SwatchModel::inq_slider_names() const
{
    QStringList names;
    for (int i = 0; i < inq_n_sliders(); ++i)
        names << inq_slider_name(i);
    return names;
}

QString SwatchModel::inq_slider_name(int i) const
{
    QString q;
    if (i >= 0 && i < inq_n_sliders())
        ZStringQt::convert(sliders[static_cast<size_t>(i)]->inq_name(), &q);
    return q;
}

SwatchModelSlider* SwatchModel::inq_slider(int i) const
{
    return i >= 0 && i < inq_n_sliders() ? sliders[static_cast<size_t>(i)].get() : nullptr;
}

void SwatchModel::set_separator(ImageSeparator* s, int param)
{
    separator.reset(s);
    separator_param = param;
}

bool SwatchModel::load_zd(const ZFileLocation& file, const ZICC* profile)
{
    unload_zd();
    try {
        ZRFile f(file);
        return load_zd(f, profile);
    } catch (...) {
        unload_zd();
        VWarn("SwatchModel::load_zd -- the model file cannot be read\n");
        return false;
    }
}

bool SwatchModel::read_sub_models(ZRStream& s, const ZICC* profile)
{
    int count = 0;
    if (!s.get(&count) || !count_fits(s, count, sub_model_min_bytes, "sub-models"))
        return false;
    for (int i = 0; i < count; ++i) {
        ZShortVectorN align, stored_mean;
        ZShortMatrixMN stored_modes;
        if (!align.load(s) || !stored_mean.load(s) || !stored_modes.load(s))
            return false;
        ZVector mean;
        stored_mean.get_vector(&mean, mean_bits);
        colour_correct(&mean, profile);
        // Rows before converting: a matrix of no columns costs no bytes
        // whatever its row count. Modes left unconverted hold no rows,
        // which add_sub_model refuses.
        ZMatrix modes;
        if (stored_modes.no_rows() == mean.inq_size())
            modes.init_from(stored_modes, mode_bits);
        if (!add_sub_model(align, mean, modes)) {
            VWarn("SwatchModel::load_zd -- sub-model %d: align vector %d, mean %d and %d mode rows disagree\n", i,
                  align.inq_size(), stored_mean.inq_size(), stored_modes.no_rows());
            return false;
        }
    }
    return true;
}

bool SwatchModel::read_sliders(ZRStream& s)
{
    int count = 0;
    if (!s.get(&count) || !count_fits(s, count, slider_min_bytes, "sliders"))
        return false;
    for (int i = 0; i < count; ++i) {
        int type = 0;
        ZUString name;
        if (!s.get(&type) || !s.get(&name))
            return false;
        std::unique_ptr<SwatchModelSlider> slider;
        if (type == 1)
            slider.reset(new SwatchModelSliderTarget(name, this));
        else if (type == 2)
            slider.reset(new SwatchModelSliderAverage(name, this));
        if (!slider) {
            VWarn("SwatchModel::load_zd -- slider %d has the unknown type %d\n", i, type);
            return false;
        }
        if (!slider->load(s))
            return false;
        sliders.push_back(std::move(slider));
    }
    return true;
}

bool SwatchModel::load_zd(ZRStream& s, const ZICC* profile)
{
    unload_zd();
    unsigned char luminance = 1;
    bool ok = read_sub_models(s, profile) && s.get(&luminance);
    if (ok)
        correct_by_luminance = luminance != 0;
    ok = ok && read_sliders(s) && (s.inq_at_eos() || load_extra(s));
    if (!ok || !s.is_good()) {
        unload_zd();
        VWarn("SwatchModel::load_zd -- the model file is damaged or short; no model is loaded\n");
        return false;
    }
    return true;
}

bool SwatchModel::save_zd(const ZFileLocation& file, bool extra)
{
    try {
        ZWFile f;
        if (!f.create_open(file))
            return false;
        const bool ok = save_zd(f, extra);
        return f.close(true) && ok;
    } catch (...) {
        VWarn("SwatchModel::save_zd -- the model file cannot be written\n");
        return false;
    }
}

bool SwatchModel::save_zd(ZWStream& s, bool extra)
{
    s.put(no_models);
    for (int i = 0; i < no_models; ++i) {
        align_vectors[static_cast<size_t>(i)].store(s);
        ZShortVectorN(means[static_cast<size_t>(i)], mean_bits).store(s);
        ZShortMatrixMN(mode_matrices[static_cast<size_t>(i)], mode_bits).store(s);
    }
    s.put(static_cast<unsigned char>(correct_by_luminance ? 1 : 0));
    s.put(inq_n_sliders());
    for (const auto& slider : sliders) {
        s.put(slider->inq_type());
        s.put(slider->inq_name());
        slider->save(s);
    }
    if (extra)
        save_extra(s);
    if (!s.is_good()) {
        VWarn("SwatchModel::save_zd -- the model could not be written\n");
        return false;
    }
    return true;
}

void SwatchModel::extract_swatches(const ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, ZShortVectorN& out,
                                   double threshold, int n) const
{
    if (n <= 0)
        n = no_models > 0 ? means[0].inq_size() / 3 : default_swatches;
    n = std::min(n, max_swatches);
    // A masked sampling keeps the six extremes first: fewer than 7 samples 7.
    std::vector<Record> r(static_cast<size_t>(std::max(n, 7)), Record{{0, 0, 0}});
    const bool wide = image && image->inq_pixelformat() == zpf_bgra16;
    if (!image || image->inq_width() < 1 || image->inq_height() < 1 || (!wide && image->inq_bytes_per_pixel() != 4)) {
        VWarn("SwatchModel::extract_swatches -- the picture should be a non-empty map of four samples\n");
    } else if (!mask) {
        r.resize(static_cast<size_t>(n));
        if (wide)
            sample_unmasked<true>(image, r);
        else
            sample_unmasked<false>(image, r);
    } else if (readable_mask(mask, image, "SwatchModel::extract_swatches")) {
        if (wide)
            sample_masked<true>(image, mask, threshold, r);
        else
            sample_masked<false>(image, mask, threshold, r);
    }
    out.set_size(3 * n);
    for (int k = 0; k < n; ++k)
        for (int h = 0; h < 3; ++h)
            out[3 * k + h] = static_cast<short>(wide ? r[static_cast<size_t>(k)].v[h] / 257 : r[static_cast<size_t>(k)].v[h]);
}

unsigned long long swap_optimise(ZShortVectorN& p, int** costs, unsigned long long total)
{
    const int m = p.inq_size();
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            const long long now = static_cast<long long>(costs[i][p[i]]) + costs[j][p[j]];
            const long long swapped = static_cast<long long>(costs[i][p[j]]) + costs[j][p[i]];
            if (now > swapped) {
                std::swap(p[i], p[j]);
                total -= static_cast<unsigned long long>(now - swapped);
            }
        }
    return total;
}

unsigned long long map_swatches(const ZShortVectorN& reference, const ZShortVectorN& candidates,
                                ZShortVectorN& permutation, int reference_stride, int candidate_stride)
{
    const int m = candidates.inq_size() / candidate_stride;
    std::vector<int> table(static_cast<size_t>(m) * static_cast<size_t>(m));
    std::vector<int*> rows(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        rows[static_cast<size_t>(i)] = table.data() + static_cast<size_t>(i) * static_cast<size_t>(m);
        for (int j = 0; j < m; ++j)
            rows[static_cast<size_t>(i)][j] =
                swatch_cost(reference.inq_data() + i * reference_stride, candidates.inq_data() + j * candidate_stride);
    }
    permutation.set_size(m);
    unsigned long long total = 0;
    for (int i = 0; i < m; ++i) {
        permutation[i] = static_cast<short>(i);
        total += static_cast<unsigned long long>(rows[static_cast<size_t>(i)][i]);
    }
    for (;;) {
        const unsigned long long next = swap_optimise(permutation, rows.data(), total);
        if (next == total)
            return total;
        total = next;
    }
}

unsigned long long SwatchModel::align(ZShortVectorN& swatches, const ZShortVectorN& reference, int stride,
                                      int reference_stride)
{
    if (stride < 3 || reference_stride < 3 || swatches.inq_size() / stride > reference.inq_size() / reference_stride ||
        swatches.inq_size() / stride > 32767) {
        VWarn("SwatchModel::align -- %d swatches against a reference of %d; left in their order\n",
              stride > 0 ? swatches.inq_size() / stride : 0, reference_stride > 0 ? reference.inq_size() / reference_stride : 0);
        return 0;
    }
    ZShortVectorN p;
    const unsigned long long total = map_swatches(reference, swatches, p, reference_stride, stride);
    const ZShortVectorN from(swatches);
    for (int i = 0; i < p.inq_size(); ++i)
        for (int h = 0; h < stride; ++h)
            swatches[i * stride + h] = from[p[i] * stride + h];
    return total;
}

void SwatchModel::apply_warp_grid(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                                  const WarpGrid* grid, bool blend)
{
    if (!src || !grid) {
        VWarn("SwatchModel::apply_warp_grid -- no source or grid\n");
        return;
    }
    const bool wide = src->inq_pixelformat() == zpf_bgra16;
    if (wide)
        grid->is_gained() ? apply_warp_grid_scaled_16bit(src, dst, mask, grid, blend)
                          : apply_warp_grid_16bit(src, dst, mask, grid, blend);
    else
        grid->is_gained() ? apply_warp_grid_scaled_8bit(src, dst, mask, grid, blend)
                          : apply_warp_grid_8bit(src, dst, mask, grid, blend);
}

void SwatchModel::apply_warp_grid_scaled_8bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                              const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend)
{
    if (kernel_maps_fit(src, dst, mask, grid, false, "SwatchModel::apply_warp_grid_scaled_8bit"))
        run_kernel<false, true>(src, dst, mask, grid, blend);
}

void SwatchModel::apply_warp_grid_8bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                       const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend)
{
    if (kernel_maps_fit(src, dst, mask, grid, false, "SwatchModel::apply_warp_grid_8bit"))
        run_kernel<false, false>(src, dst, mask, grid, blend);
}

void SwatchModel::apply_warp_grid_scaled_16bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                               const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend)
{
    if (kernel_maps_fit(src, dst, mask, grid, true, "SwatchModel::apply_warp_grid_scaled_16bit"))
        run_kernel<true, true>(src, dst, mask, grid, blend);
}

void SwatchModel::apply_warp_grid_16bit(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                        const ZGeneralPixelMap* mask, const WarpGrid* grid, bool blend)
{
    if (kernel_maps_fit(src, dst, mask, grid, true, "SwatchModel::apply_warp_grid_16bit"))
        run_kernel<true, false>(src, dst, mask, grid, blend);
}

// ---- Swatches to and from pictures -----------------------------------------

namespace {

short clamp_level(int v)
{
    return static_cast<short>(std::min(255, std::max(0, v)));
}

ZShortVectorN limited_levels(const ZShortVectorN& v)
{
    ZShortVectorN out(v.inq_size());
    for (int k = 0; k < v.inq_size(); ++k)
        out[k] = clamp_level(v[k]);
    return out;
}

template <bool wide>
void rest_of_image(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, const int gain[3][32])
{
    using sample_t = std::conditional_t<wide, std::uint16_t, unsigned char>;
    const int full = wide ? 65535 : 255;
    const int shift = wide ? 11 : 3;
    const int W = image->inq_width(), H = image->inq_height();
#pragma omp parallel for if (static_cast<long long>(W) * H > 65536)
    for (int y = 0; y < H; ++y) {
        sample_t* row = reinterpret_cast<sample_t*>(image->inq_row(y));
        for (int x = 0; x < W; ++x) {
            const long long m = sample_at<wide>(mask, x, y, 0);
            if (m >= full)
                continue;
            sample_t* p = row + 4 * x;
            for (int h = 0; h < 3; ++h) {
                const long long v = p[h];
                const long long e = static_cast<long long>(gain[h][std::min(31, static_cast<int>(v >> shift))]) * v;
                const long long t = std::min<long long>(e >> 8, full);
                p[h] = static_cast<sample_t>((v * m + t * (full - m)) / full);
            }
        }
    }
}

}  // namespace

void SwatchModel::align_swatches(bool fixed, ZShortVectorN swatches, int& index, ZShortVectorN& out) const
{
    if (no_models == 0 || (fixed && (index < 0 || index >= no_models))) {
        if (no_models > 0)
            VWarn("SwatchModel::align_swatches -- no sub-model %d\n", index);
        index = -1;
        return;
    }
    if (fixed) {
        align(swatches, ZShortVectorN(align_vectors[static_cast<size_t>(index)]), 3, 3);
        out = swatches;
        return;
    }
    unsigned long long best = 0;
    for (int i = 0; i < no_models; ++i) {
        const unsigned long long cost = align(swatches, align_vectors[static_cast<size_t>(i)], 3, 3);
        if (i == 0 || cost < best) {
            best = cost;
            out = swatches;
            index = i;
        }
    }
}

void SwatchModel::inq_params(const ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, int& index,
                             ZVector& coefficients, ZShortVectorN* swatches, bool fixed) const
{
    ZShortVectorN sampled, aligned;
    extract_swatches(image, mask, sampled, 0.5, 0);
    align_swatches(fixed, sampled, index, aligned);
    if (index < 0) {
        coefficients = ZVector();
        return;
    }
    if (swatches)
        *swatches = aligned;
    coefficients = swatches_to_modes(aligned, index);
}

ZShortVectorN SwatchModel::apply_sliders(ZVector c, const ZVector& values, int index, const ZShortVectorN& swatches,
                                         double keep) const
{
    if (index < 0 || index >= no_models || swatches.inq_size() != means[static_cast<size_t>(index)].inq_size() ||
        c.inq_size() != inq_n_modes(index)) {
        VWarn("SwatchModel::apply_sliders -- the swatches or coefficients do not fit sub-model %d\n", index);
        return limited_levels(swatches);
    }
    auto value_of = [&values](int i) { return i < values.inq_size() ? values[i] : 0.0; };
    const ZVector kept(c);
    bool applied = false;
    for (int i = 0; i < inq_n_sliders(); ++i)
        if (value_of(i) != 0.0 && !sliders[static_cast<size_t>(i)]->inq_after_correction()) {
            sliders[static_cast<size_t>(i)]->apply(value_of(i), c);
            applied = true;
        }
    ZShortVectorN result(swatches);
    if (applied) {
        const int n = swatches.inq_size() / 3;
        ZVector sum(32), count(32);
        for (int b = 0; b < 32; ++b)
            sum[b] = count[b] = 0.0;
        auto luminance_bin = [](const short* p) { return std::min(31, std::max(0, (p[0] + 6 * p[1] + 3 * p[2]) / 80)); };
        const ZShortVectorN fresh = modes_to_swatches(c, index);
        ZVector levels;
        if (correct_by_luminance) {
            for (int k = 0; k < n; ++k) {
                const short* q = fresh.inq_data() + 3 * k;
                const short* o = swatches.inq_data() + 3 * k;
                const int L = q[0] + 6 * q[1] + 3 * q[2], L0 = o[0] + 6 * o[1] + 3 * o[2];
                const int b = luminance_bin(q);
                sum[b] += double(L0 / 10) / std::max(L / 10, 8);
                count[b] += 1.0;
            }
        } else {
            const ZVector& mean = means[static_cast<size_t>(index)];
            const ZMatrix& m = mode_matrices[static_cast<size_t>(index)];
            levels = mean;
            for (int r = 0; r < m.inq_rows(); ++r) {
                for (int k = 0; k < m.inq_cols(); ++k)
                    levels[r] += m(r, k) * c[k];
                levels[r] = std::min(255.0, std::max(1.0, levels[r]));
                const int b = std::min(31, static_cast<int>(levels[r] * 32.0 / 256.0));
                sum[b] += swatches[r] / levels[r];
                count[b] += 1.0;
            }
        }
        ZVector ratio(32);
        for (int b = 0; b < 32; ++b)
            ratio[b] = sum[b] / std::max(count[b], 1.0);
        ratio.blur(16.0, count);
        for (int b = 0; b < 32; ++b)
            ratio[b] = ratio[b] * (1.0 - keep) + keep;
        if (correct_by_luminance) {
            for (int k = 0; k < n; ++k) {
                const double q = ratio[luminance_bin(fresh.inq_data() + 3 * k)];
                for (int h = 0; h < 3; ++h)
                    result[3 * k + h] = static_cast<short>(static_cast<int>(fresh[3 * k + h] * q));
            }
        } else {
            for (int r = 0; r < levels.inq_size(); ++r)
                levels[r] *= ratio[std::min(31, static_cast<int>(levels[r] * 32.0 / 256.0))];
            result = ZShortVectorN(levels, 0);
        }
    }
    c = kept;
    bool after = false;
    for (int i = 0; i < inq_n_sliders(); ++i)
        if (value_of(i) != 0.0 && sliders[static_cast<size_t>(i)]->inq_after_correction()) {
            sliders[static_cast<size_t>(i)]->apply(value_of(i), c);
            after = true;
        }
    if (after) {
        const ZShortVectorN moved = modes_to_swatches(c, index);
        for (int k = 0; k < result.inq_size(); ++k)
            result[k] = static_cast<short>(result[k] + moved[k] - swatches[k]);
    }
    return limited_levels(result);
}

void SwatchModel::apply_swatches(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, const ZShortVectorN& target)
{
    const int n = target.inq_size() / 3;
    if (!image || image->inq_pixelformat() == zpf_bgra16 || image->inq_bytes_per_pixel() != 4 || n < 7 ||
        n > default_swatches || target.inq_size() % 3 != 0) {
        VWarn("SwatchModel::apply_swatches -- an 8-bit picture and 7 to 128 target swatches are needed\n");
        return;
    }
    SwatchModel sampler;
    ZShortVectorN sampled;
    sampler.extract_swatches(image, mask, sampled, 0.5, n);
    align(sampled, target, 3, 3);
    apply_swatches(image, image, mask, target, sampled, true);
}

void SwatchModel::apply_swatches(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                                 const ZShortVectorN& new_swatches, const ZShortVectorN& old_swatches, bool blend)
{
    WarpGrid grid(3);
    grid.calc(new_swatches, old_swatches);
    apply_warp_grid(src, dst, mask, &grid, blend);
}

void SwatchModel::apply_to_rest_of_image(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask,
                                         const ZShortVectorN& new_swatches, const ZShortVectorN& old_swatches)
{
    const int n = std::min(new_swatches.inq_size(), old_swatches.inq_size()) / 3;
    const bool wide = image && image->inq_pixelformat() == zpf_bgra16;
    if (!image || !mask || n < 1 || (!wide && image->inq_bytes_per_pixel() != 4) ||
        !readable_mask(mask, image, "SwatchModel::apply_to_rest_of_image")) {
        VWarn("SwatchModel::apply_to_rest_of_image -- a picture, its mask and one swatch at least are needed\n");
        return;
    }
    int gain[3][32];
    for (int h = 0; h < 3; ++h) {
        long long sum[32] = {}, count[32] = {};
        for (int k = 0; k < n; ++k) {
            const int o = old_swatches[3 * k + h];
            const int b = std::min(31, std::max(0, o / 8));
            sum[b] += static_cast<long long>(new_swatches[3 * k + h]) * 256 / std::max(o, 1);
            ++count[b];
        }
        for (int j = 0; j < 32; ++j) {
            long long num = 0, den = 0;
            for (int k = 0; k < 32; ++k)
                if (count[k] > 0) {
                    const long long w = 1024 / ((j - k) * (j - k) + 4);
                    num += w * sum[k];
                    den += w * count[k];
                }
            gain[h][j] = static_cast<int>(std::max(0LL, num / den));
        }
    }
    if (wide)
        rest_of_image<true>(image, mask, gain);
    else
        rest_of_image<false>(image, mask, gain);
}

void SwatchModel::apply_modes_and_sliders(int index, ZGeneralPixelMap* image, const ZGeneralPixelMap* mask,
                                          const ZVector& slider_values, const ZVector& coefficients,
                                          double rest_strength, double brightness_keep, ZShortVectorN* out) const
{
    if (index < 0 || index >= no_models) {
        VWarn("SwatchModel::apply_modes_and_sliders -- no sub-model %d\n", index);
        return;
    }
    if (coefficients.inq_size() != 0) {
        const ZShortVectorN target = limited_levels(modes_to_swatches(coefficients, index));
        apply_swatches(image, mask, target);
        if (out)
            *out = target;
        return;
    }
    ZVector c;
    ZShortVectorN old;
    int i = index;
    inq_params(image, mask, i, c, &old, true);
    if (i < 0)
        return;
    const ZShortVectorN fresh = apply_sliders(c, slider_values, index, old, brightness_keep);
    apply_swatches(image, image, mask, fresh, old, true);
    if (out)
        *out = fresh;
    if (rest_strength != 0.0) {
        ZShortVectorN mixed(fresh.inq_size());
        for (int k = 0; k < fresh.inq_size(); ++k)
            mixed[k] = static_cast<short>(static_cast<int>(fresh[k] * rest_strength) +
                                          static_cast<int>(old[k] * (1.0 - rest_strength)));
        apply_to_rest_of_image(image, mask, mixed, old);
    }
}

void SwatchModel::fit_image(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, double strength) const
{
    int index = -1;
    ZVector c;
    ZShortVectorN old;
    inq_params(image, mask, index, c, &old, false);
    if (index < 0)
        return;
    for (int i = 0; i < c.inq_size(); ++i)
        c[i] = std::min(10.0 / (i + 2), std::max(-10.0 / (i + 2), c[i]));
    ZShortVectorN fresh = limited_levels(modes_to_swatches(c, index));
    align(fresh, old, 3, 3);
    if (strength != 1.0)
        for (int k = 0; k < fresh.inq_size(); ++k)
            fresh[k] = static_cast<short>(fresh[k] * strength + old[k] * (1.0 - strength));
    apply_swatches(image, image, mask, fresh, old, true);
}

void SwatchModel::fit_image(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, double, int index,
                            const ZVector& coefficients) const
{
    if (index < 0 || index >= no_models) {
        VWarn("SwatchModel::fit_image -- no sub-model %d\n", index);
        return;
    }
    apply_swatches(image, mask, limited_levels(modes_to_swatches(coefficients, index)));
}
