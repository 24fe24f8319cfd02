#include "BodySculpting/Manipulation/ImageRetexturer.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Estimation/SkinMapEstimator.h"
#include "BodySculpting/Manipulation/BellyButtonReplacer.h"
#include "BodySculpting/Manipulation/SkinFineDetail.h"
#include "BodySculpting/Manipulation/SmartBlurInternal.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZLargePages.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <libdeflate.h>
#include <zlib.h>

#include <QReadLocker>
#include <QWriteLocker>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KY_RETEXTURE_HAVE_AVX2 1
#define KY_RETEXTURE_AVX2 __attribute__((target("avx2")))
#endif

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// zlib cannot inflate by more than about 1032 to 1.
const long long kMaxInflation = 1032;

ZMipMap* new_full_mip_map(const ZGeneralPixelMap* map)
{
    auto* mip = new ZMipMap(map, true, false);
    mip->ensure_all_levels();
    return mip;
}

bool is_layer_format(const ZGeneralPixelMap* map)
{
    return map && !map->inq_is_empty() &&
           (map->inq_pixelformat() == zpf_bgra8 || map->inq_pixelformat() == zpf_bgra16);
}

bool same_size(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b)
{
    return a->inq_width() == b->inq_width() && a->inq_height() == b->inq_height();
}

// The map's pixel bytes, rows packed in storage order.
ZData packed_bytes(const ZGeneralPixelMap* map)
{
    const int row = map->inq_row_bytes(), h = map->inq_height();
    ZData raw(row * h);
    for (int r = 0; r < h; ++r)
        std::memcpy(raw.inq_data() + static_cast<size_t>(r) * row, map->inq_row(r), static_cast<size_t>(row));
    return raw;
}

void unpack_bytes(const ZData& raw, ZGeneralPixelMap* map)
{
    const int row = map->inq_row_bytes(), h = map->inq_height();
    for (int r = 0; r < h; ++r)
        std::memcpy(map->inq_row(r), raw.inq_data() + static_cast<size_t>(r) * row, static_cast<size_t>(row));
}

ZIntRect clipped(ZIntRect rect, const ZGeneralPixelMap* map)
{
    return rect.get_intersection(map->inq_irect());
}

// n = min(64, threads) bands of rect's rows; band i gets rows
// top + (height i) / n to top + (height (i + 1)) / n.
template <typename Band>
void run_bands(const ZIntRect& rect, Band band)
{
    const int n = std::max(1, std::min(SmartBlurInternal::s_n_slots, VInqMaxThreads()));
    const long long top = rect.inq_bottom_left().y, height = rect.inq_height();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        const int y0 = static_cast<int>(top + height * i / n), y1 = static_cast<int>(top + height * (i + 1) / n);
        if (y1 > y0)
            band(i, y0, y1);
    }
}

template <typename Sample, typename Acc>
void smart_blur_bands(const ZGeneralPixelMap* source, ZGeneralPixelMap* destination, const ZIntRect& rect,
                      float radius)
{
    SmartBlurInternalTyped<Sample, Acc> op(3, std::max(radius, 0.001f), false);
    const int x0 = rect.inq_bottom_left().x, w = rect.inq_width();
    run_bands(rect, [&](int i, int y0, int y1) {
        ZGeneralPixelMap* in[2] = {const_cast<ZGeneralPixelMap*>(source), nullptr};
        ZGeneralPixelMap* out[1] = {destination};
        ZIntRect rects[2] = {ZIntRect(ZIntVector2(x0, y0), w, y1 - y0), ZIntRect(ZIntVector2(x0, y0), w, y1 - y0)};
        ZIntVector2 offset(x0, y0), second(0, 0);
        op.apply(in, rects, out, offset, second, i);
    });
}

// What the blend needs of one pixel's two skin bytes, worked out once per
// call: the skin value of every (probability, brushed) pair, alpha of every
// skin value, and the smoothing weight w and 1 - w of every brushed byte.
struct BlendTables
{
    unsigned char skin[256 * 256];
    double alpha[256];
    double weight[256], keep[256];
};

void fill_blend_tables(const SkinMap& skin, double global_weight, BlendTables* t)
{
#pragma omp parallel for schedule(static)
    for (int p = 0; p < 256; ++p)
        for (int b = 0; b < 256; ++b)
            t->skin[p * 256 + b] = static_cast<unsigned char>(
                skin.inq_skin_value(static_cast<unsigned char>(p), static_cast<unsigned char>(b)) & 0xff);
    for (int v = 0; v < 256; ++v) {
        t->alpha[v] = v / 255.0;
        t->weight[v] = std::max(global_weight, SkinMap::inq_smooth_weight(static_cast<unsigned char>(v)));
        t->keep[v] = 1.0 - t->weight[v];
    }
}

// One row's pixels x0 to x1 (exclusive), four samples each; p and b are the
// row's probability and brushed-skin bytes, stride bytes apart. The
// destination's samples are read from under and written to d (the same
// row in place, or another row that gets under's pixels where no skin is).
//
// A sample becomes trunc(d + ((br - d) (1 - w) + (sm - d) w) alpha): the
// layers' mix moved towards from the destination, so that where the layers
// hold the destination's sample (a layer without edits over the picture)
// the sample stays exactly. (The same mix written as
// (br (1 - w) + sm w) alpha + d (1 - alpha) comes out a hair under an
// integer for some samples and alphas, and truncating it took one level.)
struct BlendRow
{
    const unsigned char* p;
    const unsigned char* b;
    int stride;
};

template <typename Sample>
void blend_pixels(const BlendTables& t, const BlendRow& row, const Sample* br, const Sample* sm, const Sample* under,
                  Sample* d, int x0, int x1)
{
    for (int x = x0; x < x1; ++x) {
        const unsigned char bv = row.b[x * row.stride];
        const unsigned char value = t.skin[row.p[x * row.stride] * 256 + bv];
        if (value == 0) {
            if (under != d)
                std::memcpy(d + 4 * x, under + 4 * x, 4 * sizeof(Sample));
            continue;
        }
        const double alpha = t.alpha[value];
        const double weight = t.weight[bv], keep = t.keep[bv];
        for (int k = 4 * x; k < 4 * x + 4; ++k) {
            const double dk = under[k];
            d[k] = static_cast<Sample>(dk + ((br[k] - dk) * keep + (sm[k] - dk) * weight) * alpha);
        }
    }
}

#ifdef KY_RETEXTURE_HAVE_AVX2
// Eight samples (two pixels) widened to 32-bit integers.
KY_RETEXTURE_AVX2 inline __m256i load_two(const unsigned char* s)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)));
}

KY_RETEXTURE_AVX2 inline __m256i load_two(const unsigned short* s)
{
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}

// Two pixels' truncated samples, each within the sample's range, back.
KY_RETEXTURE_AVX2 inline void store_two(unsigned char* d, __m128i first, __m128i second)
{
    const __m128i words = _mm_packus_epi32(first, second);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(words, words));
}

KY_RETEXTURE_AVX2 inline void store_two(unsigned short* d, __m128i first, __m128i second)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi32(first, second));
}

// The four samples of one pixel in the order of operations of the plain
// loop (no contraction, so the same bits). The differences from the
// destination come in as integers: a difference of two integer samples is
// the same double whether it is taken before or after the conversion, and
// one conversion each is saved.
KY_RETEXTURE_AVX2 inline __m128i blend_four(const BlendTables& t, unsigned char value, unsigned char bv,
                                            __m128i br_minus_d, __m128i sm_minus_d, __m128i d)
{
    const __m256d mixed = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(br_minus_d), _mm256_set1_pd(t.keep[bv])),
                                        _mm256_mul_pd(_mm256_cvtepi32_pd(sm_minus_d), _mm256_set1_pd(t.weight[bv])));
    const __m256d out = _mm256_add_pd(_mm256_cvtepi32_pd(d), _mm256_mul_pd(mixed, _mm256_set1_pd(t.alpha[value])));
    return _mm256_cvttpd_epi32(out);
}

// Two pixels j and j + 1 of a group: their samples widened, the
// differences taken, both blended and stored.
template <typename Sample>
KY_RETEXTURE_AVX2 inline void blend_two(const BlendTables& t, const unsigned char* value, const unsigned char* bv,
                                        const Sample* br, const Sample* sm, const Sample* under, Sample* d)
{
    const __m256i d2 = load_two(under);
    const __m256i b2 = _mm256_sub_epi32(load_two(br), d2), s2 = _mm256_sub_epi32(load_two(sm), d2);
    const __m128i first = blend_four(t, value[0], bv[0], _mm256_castsi256_si128(b2), _mm256_castsi256_si128(s2),
                                     _mm256_castsi256_si128(d2));
    const __m128i second = blend_four(t, value[1], bv[1], _mm256_extracti128_si256(b2, 1),
                                      _mm256_extracti128_si256(s2, 1), _mm256_extracti128_si256(d2, 1));
    store_two(d, first, second);
}

