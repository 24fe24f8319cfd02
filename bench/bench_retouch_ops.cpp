// The retouch eye and mouth operations on a 2000 x 2000 face region (the
// face of a 24-megapixel portrait), 8 and 16 bits: a drawn face with two
// eyes of 320 x 130 pixels (white, iris of radius 55, pupil 22), brows and
// a mouth of 700 x 160. Each eye operation runs over both eyes, so its
// time per eye is half the time shown; the iris search is sampled (its
// boxes are above 10,000 pixels) with a fixed seed and a size of a fifth of
// the eye's corner distance. The operations run on the calling thread.
//
// Beside OpenCV: the skin value pass over the 2000 x 2000 region (masks,
// smoothed skin, detail, grain tile, two feature maps; 8 bits, and 16 bits
// on its own) beside
// cv::addWeighted and cv::multiply of the same maps, and the tone mapping
// of a 24-megapixel BGRA8 picture beside cv::LUT with the same tables, each
// on one thread and in row bands on all cores (OpenCV with as many
// threads); the 16-bit tone tables' build (on the OpenMP team).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include <opencv2/core.hpp>

#include <algorithm>
#include <thread>
#include <vector>

#include "Beautifier/Engine/Iris.h"
#include "ImagingCore/BrightenInternal.h"
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/EyeWhitenData.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

// Times the retouch operations on a synthetic face whose pixels, points and irises come from the
// same constants, so eyes, lips and teeth lie where the points say. Face holds these inputs at 8
// and at 16 bits, built once and shared; run() gives an operation a copy that is restored before
// every iteration. The skin and tone benchmarks instead split a picture into rows with in_bands()
// and give OpenCV the same number of threads. Sample values written for 8 bits are multiplied by
// 257 for 16 bits, which takes 255 to 65535.
const int k_face = 2000;
// Centres and half extents in map pixels, with y growing from the mouth towards the brows. The
// first eye spans x 440 to 760 and y 1185 to 1315.
const double k_eye_x[2] = {600.0, 1400.0};
const double k_eye_y = 1250.0;
const double k_eye_half = 160.0, k_eye_rise = 65.0, k_iris = 55.0, k_pupil = 22.0;
const double k_mouth_x = 1000.0, k_mouth_y = 600.0, k_mouth_half = 350.0;

// Writes one four-channel pixel. `bgr` has three entries only, so the fourth channel is set to
// full instead of being read from it. At 16 bits a value of 150 becomes 38550, copied as two bytes
// so that the byte pointer need not be cast to a wider type.
void put(ZGeneralPixelMap& m, int x, int y, const int bgr[3], bool wide)
{
    for (int c = 0; c < 4; ++c) {
        const int v = c < 3 ? bgr[c] : 255;
        if (wide) {
            const std::uint16_t w = std::uint16_t(v * 257);
            std::memcpy(m.inq_pixel(x, y) + 2 * c, &w, 2);
        } else {
            m.inq_pixel(x, y)[c] = std::uint8_t(v);
        }
    }
}

// The drawn face with the tables the operations take. The pointer tables refer to arrays inside
// the same object, so a copied Face would still point into the one it came from; pass it by
// reference.
struct Face
{
    ZGeneralPixelMap map, hsv, blur, lid, light, lens;
    ZVector points;
    // Points: eye e runs at 20 e (upper) and 20 e + 5 (lower), brows at
    // 10 + 20 e (six a run), the mouth's four lines of seven at 40.
    int eye_runs[2][2][5], brow_runs[2][2][6], lip_runs[2][2][7], lip5_runs[2][2][5], inner_runs[2][7];
    // A two-dimensional array does not convert to a pointer to pointers, hence these extra levels:
    // eyes[e][r][k] is the number of point k on lid r of eye e.
    const int* eye_ptrs[2][2];
    const int* const* eyes[2];
    const int* brow_ptrs[2][2];
    const int* const* brows[2];
    const int* lip_ptrs[2][2];
    const int* const* lips[2];
    const int* lip5_ptrs[2][2];
    const int* const* lips5[2];
    const int* inner[2];
    Iris irises[2];

    // Point i keeps x at 2 i and y at 2 i + 1. The mouth's last point has number 40 + 7 * 3 + 6 =
    // 67, so there are 68 points and 136 values.
    explicit Face(bool wide)
        : map(k_face, k_face, wide ? zpf_bgra16 : zpf_bgra8), hsv(k_face, k_face, wide ? zpf_bgrx8 : zpf_bgra8),
          blur(k_face, k_face, wide ? zpf_y16 : zpf_y8), lid(400, 200, zpf_y8), light(60, 60, zpf_bgra8),
          lens(120, 120, zpf_bgra8), points(2 * 68)
    {
        const int skin[3] = {150, 170, 210}, white[3] = {214, 209, 200}, iris_c[3] = {40, 60, 90},
                  pupil_c[3] = {20, 22, 25}, lip_c[3] = {110, 100, 190}, teeth_c[3] = {215, 225, 235};
        for (int y = 0; y < k_face; ++y)
            for (int x = 0; x < k_face; ++x) {
                const int* c = skin;
                for (int e = 0; e < 2; ++e) {
                    const double dx = x - k_eye_x[e], dy = y - k_eye_y;
                    // The lids are parabolas: 80 pixels from the centre the half height is 65 * (1
                    // - 0.25) = 48.75. The pupil is tested before the iris because its disc lies
                    // inside the iris.
                    if (std::fabs(dx) < k_eye_half && std::fabs(dy) < k_eye_rise * (1 - (dx / k_eye_half) * (dx / k_eye_half)))
                        c = dx * dx + dy * dy < k_pupil * k_pupil ? pupil_c : (dx * dx + dy * dy < k_iris * k_iris ? iris_c : white);
                }
                const double mx = x - k_mouth_x, my = y - k_mouth_y;
                if (std::fabs(mx) < k_mouth_half && std::fabs(my) < 80 * (1 - (mx / k_mouth_half) * (mx / k_mouth_half)))
                    c = std::fabs(my) < 40 ? teeth_c : lip_c;
                put(map, x, y, c, wide);
                // Not a conversion of the picture: the first two channels are ramps over x and y,
                // and only the third follows the drawing, from the colour's red entry. In the wide
                // form that channel fills bytes 2 and 3, so no fourth byte is left to clear.
                unsigned char* h = hsv.inq_pixel(x, y);
                h[0] = std::uint8_t((x / 9) % 252), h[1] = std::uint8_t(y & 255);
                if (wide) {
                    const std::uint16_t v = std::uint16_t(c[2] * 257);
                    std::memcpy(h + 2, &v, 2);
                } else {
                    h[2] = std::uint8_t(c[2]), h[3] = 0;
                }
                if (wide) {
                    const std::uint16_t v = std::uint16_t(((x + y) % 200 + 20) * 257);
                    std::memcpy(blur.inq_pixel(x, y), &v, 2);
                } else {
                    *blur.inq_pixel(x, y) = std::uint8_t((x + y) % 200 + 20);
                }
            }
        for (int y = 0; y < lid.inq_height(); ++y)
            for (int x = 0; x < lid.inq_width(); ++x)
                *lid.inq_pixel(x, y) = std::uint8_t((x + y) & 255);
        for (ZGeneralPixelMap* m : {&light, &lens})
            for (int y = 0; y < m->inq_height(); ++y)
                for (int x = 0; x < m->inq_width(); ++x) {
                    unsigned char* p = m->inq_pixel(x, y);
                    p[0] = std::uint8_t(x * 2), p[1] = std::uint8_t(y * 2), p[2] = 200, p[3] = std::uint8_t(x + y);
                }
        // Lid height at the five points as a share of the full rise. The ends are 0, so the upper
        // and lower runs meet in the eye corners, which are stored twice under different numbers.
        const double rise[5] = {0.0, 0.8, 1.0, 0.8, 0.0};
        for (int e = 0; e < 2; ++e) {
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 5; ++k) {
                    const int i = 20 * e + 5 * r + k;
                    points[2 * i] = k_eye_x[e] - k_eye_half + k_eye_half * k / 2.0;
                    points[2 * i + 1] = k_eye_y + (r == 0 ? 1 : -1) * k_eye_rise * rise[k];
                    eye_runs[e][r][k] = i;
                }
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 5; ++k) {
                    const int i = 20 * e + 10 + 5 * r + k;
                    points[2 * i] = k_eye_x[e] - k_eye_half + k_eye_half * k / 2.0;
                    // The brow climbs 10 pixels a point, and its two lines are 60 apart in the
                    // middle, at y 1440 and 1380.
                    points[2 * i + 1] = k_eye_y + 140 + (r == 0 ? 30 : -30) * rise[k] + 10 * k;
                }
            // A brow run has six entries but only five points exist, so the middle one is used
            // twice: the second brow's lower run is 35, 36, 37, 37, 38, 39.
            const int pick6[6] = {0, 1, 2, 2, 3, 4};
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 6; ++k)
                    brow_runs[e][r][k] = 20 * e + 10 + 5 * r + pick6[k];
            // The irises as drawn, so that the operations taking them do not depend on what
            // find_iris returns.
            irises[e].set(ZVector2(k_eye_x[e], k_eye_y), k_iris, k_iris, k_pupil);
        }
        // Offsets of the four lip lines at mid-mouth. The factor 1 - t * t brings all four
        // together at the corners (650, 600) and (1350, 600); at the centre the first line reaches
        // y 680.
        const double line[4] = {80, 40, -40, -80};
        for (int l = 0; l < 4; ++l)
            for (int k = 0; k < 7; ++k) {
                const int i = 40 + 7 * l + k;
                const double t = (k - 3) / 3.0;
                points[2 * i] = k_mouth_x + k_mouth_half * t;
                points[2 * i + 1] = k_mouth_y + line[l] * (1 - t * t);
            }
        const int pick5[5] = {0, 2, 3, 4, 6};
        for (int k = 0; k < 7; ++k) {
            lip_runs[0][0][k] = 40 + k, lip_runs[0][1][k] = 47 + k;
            lip_runs[1][0][k] = 54 + k, lip_runs[1][1][k] = 61 + k;
            inner_runs[0][k] = 47 + k, inner_runs[1][k] = 54 + k;
        }
        // Thins each lip line from seven points to five, keeping corners and middle: 54 to 60
        // becomes 54, 56, 57, 58, 60. It reads lip_runs, so it must follow the loop above.
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 5; ++k)
                    lip5_runs[c][r][k] = lip_runs[c][r][pick5[k]];
        for (int c = 0; c < 2; ++c) {
            for (int r = 0; r < 2; ++r) {
                eye_ptrs[c][r] = eye_runs[c][r];
                brow_ptrs[c][r] = brow_runs[c][r];
                lip_ptrs[c][r] = lip_runs[c][r];
                lip5_ptrs[c][r] = lip5_runs[c][r];
            }
            eyes[c] = eye_ptrs[c];
            brows[c] = brow_ptrs[c];
            lips[c] = lip_ptrs[c];
            lips5[c] = lip5_ptrs[c];
            inner[c] = inner_runs[c];
        }
    }
};