// Groups of eight pixels, a group of skin value 0 throughout left alone;
// inside a group a pixel of skin value 0 is blended with alpha 0, which
// gives back its samples exactly (d + x 0 = d for finite x). The rest of
// the row goes through the plain loop.
template <typename Sample>
KY_RETEXTURE_AVX2 void blend_pixels_avx2(const BlendTables& t, const BlendRow& row, const Sample* br, const Sample* sm,
                                         const Sample* under, Sample* d, int x0, int x1)
{
    int x = x0;
    for (; x + 8 <= x1; x += 8) {
        unsigned char bv[8], value[8];
        unsigned int any = 0;
        for (int j = 0; j < 8; ++j) {
            bv[j] = row.b[(x + j) * row.stride];
            value[j] = t.skin[row.p[(x + j) * row.stride] * 256 + bv[j]];
            any |= value[j];
        }
        if (any == 0) {
            if (under != d)
                std::memcpy(d + 4 * x, under + 4 * x, 32 * sizeof(Sample));
            continue;
        }
        for (int j = 0; j < 8; j += 2) {
            const int k = 4 * (x + j);
            blend_two(t, value + j, bv + j, br + k, sm + k, under + k, d + k);
        }
    }
    blend_pixels(t, row, br, sm, under, d, x, x1);
}

bool cpu_has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Rows y0 to y1 of the blend. The weights are held to [0, 1] (a weight
// that is not a number counts as 0), so every blended sample stays within
// its range.
template <typename Sample>
void blend_rows_of(const BlendTables& t, const ZGeneralPixelMap* probability, const ZGeneralPixelMap* brushed_skin,
                   const ZGeneralPixelMap* brushed, const ZGeneralPixelMap* smoothed, const ZGeneralPixelMap* under,
                   ZGeneralPixelMap* dst, int y0, int y1)
{
    const int w = probability->inq_width(), stride = probability->inq_bytes_per_pixel();
#ifdef KY_RETEXTURE_HAVE_AVX2
    const bool wide = cpu_has_avx2();
#endif
    for (int y = y0; y < y1; ++y) {
        const BlendRow row{probability->inq_row(y), brushed_skin->inq_row(y), stride};
        const Sample* br = brushed->inq_row_as<Sample>(y);
        const Sample* sm = smoothed->inq_row_as<Sample>(y);
        const Sample* u = under->inq_row_as<Sample>(y);
        Sample* d = dst->inq_row_as<Sample>(y);
#ifdef KY_RETEXTURE_HAVE_AVX2
        if (wide) {
            blend_pixels_avx2(t, row, br, sm, u, d, 0, w);
            continue;
        }
#endif
        blend_pixels(t, row, br, sm, u, d, 0, w);
    }
}

// Bounding rectangle of the pixels whose three colour samples differ.
template <typename Sample>
ZIntRect changed_rect(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b)
{
    const int w = a->inq_width(), h = a->inq_height();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const Sample* ra = a->inq_row_as<Sample>(y);
        const Sample* rb = b->inq_row_as<Sample>(y);
        for (int x = 0; x < w; ++x) {
            const Sample* pa = ra + 4 * x;
            const Sample* pb = rb + 4 * x;
            if (pa[0] != pb[0] || pa[1] != pb[1] || pa[2] != pb[2]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0)
        return ZIntRect();
    return ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x1 + 1, y1 + 1));
}

// dst's torso rows become trunc(tucked x + untucked (1 - x)); all four
// samples of 8-bit pixels, the three colours of 16-bit ones.
template <typename Sample>
void tuck_kernel(const ZGeneralPixelMap* tucked, const ZGeneralPixelMap* untucked, double x, const ZIntRect& torso,
                 ZGeneralPixelMap* dst, int samples_mixed)
{
    const int w = torso.inq_width(), h = torso.inq_height();
    const int x0 = torso.inq_bottom_left().x, y0 = torso.inq_bottom_left().y;
#pragma omp parallel for schedule(static)
    for (int r = 0; r < h; ++r) {
        const Sample* t = tucked->inq_row_as<Sample>(r);
        const Sample* u = untucked->inq_row_as<Sample>(r);
        Sample* d = dst->inq_row_as<Sample>(y0 + r) + 4 * x0;
        for (int c = 0; c < w; ++c)
            for (int s = 0; s < samples_mixed; ++s) {
                const int k = 4 * c + s;
                d[k] = static_cast<Sample>(t[k] * x + u[k] * (1.0 - x));
            }
    }
}

// The feathered square: e = 2 max(0, max(|half - j|, |half - i|) / half -
// 0.5) and the colours e belly + (1 - e) replacement.
template <typename Sample>
void feather_kernel(const ZGeneralPixelMap* replacement, const ZIntVector2& at, ZGeneralPixelMap* belly)
{
    const int w = replacement->inq_width(), h = replacement->inq_height();
    const int half = h / 2;
    if (half <= 0)
        return;
    const double top = static_cast<double>(sizeof(Sample) == 1 ? 255 : 65535);
    for (int i = 0; i < h; ++i) {
        const int y = at.y + i;
        if (y < 0 || y >= belly->inq_height())
            continue;
        const Sample* rep = replacement->inq_row_as<Sample>(i);
        Sample* out = belly->inq_row_as<Sample>(y);
        for (int j = 0; j < w; ++j) {
            const int x = at.x + j;
            if (x < 0 || x >= belly->inq_width())
                continue;
            const double m = std::max(std::abs(half - j), std::abs(half - i)) / static_cast<double>(half);
            const double e = 2.0 * std::max(0.0, m - 0.5);
            for (int s = 0; s < 3; ++s) {
                Sample& v = out[4 * x + s];
                const double mixed = e * v + (1.0 - e) * rep[4 * j + s];
                v = static_cast<Sample>(std::min(top, std::max(0.0, mixed)));
            }
        }
    }
}

std::string folder_file(const VString& folder, const char* name)
{
    if (folder.to_std_string().empty()) {
        ZFileLocation location = ZDataPath::inq_app_folder_path();
        location.set_filename(ZUString(name));
        return VString(location.inq_path()).to_std_string();
    }
    std::string base = folder.to_std_string();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + name;
}

PhotometricManipulator* new_manipulator(bool female, const VString& folder)
{
    if (folder.to_std_string().empty())
        return new PhotometricManipulator(female);
    return new PhotometricManipulator(female, folder);
}

// The torso exemplars of the gender, or null with a warning when they
// cannot be read: the belly tuck is off then.
PhotometricManipulator* new_manipulator_or_none(bool female, const VString& folder, const char* who)
{
    try {
        return new_manipulator(female, folder);
    } catch (const std::exception& e) {
        VWarn("%s -- %s; the belly tuck is off\n", who, e.what());
        return nullptr;
    }
}

// The belly-button exemplars, or a replacer without exemplars (with a
// warning) when the file cannot be read: only the own belly button can be
// made smaller or bigger then.
BellyButtonReplacer* new_belly_button_replacer(const VString& path)
{
    try {
        return new BellyButtonReplacer(path);
    } catch (const std::exception& e) {
        VWarn("ImageRetexturer::ImageRetexturer -- %s; no belly-button exemplars\n", e.what());
        return new BellyButtonReplacer();
    }
}

}  // namespace

ImageRetexturer::ImageRetexturer(BodyModelProject* project, double cm_to_pixels, bool female)
    : ImageRetexturer(project, cm_to_pixels, female, VString())
{
}

ImageRetexturer::ImageRetexturer(BodyModelProject* project, double cm_to_pixels, bool female, const VString& folder)
    : image_data(project ? project->inq_image_data() : nullptr), cm_to_pixels(cm_to_pixels), folder(folder)
{
    std::unique_ptr<PhotometricManipulator> manipulator(
        new_manipulator_or_none(female, folder, "ImageRetexturer::ImageRetexturer"));
    std::unique_ptr<SkinFineDetail> detail(folder.to_std_string().empty()
                                               ? new SkinFineDetail(cm_to_pixels, blur_radius_in_cm)
                                               : new SkinFineDetail(cm_to_pixels, blur_radius_in_cm, folder));
    std::unique_ptr<BellyButtonReplacer> replacer(
        new_belly_button_replacer(VString(folder_file(folder, s_belly_button_file_name))));
    photometric_manipulator = manipulator.release();
    skin_fine_detail = detail.release();
    belly_button_replacer = replacer.release();
}

ImageRetexturer::~ImageRetexturer()
{
    delete_all_precomputed_belly();
    delete_layers();
    delete photometric_manipulator;
    delete skin_fine_detail;
    delete belly_button_replacer;
}

ImageRetexturer* ImageRetexturer::create(BodyModelProject* project, double cm_to_pixels, bool female)
{
    return create(project, cm_to_pixels, female, VString());
}

ImageRetexturer* ImageRetexturer::create(BodyModelProject* project, double cm_to_pixels, bool female,
                                         const VString& folder)
{
    try {
        return new ImageRetexturer(project, cm_to_pixels, female, folder);
    } catch (const std::exception& e) {
        VWarn("ImageRetexturer::create -- %s\n", e.what());
        return nullptr;
    }
}