// Both depths are built on the first call, whichever is asked for. The benchmarks call this ahead
// of their timed loops, so the drawing is not measured.
Face& face(bool wide)
{
    static Face f8(false), f16(true);
    return wide ? f16 : f8;
}

const ZIntRect k_all(ZIntVector2(0, 0), k_face, k_face);

// Each run works on a fresh copy of the face; the copy is not timed.
template <class F>
void run(benchmark::State& state, F op)
{
    Face& f = face(state.range(0) != 0);
    ZGeneralPixelMap work(f.map);
    B3PixelOps ops(false);
    for (auto _ : state) {
        state.PauseTiming();
        // The operations that change pixels do so in `work`; without this copy their second
        // iteration would start from an already retouched face.
        work.copy_rect(&f.map, k_all, ZIntVector2(0, 0), false);
        state.ResumeTiming();
        op(ops, f, work);
        benchmark::ClobberMemory();
    }
}

void BM_find_iris(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        Iris found[2];
        // The results go to a local array, so the irises stored in the shared face stay as drawn.
        // The size is 0.2 * 320 = 64 pixels.
        ops.find_iris(&m, f.points, f.eyes, found, 0.2 * 2 * k_eye_half, -1, false, 7);
        benchmark::DoNotOptimize(found);
    });
}