void ImageRetexturer::delete_layers()
{
    delete brushed_mipmap;
    delete brushed_image;
    delete smoothed_mipmap;
    delete smoothed_image;
    brushed_mipmap = nullptr;
    brushed_image = nullptr;
    smoothed_mipmap = nullptr;
    smoothed_image = nullptr;
    smoothing_record.reset();
}

const ZGeneralPixelMap* ImageRetexturer::original() const
{
    if (!image_data)
        return nullptr;
    const ZGeneralPixelMap* map = image_data->inq_p_original_image_z();
    return is_layer_format(map) ? map : nullptr;
}

ZIntRect ImageRetexturer::to_pixels(const VRect& rect) const
{
    const ZGeneralPixelMap* o = original();
    if (!o || rect.inq_is_empty())
        return ZIntRect();
    return rect.to_z_int_rect(o->inq_height());
}

ZGeneralPixelMap* ImageRetexturer::to_layer_format(const VImage& image) const
{
    const ZGeneralPixelMap eight = image.to_z_general_pixel_map(false, true);
    if (brushed_image && brushed_image->inq_pixelformat() == zpf_bgra16)
        return new ZGeneralPixelMap(eight, zpf_bgra16);
    return new ZGeneralPixelMap(eight);
}

// --- Layers --------------------------------------------------------------------

void ImageRetexturer::init(bool parallel)
{
    QWriteLocker locker(&lock);
    delete brushed_mipmap;
    delete brushed_image;
    brushed_mipmap = nullptr;
    brushed_image = nullptr;
    initialise_brushed_image();
    delete smoothed_mipmap;
    delete smoothed_image;
    smoothed_mipmap = nullptr;
    smoothed_image = nullptr;
    smoothing_record.reset();
    initialise_smoothed_image(parallel);
}

void ImageRetexturer::initialise_brushed_image()
{
    const ZGeneralPixelMap* o = original();
    if (brushed_image || !o)
        return;
    brushed_image = new ZGeneralPixelMap(*o);
    brushed_mipmap = new_full_mip_map(brushed_image);
}

void ImageRetexturer::initialise_smoothed_image(bool parallel)
{
    if (smoothed_image || !brushed_image)
        return;
    const auto start = std::chrono::steady_clock::now();
    const ZGeneralPixelMap* half = brushed_mipmap->inq_pixmap(1);
    std::shared_ptr<const ZGeneralPixelMap> blurred(
        PhotometricManipulator::smart_blur_filter(half, inq_half_blur_radius(), parallel));
    smoothing_record.reset();
    if (blurred && half && same_size(blurred.get(), half) && blurred->inq_pixelformat() == half->inq_pixelformat()) {
        auto record = std::make_shared<SmoothingRecord>();
        record->width = brushed_image->inq_width();
        record->height = brushed_image->inq_height();
        record->format = brushed_image->inq_pixelformat();
        record->radius = inq_half_blur_radius();
        record->source_check = s_layer_check(half);
        record->blurred = blurred;
        smoothing_record = std::move(record);
    }
    build_smoothed_image(blurred.get());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    VPrint("Smart blur filter: %.3f s\n", seconds);
}

void ImageRetexturer::build_smoothed_image(const ZGeneralPixelMap* blurred)
{
    smoothed_image = new ZGeneralPixelMap(brushed_image->inq_width(), brushed_image->inq_height(),
                                          brushed_image->inq_pixelformat());
    // Opaque in row bands on the threads: the first touch of the new
    // layer's pages is most of the work.
    const int w = smoothed_image->inq_width(), h = smoothed_image->inq_height();
    const int team = VParallelTeam(static_cast<long long>(w) * h);
    const int bands = std::max(1, std::min(h, 4 * team));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 0; i < bands; ++i) {
        const int y0 = static_cast<int>(static_cast<long long>(h) * i / bands);
        const int y1 = static_cast<int>(static_cast<long long>(h) * (i + 1) / bands);
        if (y1 > y0)
            smoothed_image->fill_opaque(ZIntRect(ZIntVector2(0, y0), w, y1 - y0));
    }
    if (blurred)
        smoothed_image->stretch_copy_mip(blurred, false);
    skin_fine_detail->add_skin_detail(smoothed_image);
    smoothed_mipmap = new_full_mip_map(smoothed_image);
}

// --- Smoothing record ----------------------------------------------------------------

namespace {

// Bands of a stored record: about 2 MiB of level bytes each, at most 64 and
// never more than the level's rows.
constexpr long long kRecordBandBytes = 2LL << 20;
constexpr int kMaxRecordBands = 64;

int record_band_count(long long row_bytes, int rows)
{
    const long long bytes = row_bytes * rows;
    const long long n = std::max(1LL, (bytes + kRecordBandBytes - 1) / kRecordBandBytes);
    return static_cast<int>(std::min<long long>({n, static_cast<long long>(kMaxRecordBands), std::max(rows, 1)}));
}

// The rows [r0, r1) of the map packed: where they are when the map packs its
// rows, else copied into keep.
const unsigned char* packed_rows(const ZGeneralPixelMap* map, int r0, int r1, std::vector<unsigned char>* keep)
{
    const size_t row = static_cast<size_t>(map->inq_row_bytes());
    if (map->inq_rows_contiguous())
        return map->inq_row(r0);
    keep->resize(row * static_cast<size_t>(r1 - r0));
    for (int r = r0; r < r1; ++r)
        std::memcpy(keep->data() + row * static_cast<size_t>(r - r0), map->inq_row(r), row);
    return keep->data();
}

// A zlib stream inflated whole into out: true only when it gives exactly n
// bytes and its check value is right. Bytes after the stream's end are
// ignored, as ZLibCompress::uncompress does.
bool inflate_whole(const ZData& packed, unsigned char* out, size_t n)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d)
        return false;
    const libdeflate_result rc = libdeflate_zlib_decompress(d, packed.inq_data(), static_cast<size_t>(packed.inq_nbytes()),
                                                            out, n, nullptr);
    libdeflate_free_decompressor(d);
    return rc == LIBDEFLATE_SUCCESS;
}

unsigned int bits_of(zpixelformat_t format)
{
    return format == zpf_bgra16 ? 16u : 8u;
}

}  // namespace

unsigned int ImageRetexturer::s_layer_check(const ZGeneralPixelMap* map)
{
    if (!map || map->inq_is_empty())
        return static_cast<unsigned int>(::crc32(0L, Z_NULL, 0));
    const int h = map->inq_height();
    const long long row = map->inq_row_bytes();
    const int n = std::min(h, kMaxRecordBands);
    std::vector<uLong> crcs(static_cast<size_t>(n), 0);
    const int team = VParallelTeam(row * h / 8);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i) {
        const int r0 = static_cast<int>(static_cast<long long>(h) * i / n);
        const int r1 = static_cast<int>(static_cast<long long>(h) * (i + 1) / n);
        uLong c = ::crc32(0L, Z_NULL, 0);
        for (int r = r0; r < r1; ++r)
            c = ::crc32(c, map->inq_row(r), static_cast<uInt>(row));
        crcs[static_cast<size_t>(i)] = c;
    }
    uLong all = ::crc32(0L, Z_NULL, 0);
    for (int i = 0; i < n; ++i) {
        const long long rows = static_cast<long long>(h) * (i + 1) / n - static_cast<long long>(h) * i / n;
        all = ::crc32_combine(all, crcs[static_cast<size_t>(i)], static_cast<z_off_t>(rows * row));
    }
    return static_cast<unsigned int>(all);
}

void ImageRetexturer::write_smoothing_record(ZWStream& stream, const SmoothingRecord& record)
{
    const ZGeneralPixelMap* level = record.blurred.get();
    const bool have = level && !level->inq_is_empty();
    std::uint64_t radius_bits = 0;
    std::memcpy(&radius_bits, &record.radius, sizeof radius_bits);
    stream.put(record.width);
    stream.put(record.height);
    stream.put(static_cast<unsigned char>(bits_of(record.format)));
    stream.put(static_cast<unsigned int>(radius_bits >> 32));
    stream.put(static_cast<unsigned int>(radius_bits & 0xffffffffu));
    stream.put(have ? level->inq_width() : 0);
    stream.put(have ? level->inq_height() : 0);
    stream.put(record.source_check);
    if (!have) {
        stream.put(0);
        return;
    }
    const int h = level->inq_height();
    const long long row = level->inq_row_bytes();
    const int n = record_band_count(row, h);
    std::vector<ZData> packed(static_cast<size_t>(n));
    std::vector<int> produced(static_cast<size_t>(n), -1);
    const int team = std::min(n, VParallelTeam(row * h * 8));
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i) {
        const int r0 = static_cast<int>(static_cast<long long>(h) * i / n);
        const int r1 = static_cast<int>(static_cast<long long>(h) * (i + 1) / n);
        std::vector<unsigned char> keep;
        const unsigned char* bytes = packed_rows(level, r0, r1, &keep);
        const int nin = static_cast<int>(row * (r1 - r0));
        ZData& out = packed[static_cast<size_t>(i)];
        out.resize(ZLibCompress::inq_safe_compressed_buffer_size(nin));
        produced[static_cast<size_t>(i)] =
            ZLibCompress::compress(bytes, nin, out.inq_data(), out.inq_nbytes(), ZLibCompress::zlc_best);
    }
    stream.put(n);
    for (int i = 0; i < n; ++i) {
        const int rows = static_cast<int>(static_cast<long long>(h) * (i + 1) / n - static_cast<long long>(h) * i / n);
        int length = produced[static_cast<size_t>(i)];
        if (length < 0) {
            VWarn("ImageRetexturer::write_smoothing_record -- a band did not compress\n");
            length = 0;
        }
        stream.put(rows);
        stream.put(length);
        stream.put(packed[static_cast<size_t>(i)].inq_data(), length);
    }
}

std::shared_ptr<const ImageRetexturer::SmoothingRecord> ImageRetexturer::parse_smoothing_record(ZRStream& stream,
                                                                                                const char** why)
{
    auto fail = [why](const char* reason) {
        *why = reason;
        return std::shared_ptr<const SmoothingRecord>();
    };
    int w = 0, h = 0, lw = 0, lh = 0, n = 0;
    unsigned char bits = 0;
    unsigned int radius_hi = 0, radius_lo = 0, check = 0;
    if (!stream.get(&w) || !stream.get(&h) || !stream.get(&bits) || !stream.get(&radius_hi) ||
        !stream.get(&radius_lo) || !stream.get(&lw) || !stream.get(&lh) || !stream.get(&check) || !stream.get(&n))
        return fail("the record ends inside its header");
    const ZGeneralPixelMap* half = brushed_mipmap ? brushed_mipmap->inq_pixmap(1) : nullptr;
    if (!brushed_image || !half || half->inq_is_empty())
        return fail("there is no brushed layer to take it");
    const zpixelformat_t format = brushed_image->inq_pixelformat();
    if (w != brushed_image->inq_width() || h != brushed_image->inq_height())
        return fail("the record is of another size than the layer");
    if (bits != bits_of(format) || half->inq_pixelformat() != format)
        return fail("the record is of another depth than the layer");
    const std::uint64_t radius_bits = (static_cast<std::uint64_t>(radius_hi) << 32) | radius_lo;
    double radius = 0.0;
    std::memcpy(&radius, &radius_bits, sizeof radius);
    if (!(radius == inq_half_blur_radius()))
        return fail("the record was smoothed with another radius");
    if (lw != half->inq_width() || lh != half->inq_height())
        return fail("the record's level is of another size than the layer's half-size level");
    if (n < 1 || n > kMaxRecordBands || n > lh)
        return fail("the record's band count is out of range");
    const long long row = static_cast<long long>(lw) * ZGeneralPixelMap::inq_bytes_per_pixel(format);
    std::vector<ZData> packed(static_cast<size_t>(n));
    std::vector<int> first_row(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        int rows = 0, length = 0;
        if (!stream.get(&rows) || !stream.get(&length))
            return fail("the record ends before a band");
        if (rows < 1 || rows > lh - first_row[static_cast<size_t>(i)])
            return fail("a band's row count is beyond the level");
        first_row[static_cast<size_t>(i) + 1] = first_row[static_cast<size_t>(i)] + rows;
        const long long raw = row * rows;
        const long long left = stream.inq_known_nbytes_left();
        if (length <= 0)
            return fail("a band's byte count is not positive");
        if ((left >= 0 && length > left))
            return fail("a band's byte count is beyond the bytes left");
        if (raw > INT_MAX || raw > kMaxInflation * length ||
            length > static_cast<long long>(ZLibCompress::inq_safe_compressed_buffer_size(static_cast<int>(raw))) + 1024)
            return fail("a band's rows cannot come from its byte count");
        packed[static_cast<size_t>(i)].resize(length);
        if (!stream.get(&packed[static_cast<size_t>(i)]))
            return fail("the record ends inside a band");
    }
    if (first_row[static_cast<size_t>(n)] != lh)
        return fail("the bands do not cover the level");
    if (s_layer_check(half) != check)
        return fail("the record was made from another brushed layer");
    auto level = std::make_shared<ZGeneralPixelMap>(lw, lh, format);
    if (level->inq_is_empty() || level->inq_row_bytes() != row)
        return fail("there is no memory for the record's level");
    std::vector<unsigned char> inflated(static_cast<size_t>(n), 0);
    const int team = std::min(n, VParallelTeam(row * lh * 4));
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i) {
        const int r0 = first_row[static_cast<size_t>(i)], r1 = first_row[static_cast<size_t>(i) + 1];
        const ZData& bytes = packed[static_cast<size_t>(i)];
        const int raw = static_cast<int>(row * (r1 - r0));
        bool ok = false;
        if (level->inq_rows_contiguous()) {
            ok = inflate_whole(bytes, level->inq_row(r0), static_cast<size_t>(raw));
        } else {
            std::vector<unsigned char> rows(static_cast<size_t>(raw));
            ok = inflate_whole(bytes, rows.data(), rows.size());
            for (int r = r0; ok && r < r1; ++r)
                std::memcpy(level->inq_row(r), rows.data() + static_cast<size_t>(row) * (r - r0),
                            static_cast<size_t>(row));
        }
        inflated[static_cast<size_t>(i)] = ok ? 1 : 0;
    }
    if (std::find(inflated.begin(), inflated.end(), 0) != inflated.end())
        return fail("a band does not inflate to exactly its rows");
    auto record = std::make_shared<SmoothingRecord>();
    record->width = w;
    record->height = h;
    record->format = format;
    record->radius = radius;
    record->source_check = check;
    record->blurred = std::move(level);
    return record;
}

bool ImageRetexturer::read_smoothed_from_stream(ZRStream& stream)
{
    if (smoothed_image || !brushed_image) {
        VWarn("ImageRetexturer::read_smoothed_from_stream -- %s; the record is not taken\n",
              smoothed_image ? "the smoothed layer is already made" : "there is no brushed layer");
        return false;
    }
    const char* why = "the record cannot be read";
    std::shared_ptr<const SmoothingRecord> record = parse_smoothing_record(stream, &why);
    if (!record) {
        VWarn("ImageRetexturer::read_smoothed_from_stream -- %s; the layer is smoothed anew\n", why);
        initialise_smoothed_image(true);
        return false;
    }
    smoothing_record = record;
    build_smoothed_image(record->blurred.get());
    return true;
}

void ImageRetexturer::set_gender(bool female)
{
    PhotometricManipulator* replacement = new_manipulator_or_none(female, folder, "ImageRetexturer::set_gender");
    if (replacement) {
        delete photometric_manipulator;
        photometric_manipulator = replacement;
    }
    delete_all_precomputed_belly();
}

// --- Brushing --------------------------------------------------------------------

void ImageRetexturer::set_brushed_rect(ZGeneralPixelMap* pixels, const ZIntRect& rect)
{
    if (!pixels || pixels->inq_is_empty())
        return;
    QWriteLocker locker(&lock);
    if (!brushed_image)
        return;
    const ZIntVector2 corner = rect.inq_bottom_left();
    const ZIntRect changed = clipped(ZIntRect(corner, pixels->inq_width(), pixels->inq_height()), brushed_image);
    if (changed.inq_is_empty())
        return;
    // Pixels the layer already holds change nothing: the smoothed layer
    // stays as it was made (smoothing it again here at full size would give
    // other pixels than the layer's own smoothing).
    if (pixels->inq_pixelformat() == brushed_image->inq_pixelformat()) {
        const size_t n = static_cast<size_t>(changed.inq_width()) * brushed_image->inq_bytes_per_pixel();
        const size_t from = static_cast<size_t>(changed.x0 - corner.x) * brushed_image->inq_bytes_per_pixel();
        bool same = true;
        for (int y = changed.y0; same && y < changed.y1; ++y)
            same = std::memcmp(pixels->inq_row(y - corner.y) + from,
                               brushed_image->inq_row(y) + static_cast<size_t>(changed.x0) *
                                                              brushed_image->inq_bytes_per_pixel(),
                               n) == 0;
        if (same)
            return;
    }
    brushed_image->copy_rect(pixels, pixels->inq_irect(), corner);
    brushed_mipmap->update(changed);
    update_smoothed_from_brushed(changed);
}

void ImageRetexturer::set_brushed_rect(const VImage& image, const VRect& rect)
{
    if (!brushed_image || image.inq_is_empty())
        return;
    ZGeneralPixelMap pixels = image.to_z_general_pixel_map(false, true);
    set_brushed_rect(&pixels, rect.to_z_int_rect(brushed_image->inq_height()));
}

void ImageRetexturer::reset_brushed(const ZIntRect& rect)
{
    QWriteLocker locker(&lock);
    const ZGeneralPixelMap* o = original();
    if (!brushed_image || !o || !same_size(o, brushed_image))
        return;
    const ZIntRect r = clipped(rect, brushed_image);
    if (r.inq_is_empty())
        return;
    brushed_image->copy_rect(o, r, r.inq_bottom_left());
    brushed_mipmap->update(r);
    update_smoothed_from_brushed(r);
}