void BM_calc_eye_data(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        EyeWhitenData data[2];
        ops.calc_eye_data(&m, f.points, f.eyes, k_all, k_all, f.irises, data);
        benchmark::DoNotOptimize(data);
    });
}

void BM_whiten_eyes(benchmark::State& state)
{
    const int k = state.range(0) ? 257 : 1;
    run(state, [k](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        EyeWhitenData data[2];
        // The statistics are filled in by hand, not by calc_eye_data, so that only the whitening
        // is timed. At 16 bits value_sum is 200 * 257 = 51400.
        for (EyeWhitenData& d : data)
            d.value_sum = 200 * k, d.value_sq_sum = 20 * k, d.white_count = 1;
        const double cs[2] = {0.5, 0.5}, ws[2] = {0.8, 0.8}, ed[2] = {0.5, 0.5}, tol[2] = {0.3, 0.3};
        ops.whiten_eyes(&m, nullptr, f.points, f.eyes, k_all, k_all, cs, ws, ed, tol, data, f.irises);
    });
}

void BM_remove_red_eye(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        ops.remove_red_eye(&m, f.points, f.irises, f.eyes, k_all, k_all);
    });
}

void BM_add_catch_light(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        const ZIntRect rects[2] = {ZIntRect(ZIntVector2(570, 1230), 60, 60), ZIntRect(ZIntVector2(1370, 1230), 60, 60)};
        ops.add_catch_light(&m, f.points, f.eyes, k_all, k_all, &f.light, rects, 0.8, 0.8, 0, 0, 0, 0);
    });
}

void BM_add_contact_lens(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        // Squares of the lens map's size, centred on the eyes: 600 - 60 = 540 and 1250 - 60 =
        // 1190. They enclose the iris of radius 55.
        const ZIntRect rects[2] = {ZIntRect(ZIntVector2(540, 1190), 120, 120),
                                   ZIntRect(ZIntVector2(1340, 1190), 120, 120)};
        const ZGeneralPixelMap* lenses[2] = {&f.lens, &f.lens};
        ops.add_contact_lens(&m, f.points, f.eyes, k_all, k_all, lenses, rects, 0.7, 0.7);
    });
}

void BM_eyebrow_pencil(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        ops.eyebrow_pencil(&m, f.points, f.brows, k_all, k_all, 0.6, 0.3, 0.2, 0.1, 0.6, 0.3, 0.2, 0.1);
    });
}

void BM_process_iris_color(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        ZGeneralPixelMap* p = &m;
        ops.process_iris_color(p, nullptr, f.points, f.eyes, k_all, k_all, 0.3, 0.3, 0.5, 0.5, 0.8, 0.8, f.irises);
    });
}