void ImageRetexturer::update_smoothed_from_brushed(ZIntRect rect)
{
    if (!smoothed_image || !brushed_image || rect.inq_is_empty())
        return;
    const double reach = std::max(10.0, blur_radius_in_cm * cm_to_pixels);
    rect.add_border(std::isfinite(reach) && reach < 1e6 ? static_cast<int>(reach) : 10);
    rect = clipped(rect, brushed_image);
    if (rect.inq_is_empty())
        return;
    const float radius = static_cast<float>(blur_radius_in_cm * cm_to_pixels);
    if (brushed_image->inq_pixelformat() == zpf_bgra16)
        smart_blur_bands<unsigned short, unsigned long long>(brushed_image, smoothed_image, rect, radius);
    else
        smart_blur_bands<unsigned char, unsigned int>(brushed_image, smoothed_image, rect, radius);
    skin_fine_detail->add_skin_detail(smoothed_image, rect);
    rect.add_border(10);
    rect = clipped(rect, smoothed_image);
    if (!rect.inq_is_empty())
        smoothed_mipmap->update(rect);
}

ZIntRect ImageRetexturer::inq_smoothed_reach(const ZIntRect& rect)
{
    QReadLocker locker(&lock);
    if (!smoothed_image || !brushed_image || rect.inq_is_empty())
        return ZIntRect();
    ZIntRect r = clipped(rect, brushed_image);
    if (r.inq_is_empty())
        return ZIntRect();
    const double reach = std::max(10.0, blur_radius_in_cm * cm_to_pixels);
    r.add_border(std::isfinite(reach) && reach < 1e6 ? static_cast<int>(reach) : 10);
    return clipped(r, smoothed_image);
}

ZGeneralPixelMap* ImageRetexturer::copy_smoothed_rect(const ZIntRect& rect)
{
    QReadLocker locker(&lock);
    if (!smoothed_image)
        return nullptr;
    const ZIntRect r = clipped(rect, smoothed_image);
    if (r.inq_is_empty())
        return nullptr;
    return new ZGeneralPixelMap(*smoothed_image, r);
}

void ImageRetexturer::put_back_smoothed_rect(const ZGeneralPixelMap* pixels, const ZIntRect& rect)
{
    if (!pixels || pixels->inq_is_empty())
        return;
    QWriteLocker locker(&lock);
    if (!smoothed_image || !smoothed_mipmap || pixels->inq_pixelformat() != smoothed_image->inq_pixelformat())
        return;
    const ZIntVector2 corner = rect.inq_bottom_left();
    ZIntRect changed = clipped(ZIntRect(corner, pixels->inq_width(), pixels->inq_height()), smoothed_image);
    if (changed.inq_is_empty())
        return;
    smoothed_image->copy_rect(pixels, pixels->inq_irect(), corner);
    changed.add_border(10);
    changed = clipped(changed, smoothed_image);
    if (!changed.inq_is_empty())
        smoothed_mipmap->update(changed);
}

ZIntRect ImageRetexturer::find_brushed_rect()
{
    reset_tuck_belly(false);
    QReadLocker locker(&lock);
    const ZGeneralPixelMap* o = original();
    if (!brushed_image || !o || !same_size(o, brushed_image) || o->inq_pixelformat() != brushed_image->inq_pixelformat())
        return ZIntRect();
    if (brushed_image->inq_pixelformat() == zpf_bgra16)
        return changed_rect<unsigned short>(brushed_image, o);
    return changed_rect<unsigned char>(brushed_image, o);
}

// --- Rendering --------------------------------------------------------------------

void ImageRetexturer::update_retextured(BodyModel* model, ZGeneralPixelMap* dst)
{
    if (!model || !dst)
        return;
    QReadLocker locker(&lock);
    SkinMap* skin = model->inq_skin_map();
    if (!skin || !skin->inq_p_skin_probability_mip_map() || !skin->inq_p_skin_brushed_mip_map() || !brushed_image ||
        !smoothed_image || !original())
        return;
    update_retextured(model, skin->inq_p_skin_probability_mip_map()->inq_pixmap(0),
                      skin->inq_p_skin_brushed_mip_map()->inq_pixmap(0), original(), brushed_image, smoothed_image,
                      dst);
}

void ImageRetexturer::update_retextured(BodyModel* model, const ZGeneralPixelMap* probability,
                                        const ZGeneralPixelMap* brushed_skin, const ZGeneralPixelMap* original,
                                        const ZGeneralPixelMap* brushed, const ZGeneralPixelMap* smoothed,
                                        ZGeneralPixelMap* dst)
{
    const DisplayBlend blend(model, probability, brushed_skin, original, brushed, smoothed, dst);
    if (!blend.inq_ready())
        return;
    // n = min(64, threads) row bands.
    run_bands(probability->inq_irect(), [&](int, int y0, int y1) { blend.blend_rows(y0, y1); });
}

struct ImageRetexturer::DisplayBlend::Tables : BlendTables
{
    bool sixteen = false;
};

ImageRetexturer::DisplayBlend::DisplayBlend(BodyModel* model, const ZGeneralPixelMap* probability_map,
                                            const ZGeneralPixelMap* brushed_skin_map,
                                            const ZGeneralPixelMap* original, const ZGeneralPixelMap* brushed_map,
                                            const ZGeneralPixelMap* smoothed_map, ZGeneralPixelMap* dst_map)
{
    if (!model || !probability_map || !brushed_skin_map || !original || !brushed_map || !smoothed_map || !dst_map)
        return;
    const ZGeneralPixelMap* maps[] = {brushed_skin_map, original, brushed_map, smoothed_map, dst_map};
    for (const ZGeneralPixelMap* m : maps)
        if (!same_size(m, probability_map)) {
            VWarn("ImageRetexturer::update_retextured -- image has wrong size\n");
            return;
        }
    const zpixelformat_t format = original->inq_pixelformat();
    if (probability_map->inq_bytes_per_sample() != 1 ||
        brushed_skin_map->inq_pixelformat() != probability_map->inq_pixelformat() || !is_layer_format(original) ||
        brushed_map->inq_pixelformat() != format || smoothed_map->inq_pixelformat() != format ||
        dst_map->inq_pixelformat() != format) {
        VWarn("ImageRetexturer::update_retextured -- the maps' pixel formats do not go together\n");
        return;
    }
    const SkinMap* skin = model->inq_skin_map();
    if (!skin)
        return;
    const double global_weight = model->inq_photometric_parameters()->skin_smooth_weight;
    const double g = global_weight >= 0.0 ? std::min(global_weight, 1.0) : 0.0;
    tables = std::make_unique<Tables>();
    fill_blend_tables(*skin, g, tables.get());
    tables->sixteen = format == zpf_bgra16;
    probability = probability_map;
    brushed_skin = brushed_skin_map;
    this->original = original;
    brushed = brushed_map;
    smoothed = smoothed_map;
    dst = dst_map;
}

ImageRetexturer::DisplayBlend::~DisplayBlend() = default;

void ImageRetexturer::DisplayBlend::blend_rows(int y0, int y1) const
{
    rows_over(dst, y0, y1);
}

void ImageRetexturer::DisplayBlend::compose_rows(int y0, int y1) const
{
    rows_over(original, y0, y1);
}

void ImageRetexturer::DisplayBlend::rows_over(const ZGeneralPixelMap* under, int y0, int y1) const
{
    if (!tables)
        return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, dst->inq_height());
    if (tables->sixteen)
        blend_rows_of<unsigned short>(*tables, probability, brushed_skin, brushed, smoothed, under, dst, y0, y1);
    else
        blend_rows_of<unsigned char>(*tables, probability, brushed_skin, brushed, smoothed, under, dst, y0, y1);
}

// --- Persistence --------------------------------------------------------------------

void ImageRetexturer::write_to_stream(ZWStream& stream, BodyModel* model)
{
    write_stream_section(stream, inq_stream_section(model));
}

ImageRetexturer::StreamSection ImageRetexturer::inq_stream_section(BodyModel* model)
{
    StreamSection section;
    const bool tucked = belly_original != nullptr;
    if (tucked)
        reset_tuck_belly(false);
    {
        QReadLocker locker(&lock);
        const ZGeneralPixelMap* o = original();
        if (brushed_image && o && same_size(o, brushed_image) && o->inq_pixelformat() == brushed_image->inq_pixelformat()) {
            section.has_layer = true;
            section.width = brushed_image->inq_width();
            section.height = brushed_image->inq_height();
            section.format = brushed_image->inq_pixelformat();
            const int h = section.height;
            const size_t row = static_cast<size_t>(brushed_image->inq_row_bytes());
            std::vector<unsigned char> differs(static_cast<size_t>(h), 0);
            const int team = HLXVisionLib::VParallelTeam(static_cast<long long>(h) * static_cast<long long>(row) / 4);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
            for (int r = 0; r < h; ++r)
                differs[r] = std::memcmp(o->inq_row(r), brushed_image->inq_row(r), row) != 0;
            for (int r = 0; r < h; ++r)
                if (differs[r])
                    section.changed_rows.push_back(r);
            const int n = static_cast<int>(section.changed_rows.size());
            // Not value-initialised: the pages are first touched by the
            // copies on the threads.
            section.original_rows.reset(new unsigned char[static_cast<size_t>(n) * row]);
            section.brushed_rows.reset(new unsigned char[static_cast<size_t>(n) * row]);
            const int copy_team = HLXVisionLib::VParallelTeam(static_cast<long long>(n) * static_cast<long long>(row) / 2);
#pragma omp parallel for schedule(static) num_threads(copy_team) if (copy_team > 1)
            for (int i = 0; i < n; ++i) {
                const int r = section.changed_rows[i];
                std::memcpy(section.original_rows.get() + i * row, o->inq_row(r), row);
                std::memcpy(section.brushed_rows.get() + i * row, brushed_image->inq_row(r), row);
            }
        }
    }
    // The record goes with the layer while the untucked layer's half-size
    // level is still the one it was made from; a stale record is dropped.
    if (smoothing_record && section.has_layer) {
        const ZGeneralPixelMap* half = brushed_mipmap ? brushed_mipmap->inq_pixmap(1) : nullptr;
        const SmoothingRecord& r = *smoothing_record;
        if (half && r.width == section.width && r.height == section.height && r.format == section.format &&
            r.blurred && same_size(r.blurred.get(), half) && s_layer_check(half) == r.source_check)
            section.smoothing = smoothing_record;
        else
            smoothing_record.reset();
    }
    const PhotometricParameters* parameters = model ? model->inq_photometric_parameters() : nullptr;
    if (parameters && parameters->replace_belly_opacity > 0.0 && blurred_belly)
        section.belly = std::make_unique<ZGeneralPixelMap>(*blurred_belly);
    if (tucked)
        update_tuck_belly(model);
    return section;
}

void ImageRetexturer::write_stream_section(ZWStream& stream, const StreamSection& section)
{
    if (section.has_layer) {
        // The planes are zero but on the changed rows.
        ZGeneralPixelMap plus(section.width, section.height, section.format);
        ZGeneralPixelMap minus(section.width, section.height, section.format);
        // Same size and format as the layer, so the same row length.
        const size_t row = static_cast<size_t>(plus.inq_row_bytes());
        const int h = section.height;
        const int team = HLXVisionLib::VParallelTeam(static_cast<long long>(h) * static_cast<long long>(row) / 4);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
        for (int r = 0; r < h; ++r) {
            std::memset(plus.inq_row(r), 0, row);
            std::memset(minus.inq_row(r), 0, row);
        }
        const int n = section.original_rows && section.brushed_rows ? static_cast<int>(section.changed_rows.size()) : 0;
        const int diff_team = HLXVisionLib::VParallelTeam(static_cast<long long>(n) * static_cast<long long>(row));
#pragma omp parallel for schedule(static) num_threads(diff_team) if (diff_team > 1)
        for (int i = 0; i < n; ++i) {
            const int r = section.changed_rows[i];
            if (r >= 0 && r < h)
                difference_row(section.original_rows.get() + i * row, section.brushed_rows.get() + i * row,
                               plus.inq_row(r), minus.inq_row(r), static_cast<int>(row));
        }
        stream.put(section.width);
        stream.put(section.height);
        compress_and_write_to_stream(stream, &plus);
        compress_and_write_to_stream(stream, &minus);
    } else {
        stream.put(0);
        stream.put(0);
    }
    if (section.belly) {
        stream.put(static_cast<unsigned char>(1));
        stream.put(section.belly->inq_width());
        stream.put(section.belly->inq_height());
        compress_and_write_to_stream(stream, section.belly.get());
    } else {
        stream.put(static_cast<unsigned char>(0));
    }
}

void ImageRetexturer::write_difference_to_stream(ZWStream& stream, const ZGeneralPixelMap* original,
                                                 const ZGeneralPixelMap* brushed)
{
    ZGeneralPixelMap plus(brushed->inq_width(), brushed->inq_height(), brushed->inq_pixelformat());
    ZGeneralPixelMap minus(brushed->inq_width(), brushed->inq_height(), brushed->inq_pixelformat());
    make_difference(original, brushed, &plus, &minus);
    compress_and_write_to_stream(stream, &plus);
    compress_and_write_to_stream(stream, &minus);
}

void ImageRetexturer::make_difference(const ZGeneralPixelMap* original, const ZGeneralPixelMap* brushed,
                                      ZGeneralPixelMap* plus, ZGeneralPixelMap* minus)
{
    const int row = brushed->inq_row_bytes(), h = brushed->inq_height();
#pragma omp parallel for schedule(static)
    for (int r = 0; r < h; ++r)
        difference_row(original->inq_row(r), brushed->inq_row(r), plus->inq_row(r), minus->inq_row(r), row);
}

void ImageRetexturer::difference_row(const unsigned char* o, const unsigned char* b, unsigned char* p,
                                     unsigned char* m, int n)
{
    for (int k = 0; k < n; ++k) {
        p[k] = b[k] > o[k] ? static_cast<unsigned char>(b[k] - o[k]) : 0;
        m[k] = o[k] > b[k] ? static_cast<unsigned char>(o[k] - b[k]) : 0;
    }
}

void ImageRetexturer::compress_and_write_to_stream(ZWStream& stream, const ZGeneralPixelMap* pixels)
{
    // Packed rows are compressed where they are; others are packed first.
    ZData raw;
    const unsigned char* bytes = pixels->inq_data();
    const int n = pixels->inq_row_bytes() * pixels->inq_height();
    if (!pixels->inq_rows_contiguous()) {
        raw = packed_bytes(pixels);
        bytes = raw.inq_data();
    }
    ZData packed(ZLibCompress::inq_safe_compressed_buffer_size(n));
    int produced = ZLibCompress::compress(bytes, n, packed.inq_data(), packed.inq_nbytes(), ZLibCompress::zlc_best);
    if (produced < 0) {
        VWarn("ImageRetexturer::compress_and_write_to_stream -- the plane did not compress\n");
        produced = 0;
    }
    stream.put(produced);
    stream.put(packed.inq_data(), produced);
}

bool ImageRetexturer::read_from_stream_and_uncompress(ZRStream& stream, ZGeneralPixelMap* pixels)
{
    if (!pixels || pixels->inq_is_empty()) {
        VWarn("ImageRetexturer::read_from_stream_and_uncompress -- there is no map to read into\n");
        return false;
    }
    ZData packed;
    if (!read_packed_plane(stream, pixels, &packed))
        return false;
    ZData raw(pixels->inq_row_bytes() * pixels->inq_height());
    if (!ZLibCompress::uncompress(packed, &raw)) {
        VWarn("ImageRetexturer::read_from_stream_and_uncompress -- a plane does not inflate to exactly the layer's "
              "byte count\n");
        return false;
    }
    unpack_bytes(raw, pixels);
    return true;
}

bool ImageRetexturer::read_packed_plane(ZRStream& stream, const ZGeneralPixelMap* layer, ZData* packed)
{
    auto fail = [](const char* why) {
        VWarn("ImageRetexturer::read_from_stream_and_uncompress -- %s\n", why);
        return false;
    };
    int length = 0;
    if (!stream.get(&length))
        return fail("the section ends before a plane's byte count");
    const long long expected = static_cast<long long>(layer->inq_row_bytes()) * layer->inq_height();
    if (length <= 0)
        return fail("a plane's byte count is not positive");
    if (expected > INT_MAX || expected > kMaxInflation * length)
        return fail("the plane cannot come from its byte count");
    const long long left = stream.inq_known_nbytes_left();
    if ((left >= 0 && length > left) ||
        length > static_cast<long long>(ZLibCompress::inq_safe_compressed_buffer_size(static_cast<int>(expected))) + 1024)
        return fail("a plane's byte count is beyond the section");
    packed->resize(length);
    if (!stream.get(packed))
        return fail("the section ends inside a plane");
    return true;
}

namespace {

// Faults the pages of a buffer about to be written in on the team: the first
// touch of fresh memory takes longer than the inflate that fills it. Only
// for bytes that are written over afterwards.
void touch_pages(unsigned char* bytes, size_t n)
{
    const size_t page = 4096;
    const long long pages = static_cast<long long>((n + page - 1) / page);
    const int team = VParallelTeam(pages * 1000);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (long long i = 0; i < pages; ++i)
        bytes[static_cast<size_t>(i) * page] = 0;
}

// The bytes of one inflated plane: where the layer's packed rows are when
// the plane may go there, else a buffer of its own.
class PlaneBytes
{
public:
    PlaneBytes(ZGeneralPixelMap* into, size_t n)
    {
        if (into) {
            bytes = into->inq_data();
        } else {
            own.reset(new unsigned char[n]);
            bytes = own.get();
            ZLargePages::advise(bytes, n);
        }
    }
    unsigned char* bytes = nullptr;

private:
    std::unique_ptr<unsigned char[]> own;
};

}  // namespace

bool ImageRetexturer::read_difference_from_stream(ZRStream& stream, ZGeneralPixelMap* brushed)
{
    return brushed && read_difference_from_stream(stream, brushed, brushed);
}