void BM_process_eye_value(benchmark::State& state)
{
    // run() does not fit here, because the map to restore is the HSV one and not the picture, so
    // the loop is written out.
    Face& f = face(state.range(0) != 0);
    ZGeneralPixelMap work(f.hsv);
    B3PixelOps ops(false);
    // Lid lines of seven points along the eyes' runs, the extra pass along the eyes.
    int lid7[2][2][7];
    // lids[e][pass][r][k] is a point number; both passes of an eye refer to the same two lid
    // lines.
    const int* lid7_ptrs[2][2];
    const int* const* lid7_pairs[2][2];
    const int* const* const* lids[2];
    // Stretches a five-point run to seven by repeating its second and fourth points: 20 to 24
    // becomes 20, 21, 21, 22, 23, 23, 24.
    const int pick7[7] = {0, 1, 1, 2, 3, 3, 4};
    for (int e = 0; e < 2; ++e) {
        for (int r = 0; r < 2; ++r) {
            for (int k = 0; k < 7; ++k)
                lid7[e][r][k] = f.eye_runs[e][r][pick7[k]];
            lid7_ptrs[e][r] = lid7[e][r];
        }
        lid7_pairs[e][0] = lid7_ptrs[e];
        lid7_pairs[e][1] = lid7_ptrs[e];
        lids[e] = lid7_pairs[e];
    }
    double values[18] = {0.3, 0.3, 0.4, 6.0, 0.3, 0.3, 0.4, 6.0, 0.2, 0.2, 0.6, 0.6, 0.2, 0.2, 0.5, 0.5, 0.4, 0.4};
    // Each rectangle holds one whole eye: the first covers x 400 to 799 and y 1100 to 1399.
    const ZIntRect r0(ZIntVector2(400, 1100), 400, 300), r1(ZIntVector2(1200, 1100), 400, 300);
    const ZIntVector2 zero(0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        work.copy_rect(&f.hsv, k_all, ZIntVector2(0, 0), false);
        state.ResumeTiming();
        ZGeneralPixelMap* p = &work;
        ops.process_eye_value(&f.map, p, nullptr, &f.blur, &f.blur, &f.blur, &f.blur, f.points, f.eyes, lids, f.eyes,
                              k_all, k_all, r0, r1, r0, r1, zero, zero, zero, zero, values, f.irises, 4.0);
        benchmark::ClobberMemory();
    }
}

void BM_add_eyelid(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        // Each lid map is 400 x 200 and placed from the eye's centre line towards the brow, y 1250
        // to 1449.
        ops.add_eyelid(&m, k_all, k_all, 0.6, 0.6, &f.lid, ZIntRect(ZIntVector2(400, 1250), 400, 200),
                       ZIntVector2(400, 1250), &f.lid, ZIntRect(ZIntVector2(1200, 1250), 400, 200),
                       ZIntVector2(1200, 1250));
    });
}

void BM_find_lip_white_point(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        int records[2][4] = {};
        ops.find_lip_white_point(&m, f.points, f.lips5, k_all, k_all, records);
        benchmark::DoNotOptimize(records);
    });
}

void BM_find_teeth(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        int record[4] = {0, 0, 0, 0};
        ops.find_teeth(&m, f.points, f.inner, k_all, k_all, record);
        benchmark::DoNotOptimize(record);
    });
}

void BM_lip_gloss(benchmark::State& state)
{
    const int k = state.range(0) ? 257 : 1;
    run(state, [k](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        // The fourth entry is the sum of the others, 200 + 190 + 230 = 620. At 16 bits it is
        // 159340, which an int holds but a 16-bit sample would not.
        const int white[2][4] = {{200 * k, 190 * k, 230 * k, 620 * k}, {200 * k, 190 * k, 230 * k, 620 * k}};
        const double strengths[2] = {0.8, 0.8};
        ops.lip_gloss(&m, f.points, f.lips, k_all, k_all, strengths, white);
    });
}

void BM_whiten_teeth(benchmark::State& state)
{
    const int k = state.range(0) ? 257 : 1;
    run(state, [k](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        // The colour the teeth are drawn in, and its sum, so the white point matches the picture
        // without a call of find_teeth.
        const int white[4] = {215 * k, 225 * k, 235 * k, 675 * k};
        ops.whiten_teeth(&m, f.points, f.inner, k_all, k_all, 0.8, 0.8, 0.4, white);
    });
}

void BM_smooth_mouth(benchmark::State& state)
{
    run(state, [](B3PixelOps& ops, Face& f, ZGeneralPixelMap& m) {
        ops.smooth_mouth(&m, f.points, f.inner, 0.5, 0, k_all, k_all);
    });
}

// Row bands of the region on `threads` threads, each running op(band rect).
template <class F>
void in_bands(int threads, int width, int height, F op)
{
    // A single band runs on the calling thread, so one-thread figures carry no cost of starting a
    // thread.
    if (threads <= 1) {
        op(ZIntRect(ZIntVector2(0, 0), width, height));
        return;
    }
    std::vector<std::thread> pool;
    for (int b = 0; b < threads; ++b) {
        // Each band ends where the next begins, so rows are neither skipped nor done twice, even
        // when the division leaves a rest: 2000 rows on 12 threads split at 0, 166, 333 and so on
        // up to 1833 and 2000.
        const int y0 = height * b / threads, y1 = height * (b + 1) / threads;
        // Captured by value, because y0 and y1 are gone once the loop moves on, perhaps before the
        // thread starts. `op` is copied as well, but what it refers to in the caller is shared by
        // all bands.
        pool.emplace_back([=] { op(ZIntRect(ZIntVector2(0, y0), width, y1 - y0)); });
    }
    // Destroying a thread that was not joined ends the program; joining also means the callers
    // time finished work.
    for (std::thread& t : pool)
        t.join();
}

// hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
int all_cores() { return std::max(1, int(std::thread::hardware_concurrency())); }

// Inputs of the skin value pass as computed patterns, and beside them four random single-channel
// matrices of the same size for the OpenCV comparison. Only the first two of the nine feature
// entries are filled in.
struct SkinMaps
{
    ZGeneralPixelMap a, b, c, c16, d, tile, f2, f3;
    B3PixelOps::FeatureMap features[9];
    B3PixelOps::SkinValueParams params;
    cv::Mat cv_v, cv_c, cv_d, cv_a;
    SkinMaps()
        : a(k_face, k_face, zpf_y8), b(k_face, k_face, zpf_y8), c(k_face, k_face, zpf_bgra8),
          c16(k_face, k_face, zpf_bgrx8), d(k_face, k_face, zpf_y8), tile(64, 64, zpf_bgra8),
          f2(k_face, k_face, zpf_y8), f3(k_face, k_face, zpf_y8)
    {
        for (int y = 0; y < k_face; ++y)
            for (int x = 0; x < k_face; ++x) {
                *a.inq_pixel(x, y) = std::uint8_t((x + y) % 256);
                *b.inq_pixel(x, y) = std::uint8_t((x * 3 + y) % 256);
                unsigned char* p = c.inq_pixel(x, y);
                p[0] = std::uint8_t(x % 252), p[1] = std::uint8_t(y % 256), p[2] = std::uint8_t((x ^ y) & 255), p[3] = 0;
                unsigned char* q = c16.inq_pixel(x, y);
                // The third channel, widened into bytes 2 and 3, so that both depths work on the
                // same picture: 200 becomes 51400.
                const std::uint16_t v16 = std::uint16_t(p[2] * 257);
                q[0] = p[0], q[1] = p[1];
                std::memcpy(q + 2, &v16, 2);
                *d.inq_pixel(x, y) = std::uint8_t((x * y) & 255);
                *f2.inq_pixel(x, y) = std::uint8_t(x & 255);
                *f3.inq_pixel(x, y) = std::uint8_t(y & 255);
            }
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                std::memset(tile.inq_pixel(x, y), (x * 7 + y * 3) % 64 + 96, 4);
        features[0] = {&f2, k_all, ZIntVector2(0, 0)};
        features[1] = {&f3, k_all, ZIntVector2(0, 0)};
        const double d0[25] = {0.3, 0.6, 0.2, 0.5, 0, 0.4, 0.5, 0.3, 0.1, 0.5, 120, 0.2, 0.6, 0, 0.4, 0.3,
                               0, 0, 0, 0.5, 0.4, 0, 0, 0, 0};
        // Copies 25 doubles, so params.d must have room for at least that many.
        std::memcpy(params.d, d0, sizeof d0);
        params.i1 = 150;
        params.b1 = true;
        cv_v = cv::Mat(k_face, k_face, CV_8U);
        cv_c = cv::Mat(k_face, k_face, CV_8U);
        cv_d = cv::Mat(k_face, k_face, CV_8U);
        cv_a = cv::Mat(k_face, k_face, CV_8U);
        cv::randu(cv_v, 0, 255), cv::randu(cv_c, 0, 255), cv::randu(cv_d, 0, 255), cv::randu(cv_a, 0, 255);
    }
};