bool ImageRetexturer::read_difference_from_stream(ZRStream& stream, const ZGeneralPixelMap* base,
                                                  ZGeneralPixelMap* brushed)
{
    if (!base || !brushed || base->inq_is_empty() || brushed->inq_is_empty() ||
        base->inq_width() != brushed->inq_width() || base->inq_height() != brushed->inq_height() ||
        base->inq_pixelformat() != brushed->inq_pixelformat())
        return false;
    const int h = brushed->inq_height();
    const size_t row = static_cast<size_t>(brushed->inq_row_bytes());
    auto copy_base = [base, brushed, h, row] {
        if (base != brushed)
            for (int r = 0; r < h; ++r)
                std::memcpy(brushed->inq_row(r), base->inq_row(r), row);
    };
    ZData plus, minus;
    if (!read_packed_plane(stream, brushed, &plus) || !read_packed_plane(stream, brushed, &minus)) {
        copy_base();
        return false;
    }
    // Each plane inflates whole, the two on threads of their own, and the
    // sum is made only once both have given all their bytes. The plus plane
    // goes straight into a separate layer whose rows are packed (a failure
    // copies the base back over it); a layer read in place is not written
    // before the sum.
    const size_t total = row * static_cast<size_t>(h);
    bool plus_ok = false, minus_ok = false;
    try {
        PlaneBytes p(base != brushed && brushed->inq_rows_contiguous() ? brushed : nullptr, total);
        PlaneBytes m(nullptr, total);
        touch_pages(p.bytes, total);
        touch_pages(m.bytes, total);
        const int pair = VParallelTeam(static_cast<long long>(total)) > 1 ? 2 : 1;
#pragma omp parallel sections num_threads(pair) if (pair > 1)
        {
#pragma omp section
            plus_ok = inflate_whole(plus, p.bytes, total);
#pragma omp section
            minus_ok = inflate_whole(minus, m.bytes, total);
        }
        if (plus_ok && minus_ok) {
            // brushed = base + plus - minus, byte by byte modulo 256.
            const int team = VParallelTeam(static_cast<long long>(total));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
            for (int r = 0; r < h; ++r) {
                const unsigned char* b = base->inq_row(r);
                const unsigned char* a = p.bytes + row * static_cast<size_t>(r);
                const unsigned char* s = m.bytes + row * static_cast<size_t>(r);
                unsigned char* o = brushed->inq_row(r);
                for (size_t k = 0; k < row; ++k)
                    o[k] = static_cast<unsigned char>(b[k] + a[k] - s[k]);
            }
            return true;
        }
    } catch (const std::bad_alloc&) {
        VWarn("ImageRetexturer::read_from_stream_and_uncompress -- there is no memory to inflate the planes\n");
        copy_base();
        return false;
    }
    VWarn("ImageRetexturer::read_from_stream_and_uncompress -- a plane does not inflate to exactly the layer's byte "
          "count\n");
    copy_base();
    return false;
}

bool ImageRetexturer::read_from_stream(ZRStream& stream, bool smooth)
{
    int w = 0, h = 0;
    const bool have_size = stream.get(&w) && stream.get(&h);
    const ZGeneralPixelMap* o = original();
    bool ok = have_size;
    if (!have_size)
        VWarn("ImageRetexturer::read_from_stream -- the section ends before the layer's size\n");
    {
        QWriteLocker locker(&lock);
        delete brushed_mipmap;
        delete brushed_image;
        brushed_mipmap = nullptr;
        brushed_image = nullptr;
        const bool stored = ok && (w != 0 || h != 0);
        if (stored && (!o || w != o->inq_width() || h != o->inq_height())) {
            VWarn("ImageRetexturer::read_from_stream -- a stored layer of %d x %d does not fit the original\n", w, h);
            ok = false;
        }
        if (o && stored && ok) {
            // The layer is made from the original and the planes in one
            // pass; a failed read leaves it a copy of the original.
            brushed_image = new ZGeneralPixelMap(o->inq_width(), o->inq_height(), o->inq_pixelformat());
            if (!read_difference_from_stream(stream, o, brushed_image)) {
                VWarn("ImageRetexturer::read_from_stream -- the brush edits are dropped\n");
                ok = false;
            }
        } else if (o) {
            brushed_image = new ZGeneralPixelMap(*o);
        }
        if (brushed_image)
            brushed_mipmap = new_full_mip_map(brushed_image);
    }
    if (smooth)
        initialise_smoothed_image(true);
    if (!ok)
        return false;

    unsigned char flag = 0;
    if (!stream.get(&flag)) {
        VWarn("ImageRetexturer::read_from_stream -- the section ends before the blurred-belly flag\n");
        return false;
    }
    if (flag == 0)
        return true;
    int bw = 0, bh = 0;
    if (!stream.get(&bw) || !stream.get(&bh)) {
        VWarn("ImageRetexturer::read_from_stream -- the section ends inside the blurred belly\n");
        return false;
    }
    if (!o || bw <= 0 || bh <= 0 || bw > o->inq_width() || bh > o->inq_height()) {
        VWarn("ImageRetexturer::read_from_stream -- a blurred belly of %d x %d is dropped\n", bw, bh);
        return false;
    }
    auto belly = std::make_unique<ZGeneralPixelMap>(bw, bh, o->inq_pixelformat());
    if (!read_from_stream_and_uncompress(stream, belly.get())) {
        VWarn("ImageRetexturer::read_from_stream -- the blurred belly is dropped\n");
        return false;
    }
    delete blurred_belly;
    blurred_belly = belly.release();
    return true;
}

// --- Belly tuck and belly button ----------------------------------------------------

VRect ImageRetexturer::inq_part_rectangle(BodyModel* model, int curve_set) const
{
    const BodyCurveSet* set = model && curve_set >= 0 ? model->inq_curve_set(static_cast<unsigned int>(curve_set)) : nullptr;
    if (!set || !image_data) {
        VWarn("ImageRetexturer::inq_part_rectangle -- the model has no curve set %d\n", curve_set);
        return VRect();
    }
    const VContourVec polygons = set->inq_bone_and_intervening_polygons();
    VRect rect(polygons);
    if (rect.inq_is_empty())
        return VRect();
    rect.add_border(10.0);
    rect.align_to_pixel_grid();
    return rect.inq_intersection(image_data->inq_original_image_rect());
}

void ImageRetexturer::copy_torso_locked()
{
    const ZIntRect t = to_pixels(torso_rect);
    if (t.inq_is_empty() || !brushed_image)
        return;
    if (!belly_original || belly_original->inq_width() != t.inq_width() || belly_original->inq_height() != t.inq_height() ||
        belly_original->inq_pixelformat() != brushed_image->inq_pixelformat()) {
        delete belly_original;
        belly_original = new ZGeneralPixelMap(t.inq_width(), t.inq_height(), brushed_image->inq_pixelformat());
        belly_original->fill(static_cast<unsigned char>(0));
    }
    belly_original->copy_rect(brushed_image, t, ZIntVector2(0, 0));
}

void ImageRetexturer::copy_belly_button_locked(BodyModel* model)
{
    const double side = 2.0 * BellyButtonReplacer::REGION_SIZE_IN_CM * cm_to_pixels;
    belly_button_rect = VRect();
    delete belly_button_original;
    belly_button_original = nullptr;
    if (!model || !brushed_image || !model->inq_belly_button().inq_is_set() || !std::isfinite(side) || side < 1.0 ||
        side > 65536.0)
        return;
    belly_button_rect = VRect(model->inq_belly_button(), side, side, 0.0);
    belly_button_rect.align_to_pixel_grid();
    const ZIntRect b = to_pixels(belly_button_rect);
    if (b.inq_is_empty()) {
        belly_button_rect = VRect();
        return;
    }
    belly_button_original = new ZGeneralPixelMap(b.inq_width(), b.inq_height(), brushed_image->inq_pixelformat());
    belly_button_original->fill(static_cast<unsigned char>(0));
    belly_button_original->copy_rect(brushed_image, b, ZIntVector2(0, 0));
}

void ImageRetexturer::precompute_tuck_belly_exemplar(BodyModel* model)
{
    if (!model || !brushed_image) {
        VWarn("ImageRetexturer::precompute_tuck_belly_exemplar -- a model and a brushed layer are needed\n");
        return;
    }
    if (!photometric_manipulator) {
        VWarn("ImageRetexturer::precompute_tuck_belly_exemplar -- the torso exemplars are not installed\n");
        return;
    }
    if (torso_rect.inq_is_empty()) {
        torso_rect = inq_part_rectangle(model, 2);
        if (torso_rect.inq_is_empty())
            return;
        torso_priority_image = SkinMapEstimator::compute_priority_map(torso_rect, model);
    }
    photometric_manipulator->precompute_retextured_belly(model, torso_priority_image, torso_rect, cm_to_pixels);
    if (belly_original && model->inq_photometric_parameters()->replace_belly_opacity > 0.0)
        reset_tuck_belly(false);
    {
        QReadLocker locker(&lock);
        copy_torso_locked();
    }
    if (!blurred_belly && belly_original)
        blurred_belly = to_layer_format(photometric_manipulator->inq_blurred_belly(VImage(*belly_original), cm_to_pixels));
    precompute_tuck_belly(model);
}