SkinMaps& skin_maps()
{
    static SkinMaps m;
    return m;
}

// Second argument 1: the 16-bit pass (the face's 16-bit HSV map, the
// smoothed skin widened x 257), whose per-level tables have 65,536 entries.
void BM_skin_value(benchmark::State& state)
{
    SkinMaps& m = skin_maps();
    const bool wide = state.range(1) != 0;
    Face& f = face(wide);
    // Made once: unlike in run(), the map is not restored between iterations.
    ZGeneralPixelMap work(f.hsv);
    B3PixelOps ops(false);
    const int threads = state.range(0) ? all_cores() : 1;
    for (auto _ : state) {
        in_bands(threads, k_face, k_face, [&](const ZIntRect& band) {
            // Declared inside the band's function, so each thread has a pointer variable of its
            // own to the one shared map.
            ZGeneralPixelMap* p = &work;
            ops.process_value(&m.a, &m.b, wide ? &m.c16 : &m.c, &m.d, p, band, k_all, m.params, &m.tile, m.features);
        });
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
}

void BM_skin_value_cv_addWeighted_multiply(benchmark::State& state)
{
    SkinMaps& m = skin_maps();
    const int threads = state.range(0) ? all_cores() : 1;
    // The thread count is global to OpenCV, so the earlier value is kept and put back after the
    // loop; otherwise it would carry over into later benchmarks.
    const int before = cv::getNumThreads();
    cv::setNumThreads(threads);
    cv::Mat blend, out;
    for (auto _ : state) {
        cv::addWeighted(m.cv_v, 0.6, m.cv_c, 0.4, 0.0, blend);
        // The scale turns cv_a into a weight from 0 to 1: a blend of 200 with 128 gives 200 * 128
        // / 255, about 100.
        cv::multiply(blend, m.cv_a, out, 1.0 / 255.0);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(before);
    state.counters["threads"] = threads;
}

const int k_w = 6000, k_h = 4000;

ZGeneralPixelMap& picture24()
{
    static ZGeneralPixelMap p = [] {
        ZGeneralPixelMap m(k_w, k_h, zpf_bgra8);
        std::uint32_t seed = 7;
        for (int y = 0; y < k_h; ++y) {
            unsigned char* row = m.inq_row(y);
            for (int i = 0; i < 4 * k_w; ++i) {
                seed = seed * 1103515245u + 12345u;
                // The top byte is used because the low bits of this kind of generator repeat after
                // short periods.
                row[i] = std::uint8_t(seed >> 24);
            }
        }
        return m;
    }();
    return p;
}

// One set of tone settings for the three tone benchmarks, so that the picture pass, the OpenCV
// table and the table build share their input.
const double k_tone[14] = {0.2, 0.3, 0.25, -0.2, 0.3, -0.1, 0.4, 1.05, 0.97, 1.1, 0.2, -0.1, 0.15, 0.1};

void BM_tone_mapping_24mp(benchmark::State& state)
{
    ZGeneralPixelMap& pic = picture24();
    const ZIntRect all(ZIntVector2(0, 0), k_w, k_h);
    B3PixelOps ops(false);
    // A full pass with the bands' parameters, ahead of the loop, so that anything `ops` prepares
    // on a first call is in place before several threads use it, and is not timed.
    ops.tone_mapping(&pic, nullptr, all, all, k_tone, 179, 128, 102, true, 0);
    const int threads = state.range(0) ? all_cores() : 1;
    for (auto _ : state) {
        in_bands(threads, k_w, k_h, [&](const ZIntRect& band) {
            ops.tone_mapping(&pic, nullptr, band, all, k_tone, 179, 128, 102, true, 0);
        });
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
}

void BM_tone_mapping_24mp_cv_LUT(benchmark::State& state)
{
    ZGeneralPixelMap& pic = picture24();
    // The map's rows as one OpenCV matrix, whichever way they are stored.
    const std::ptrdiff_t step = pic.inq_row(1) - pic.inq_row(0);
    // In a bottom-up map the last row has the lowest address, and cv::Mat needs that address with
    // a positive step. The matrix is then upside down, which makes no difference to a lookup done
    // pixel by pixel.
    unsigned char* first = step > 0 ? pic.inq_row(0) : pic.inq_row(k_h - 1);
    cv::Mat src(k_h, k_w, CV_8UC4, first, size_t(step > 0 ? step : -step)), dst;
    std::unique_ptr<BrightenInternal> op = BrightenInternal::s_create(false, 3);
    double p[24];
    B3PixelOps::s_tone_parameters(k_tone, p);
    op->set_pivots(179, 128, 102);
    op->set_parameters(p);
    cv::Mat lut(1, 256, CV_8UC4);
    // The pixels are in blue, green, red order, so tables 2, 1 and 0 go into channels 0, 1 and 2.
    // The fourth channel maps each value to itself and passes through unchanged.
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b>(0, i) = cv::Vec4b(std::uint8_t(op->inq_table_entry(2, i)), std::uint8_t(op->inq_table_entry(1, i)),
                                             std::uint8_t(op->inq_table_entry(0, i)), std::uint8_t(i));
    const int threads = state.range(0) ? all_cores() : 1;
    const int before = cv::getNumThreads();
    cv::setNumThreads(threads);
    for (auto _ : state) {
        cv::LUT(src, lut, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    cv::setNumThreads(before);
    state.counters["threads"] = threads;
}

void BM_tone_table_16bit_build(benchmark::State& state)
{
    std::unique_ptr<BrightenInternal> op = BrightenInternal::s_create(true, 3);
    double p[24];
    B3PixelOps::s_tone_parameters(k_tone, p);
    // Pivots on the 16-bit scale: 179 * 257 = 46003. They are set ahead of the loop, so only
    // set_parameters is timed.
    op->set_pivots(179 * 257, 128 * 257, 102 * 257);
    for (auto _ : state) {
        op->set_parameters(p);
        benchmark::ClobberMemory();
    }
}

}  // namespace

// The first argument is the threads (0 one, 1 all cores), the second the depth (0 for 8 bits, 1
// for 16). Wall-clock time is needed because the calling thread's CPU time leaves out the band
// threads.
BENCHMARK(BM_skin_value)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_skin_value_cv_addWeighted_multiply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tone_mapping_24mp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tone_mapping_24mp_cv_LUT)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tone_table_16bit_build)->Unit(benchmark::kMillisecond)->UseRealTime();
// From here on the one argument is the depth, 0 for 8 bits and 1 for 16. The library's default,
// CPU time, suits work that stays on the calling thread.
BENCHMARK(BM_find_iris)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_calc_eye_data)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_whiten_eyes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_remove_red_eye)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_add_catch_light)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_add_contact_lens)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eyebrow_pencil)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_process_iris_color)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_process_eye_value)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_add_eyelid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_find_lip_white_point)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_find_teeth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lip_gloss)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_whiten_teeth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_smooth_mouth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