void ImageRetexturer::precompute_tuck_belly(BodyModel* model)
{
    if (!model || !brushed_image || !photometric_manipulator)
        return;
    if (torso_rect.inq_is_empty()) {
        torso_rect = inq_part_rectangle(model, 2);
        if (torso_rect.inq_is_empty())
            return;
    }
    QReadLocker locker(&lock);
    copy_torso_locked();
    copy_belly_button_locked(model);
    if (!blurred_belly) {
        VWarn("ImageRetexturer::precompute_tuck_belly -- there is no blurred belly yet\n");
        return;
    }
    delete retextured_belly;
    retextured_belly = to_layer_format(photometric_manipulator->compute_retextured_belly(VImage(*blurred_belly)));
    const ZIntRect t = to_pixels(torso_rect), b = to_pixels(belly_button_rect);
    if (!b.inq_is_empty() && t.inq_contains(b))
        update_belly_button_locked(model);
    else
        VPrint("belly button outside torso region!!\n");
}

void ImageRetexturer::update_belly_button(BodyModel* model)
{
    QReadLocker locker(&lock);
    update_belly_button_locked(model);
}

void ImageRetexturer::update_belly_button_locked(BodyModel* model)
{
    copy_belly_button_locked(model);
    if (!belly_button_original)
        return;
    const int choice = model->inq_photometric_parameters()->belly_button_choice;
    const VImage region(*belly_button_original);
    std::unique_ptr<ZGeneralPixelMap> replacement;
    if (choice == 1)
        replacement.reset(to_layer_format(belly_button_replacer->make_smaller(region)));
    else if (choice == 2)
        replacement.reset(to_layer_format(belly_button_replacer->make_bigger(region)));
    else if (choice >= 3 && choice - 3 < belly_button_replacer->inq_no_exemplars())
        replacement.reset(to_layer_format(belly_button_replacer->compute_replacement(region, choice - 3)));
    if (!replacement || !same_size(replacement.get(), belly_button_original))
        replacement = std::make_unique<ZGeneralPixelMap>(*belly_button_original);
    delete belly_button_replacement;
    belly_button_replacement = replacement.release();

    const ZIntRect t = to_pixels(torso_rect), b = to_pixels(belly_button_rect);
    const ZIntVector2 at(b.inq_bottom_left().x - t.inq_bottom_left().x, b.inq_bottom_left().y - t.inq_bottom_left().y);
    if (retextured_belly && retextured_belly->inq_pixelformat() == belly_button_replacement->inq_pixelformat()) {
        if (retextured_belly->inq_pixelformat() == zpf_bgra16)
            feather_kernel<unsigned short>(belly_button_replacement, at, retextured_belly);
        else
            feather_kernel<unsigned char>(belly_button_replacement, at, retextured_belly);
    }
    if (belly_original)
        belly_original->copy_rect(belly_button_replacement, belly_button_replacement->inq_irect(), at);
}

void ImageRetexturer::update_tuck_belly(BodyModel* model)
{
    if (!model)
        return;
    QWriteLocker locker(&lock);
    const ZIntRect t = to_pixels(torso_rect);
    if (!brushed_image || !belly_original || t.inq_is_empty() || clipped(t, brushed_image) != t ||
        belly_original->inq_width() != t.inq_width() || belly_original->inq_height() != t.inq_height() ||
        belly_original->inq_pixelformat() != brushed_image->inq_pixelformat())
        return;
    const double x = model->inq_photometric_parameters()->replace_belly_opacity;
    if (x != 0.0) {
        if (!retextured_belly || !same_size(retextured_belly, belly_original) ||
            retextured_belly->inq_pixelformat() != belly_original->inq_pixelformat()) {
            VWarn("ImageRetexturer::update_tuck_belly -- the retextured belly does not fit the torso\n");
            return;
        }
        if (brushed_image->inq_pixelformat() == zpf_bgra16)
            tuck_kernel<unsigned short>(retextured_belly, belly_original, x, t, brushed_image, 3);
        else
            tuck_kernel<unsigned char>(retextured_belly, belly_original, x, t, brushed_image, 4);
    } else {
        brushed_image->copy_rect(belly_original, belly_original->inq_irect(), t.inq_bottom_left());
    }
    brushed_mipmap->update(t);
    update_smoothed_from_brushed(t);
}

void ImageRetexturer::reset_tuck_belly(bool update_smoothed)
{
    QWriteLocker locker(&lock);
    reset_tuck_belly_locked(update_smoothed);
}

void ImageRetexturer::reset_tuck_belly_locked(bool update_smoothed)
{
    const ZIntRect t = to_pixels(torso_rect);
    if (!belly_original || !brushed_image || t.inq_is_empty())
        return;
    brushed_image->copy_rect(belly_original, belly_original->inq_irect(), t.inq_bottom_left());
    const ZIntRect b = to_pixels(belly_button_rect);
    if (belly_button_original && !b.inq_is_empty()) {
        // Only the part of the square inside the torso was pasted over;
        // pixels beside the torso may have been brushed since.
        const ZIntRect inside = b.get_intersection(t);
        if (!inside.inq_is_empty()) {
            const ZIntVector2 from(inside.inq_bottom_left().x - b.inq_bottom_left().x,
                                   inside.inq_bottom_left().y - b.inq_bottom_left().y);
            brushed_image->copy_rect(belly_button_original, ZIntRect(from, inside.inq_width(), inside.inq_height()),
                                     inside.inq_bottom_left());
        }
    }
    const ZIntRect changed = clipped(t, brushed_image);
    if (changed.inq_is_empty())
        return;
    brushed_mipmap->update(changed);
    if (update_smoothed)
        update_smoothed_from_brushed(changed);
}

void ImageRetexturer::delete_all_precomputed_belly()
{
    delete blurred_belly;
    delete belly_original;
    delete retextured_belly;
    delete belly_button_original;
    delete belly_button_replacement;
    blurred_belly = nullptr;
    belly_original = nullptr;
    retextured_belly = nullptr;
    belly_button_original = nullptr;
    belly_button_replacement = nullptr;
    torso_rect = VRect();
}

void ImageRetexturer::set_blurred_belly_rect(ZGeneralPixelMap* pixels, const ZIntRect& rect, BodyModel* model)
{
    if (!pixels || !blurred_belly) {
        VWarn("ImageRetexturer::set_blurred_belly_rect -- there is no blurred belly to change\n");
        return;
    }
    blurred_belly->copy_rect(pixels, pixels->inq_irect(), rect.inq_bottom_left());
    // The recomputation copies the layer under the torso as the untucked
    // belly, so the tuck comes off first.
    reset_tuck_belly(false);
    precompute_tuck_belly(model);
    if (model && (model->inq_photometric_parameters()->replace_belly_opacity > 0.0 ||
                  model->inq_photometric_parameters()->belly_button_choice > 0))
        update_tuck_belly(model);
}

ZGeneralPixelMap ImageRetexturer::inq_reset_blurred_belly()
{
    const ZGeneralPixelMap* o = original();
    const ZIntRect t = to_pixels(torso_rect);
    if (!o || t.inq_is_empty() || !photometric_manipulator)
        return ZGeneralPixelMap();
    ZGeneralPixelMap region(t.inq_width(), t.inq_height(), o->inq_pixelformat());
    region.copy_rect(o, t, ZIntVector2(0, 0));
    std::unique_ptr<ZGeneralPixelMap> blurred(
        to_layer_format(photometric_manipulator->inq_blurred_belly(VImage(region), cm_to_pixels)));
    return std::move(*blurred);
}

ZGeneralPixelMap* ImageRetexturer::inq_blurred_belly_rect(const ZIntRect& rect)
{
    if (!blurred_belly)
        return nullptr;
    const ZIntRect r = clipped(rect, blurred_belly);
    if (r.inq_is_empty())
        return nullptr;
    auto* out = new ZGeneralPixelMap(r.inq_width(), r.inq_height(), blurred_belly->inq_pixelformat());
    out->copy_rect(blurred_belly, r, ZIntVector2(0, 0));
    return out;
}

bool ImageRetexturer::inq_intersects_belly(const ZIntRect& rect)
{
    const ZIntRect t = to_pixels(torso_rect);
    return !t.inq_is_empty() && !rect.inq_is_empty() && rect.inq_intersects(t);
}

ZIntRect ImageRetexturer::inq_intersection_with_belly(const ZIntRect& rect, bool torso_relative)
{
    const ZIntRect t = to_pixels(torso_rect);
    if (t.inq_is_empty() || rect.inq_is_empty())
        return ZIntRect();
    ZIntRect i = rect.get_intersection(t);
    if (i.inq_is_empty())
        return ZIntRect();
    const ZIntVector2 corner = torso_relative ? t.inq_bottom_left() : rect.inq_bottom_left();
    i.translate(ZIntVector2(-corner.x, -corner.y));
    return i;
}

}  // namespace BodySculpting
