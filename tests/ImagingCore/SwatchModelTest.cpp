#include "ImagingCore/SwatchModel.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include "ImagingCore/ImageSeparator.h"
#include "ImagingCore/SwatchModelSliderAverage.h"
#include "ImagingCore/SwatchModelSliderTarget.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Image/ZICC.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using imagingtest::append_i32;
using imagingtest::draw_picture;

void fill_colour(ZGeneralPixelMap* map, int b, int g, int r)
{
    for (int y = 0; y < map->inq_height(); ++y)
        for (int x = 0; x < map->inq_width(); ++x) {
            if (map->inq_pixelformat() == zpf_bgra16) {
                std::uint16_t* p = map->inq_row_as<std::uint16_t>(y) + 4 * x;
                p[0] = static_cast<std::uint16_t>(b);
                p[1] = static_cast<std::uint16_t>(g);
                p[2] = static_cast<std::uint16_t>(r);
                p[3] = 65535;
            } else {
                unsigned char* p = map->inq_row(y) + 4 * x;
                p[0] = static_cast<unsigned char>(b);
                p[1] = static_cast<unsigned char>(g);
                p[2] = static_cast<unsigned char>(r);
                p[3] = 255;
            }
        }
}

void expect_all_swatches(const ZShortVectorN& s, int b, int g, int r)
{
    for (int i = 0; i < s.inq_size() / 3; ++i) {
        ASSERT_EQ(s[3 * i], b) << i;
        ASSERT_EQ(s[3 * i + 1], g) << i;
        ASSERT_EQ(s[3 * i + 2], r) << i;
    }
}

TEST(SwatchModel, SwatchCounts)
{
    const SwatchModel model;
    EXPECT_EQ(model.inq_no_models(), 0);
    EXPECT_EQ(model.inq_n_modes(0), 0);
    EXPECT_TRUE(model.inq_slider_names().isEmpty());
    ZGeneralPixelMap picture(40, 30, zpf_bgra8);
    draw_picture(&picture, 3);
    struct Case
    {
        int asked, got;
    } cases[] = {{0, 128}, {-4, 128}, {1, 1}, {10, 10}, {2048, 2048}, {5000, 2048}};
    for (const Case& c : cases) {
        ZShortVectorN out;
        model.extract_swatches(&picture, nullptr, out, 0.5, c.asked);
        EXPECT_EQ(out.inq_size(), 3 * c.got) << c.asked;
        for (int i = 0; i < out.inq_size(); ++i)
            ASSERT_TRUE(out[i] >= 0 && out[i] <= 255);
    }
}

TEST(SwatchModel, UniformPicturesGiveEqualSwatches)
{
    const SwatchModel model;
    for (const bool wide : {false, true})
        for (const int side : {1, 7, 300}) {
            SCOPED_TRACE(std::to_string(side) + (wide ? " wide" : ""));
            ZGeneralPixelMap picture(side, side / 2 + 1, wide ? zpf_bgra16 : zpf_bgra8);
            // 16-bit levels are divided by 257: 40 x 257 + 256 is still 40.
            if (wide)
                fill_colour(&picture, 40 * 257 + 256, 90 * 257, 250 * 257 + 3);
            else
                fill_colour(&picture, 40, 90, 250);
            ZShortVectorN out;
            model.extract_swatches(&picture, nullptr, out, 0.5, 0);
            ASSERT_EQ(out.inq_size(), 3 * 128);
            expect_all_swatches(out, 40, 90, 250);
        }
}

TEST(SwatchModel, MaskedSamplingKeepsToTheMask)
{
    const SwatchModel model;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bit" : "8 bit");
        const int full = wide ? 65535 : 255;
        ZGeneralPixelMap picture(60, 40, wide ? zpf_bgra16 : zpf_bgra8);
        draw_picture(&picture, 8);
        ZGeneralPixelMap mask(60, 40, wide ? zpf_y16 : zpf_y8);
        mask.fill(0);

        // A mask that covers nothing, even at the halved thresholds: zeros.
        ZShortVectorN out;
        model.extract_swatches(&picture, &mask, out, 0.5, 50);
        ASSERT_EQ(out.inq_size(), 150);
        expect_all_swatches(out, 0, 0, 0);

        // A mask over a single-coloured square gives that colour only.
        ZGeneralPixelMap square(&picture, ZIntRect(ZIntVector2(20, 10), 12, 9));
        fill_colour(&square, wide ? 70 * 257 : 70, wide ? 20 * 257 : 20, wide ? 200 * 257 : 200);
        ZGeneralPixelMap mask_square(&mask, ZIntRect(ZIntVector2(20, 10), 12, 9));
        mask_square.fill(full);
        model.extract_swatches(&picture, &mask, out, 0.5, 50);
        expect_all_swatches(out, 70, 20, 200);

        // A weak mask below the threshold is found by halving it.
        mask_square.fill(full / 5);
        model.extract_swatches(&picture, &mask, out, 0.5, 9);
        ASSERT_EQ(out.inq_size(), 27);
        expect_all_swatches(out, 70, 20, 200);

        // A single pixel fills every record.
        mask.fill(0);
        ZGeneralPixelMap(&mask, ZIntRect(ZIntVector2(3, 3), 1, 1)).fill(full);
        model.extract_swatches(&picture, &mask, out, 0.5, 20);
        const int div = wide ? 257 : 1;
        auto level = [&](int h) {
            return wide ? picture.inq_row_as<std::uint16_t>(3)[12 + h] / div : picture.inq_row(3)[12 + h];
        };
        expect_all_swatches(out, level(0), level(1), level(2));
    }
}

// The first six records are the pixels of least and most blue, green and
// red inside the mask, found here by OpenCV's minMaxLoc on channels whose
// levels never repeat.
TEST(SwatchModel, ExtremesComeFirst)
{
    const int w = 12, h = 12;
    std::mt19937 rng(5);
    cv::Mat planes[3];
    for (int c = 0; c < 3; ++c) {
        std::vector<int> levels(w * h);
        std::iota(levels.begin(), levels.end(), 50 + 20 * c);
        std::shuffle(levels.begin(), levels.end(), rng);
        planes[c] = cv::Mat(h, w, CV_8U);
        for (int i = 0; i < w * h; ++i)
            planes[c].at<unsigned char>(i / w, i % w) = static_cast<unsigned char>(levels[static_cast<size_t>(i)]);
    }
    cv::Mat mask_mat(h, w, CV_8U);
    for (int i = 0; i < w * h; ++i)
        mask_mat.at<unsigned char>(i / w, i % w) = static_cast<unsigned char>(rng() % 2 ? 255 : 0);

    ZGeneralPixelMap picture(w, h, zpf_bgra8), mask(w, h, zpf_y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                picture.inq_row(y)[4 * x + c] = planes[c].at<unsigned char>(y, x);
            picture.inq_row(y)[4 * x + 3] = 255;
            mask.inq_row(y)[x] = mask_mat.at<unsigned char>(y, x);
        }
    const SwatchModel model;
    ZShortVectorN out;
    model.extract_swatches(&picture, &mask, out, 0.5, 30);
    for (int c = 0; c < 3; ++c) {
        cv::Point lo, hi;
        cv::minMaxLoc(planes[c], nullptr, nullptr, &lo, &hi, mask_mat);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out[3 * c + k], planes[k].at<unsigned char>(lo)) << "least of channel " << c;
            EXPECT_EQ(out[3 * (c + 3) + k], planes[k].at<unsigned char>(hi)) << "most of channel " << c;
        }
    }
    // Every record is a pixel under the mask.
    for (int s = 0; s < 30; ++s) {
        bool found = false;
        for (int y = 0; y < h && !found; ++y)
            for (int x = 0; x < w && !found; ++x)
                found = mask_mat.at<unsigned char>(y, x) &&
                        out[3 * s] == planes[0].at<unsigned char>(y, x) &&
                        out[3 * s + 1] == planes[1].at<unsigned char>(y, x) &&
                        out[3 * s + 2] == planes[2].at<unsigned char>(y, x);
        EXPECT_TRUE(found) << "record " << s;
    }
}

TEST(SwatchModel, UnreadablePicturesGiveZeroSwatches)
{
    const SwatchModel model;
    ZGeneralPixelMap grey(10, 10, zpf_y8), empty, picture(10, 10, zpf_bgra8), small_mask(4, 4, zpf_y8);
    grey.fill(100);
    draw_picture(&picture, 2);
    const ZGeneralPixelMap* pictures[] = {nullptr, &grey, &empty};
    for (const ZGeneralPixelMap* p : pictures) {
        ZShortVectorN out;
        model.extract_swatches(p, nullptr, out, 0.5, 12);
        ASSERT_EQ(out.inq_size(), 36);
        expect_all_swatches(out, 0, 0, 0);
    }
    ZShortVectorN out;
    model.extract_swatches(&picture, &small_mask, out, 0.5, 12);
    expect_all_swatches(out, 0, 0, 0);
}

TEST(SwatchModel, AlignmentAgainstTheOptimalAssignment)
{
    std::mt19937 rng(13);
    for (const int n : {1, 6, 25, 128}) {
        SCOPED_TRACE(n);
        ZShortVectorN reference(3 * n);
        for (int i = 0; i < 3 * n; ++i)
            reference[i] = static_cast<short>(rng() % 256);

        // Against itself: cost 0, the order kept.
        ZShortVectorN same(reference);
        EXPECT_EQ(SwatchModel::align(same, reference, 3, 3), 0u);
        EXPECT_EQ(same, reference);

        // Noisy, shuffled copies come back near their references.
        ZShortVectorN candidates(3 * n);
        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        for (int s = 0; s < n; ++s)
            for (int h = 0; h < 3; ++h)
                candidates[3 * s + h] = static_cast<short>(
                    std::clamp(reference[3 * order[static_cast<size_t>(s)] + h] + static_cast<int>(rng() % 31) - 15, 0, 255));
        ZShortVectorN aligned(candidates);
        const unsigned long long total = SwatchModel::align(aligned, reference, 3, 3);

        std::vector<short> a(aligned.inq_data(), aligned.inq_data() + 3 * n),
            b(candidates.inq_data(), candidates.inq_data() + 3 * n);
        std::vector<std::vector<short>> sa, sb;
        for (int s = 0; s < n; ++s) {
            sa.emplace_back(a.begin() + 3 * s, a.begin() + 3 * s + 3);
            sb.emplace_back(b.begin() + 3 * s, b.begin() + 3 * s + 3);
        }
        std::sort(sa.begin(), sa.end());
        std::sort(sb.begin(), sb.end());
        EXPECT_EQ(sa, sb) << "the swatches are only reordered";

        std::vector<unsigned char> in;
        append_i32(&in, n);
        const auto* rb = reinterpret_cast<const unsigned char*>(reference.inq_data());
        in.insert(in.end(), rb, rb + 6 * n);
        const auto* ab = reinterpret_cast<const unsigned char*>(aligned.inq_data());
        in.insert(in.end(), ab, ab + 6 * n);
        std::string error;
        const std::vector<unsigned char> ref =
            imagingtest::run_reference("tests/ImagingCore/swatch_assignment_reference.py", in, &error);
        KYTEST_REQUIRE(!ref.empty(), error);
        ASSERT_EQ(ref.size(), 24u);
        long long cost, optimum, best_gain;
        std::memcpy(&cost, ref.data(), 8);
        std::memcpy(&optimum, ref.data() + 8, 8);
        std::memcpy(&best_gain, ref.data() + 16, 8);
        EXPECT_EQ(static_cast<long long>(total), cost) << "the answered total is the cost of the order";
        EXPECT_GE(cost, optimum);
        // The swap search stops where no exchange of two swatches helps.
        EXPECT_LE(best_gain, 0);
        if (n <= 6) {
            EXPECT_EQ(cost, optimum);
        }
    }
}

// Levels far beyond 8 bits (a builder's extreme regions): the cost terms
// pass 32 bits before their shift, and the alignment must stay defined (the
// sanitizer build traps an overflow) and only reorder the swatches.
TEST(SwatchModel, AlignmentOfVeryWideLevelsOnlyReorders)
{
    const int n = 8;
    ZShortVectorN swatches(3 * n), reference(3 * n);
    for (int s = 0; s < n; ++s)
        for (int h = 0; h < 3; ++h) {
            swatches[3 * s + h] = static_cast<short>(s % 2 ? 32000 : 0);
            reference[3 * s + h] = static_cast<short>(s % 3 ? 0 : 32000);
        }
    const ZShortVectorN before(swatches);
    SwatchModel::align(swatches, reference, 3, 3);
    std::vector<short> a(swatches.inq_data(), swatches.inq_data() + 3 * n),
        b(before.inq_data(), before.inq_data() + 3 * n);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

TEST(SwatchModel, AlignmentWithTooShortAReferenceKeepsTheOrder)
{
    ZShortVectorN swatches(12), reference(6);
    for (int i = 0; i < 12; ++i)
        swatches[i] = static_cast<short>(200 - 10 * i);
    reference.fill(0);
    const ZShortVectorN before(swatches);
    EXPECT_EQ(SwatchModel::align(swatches, reference, 3, 3), 0u);
    EXPECT_EQ(swatches, before);
    EXPECT_EQ(SwatchModel::align(swatches, reference, 0, 3), 0u);
    EXPECT_EQ(swatches, before);
}


// ---- The model file -------------------------------------------------------

const char* const model_script = "tests/ImagingCore/swatch_model_reference.py";

using Bytes = std::vector<unsigned char>;

// Big-endian writer for hand-made model files.
struct FileBytes
{
    Bytes b;
    FileBytes& i32(std::int32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<unsigned char>((static_cast<std::uint32_t>(v) >> s) & 0xff));
        return *this;
    }
    FileBytes& i16(int v)
    {
        b.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
        b.push_back(static_cast<unsigned char>(v & 0xff));
        return *this;
    }
    FileBytes& u8(int v)
    {
        b.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    FileBytes& vec(const std::vector<int>& v)
    {
        i32(static_cast<int>(v.size()));
        for (int x : v)
            i16(x);
        return *this;
    }
    FileBytes& mat(int r, int c, int fill)
    {
        i32(r).i32(c);
        for (int k = 0; k < r * c; ++k)
            i16(fill + k);
        return *this;
    }
    // 16-bit units low byte first, then a zero unit.
    FileBytes& name(const char* s)
    {
        for (; *s; ++s)
            u8(*s).u8(0);
        return u8(0).u8(0);
    }
};

class TempFiles
{
public:
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    std::string write(const char* name, const Bytes& bytes) const
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path(name);
    }
    static Bytes read(const std::string& file)
    {
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        return Bytes(all.begin(), all.end());
    }

private:
    QTemporaryDir dir;
};

bool load_file(SwatchModel* model, const std::string& file, const ZICC* profile = nullptr)
{
    return model->load_zd(ZFileLocation(file.c_str(), false), profile);
}

// Little-endian reader of the reference's answer.
struct Reader
{
    const Bytes& b;
    size_t at = 0;
    std::int32_t i32()
    {
        std::int32_t v = 0;
        std::memcpy(&v, b.data() + at, 4);
        at += 4;
        return v;
    }
    double f64()
    {
        double v = 0;
        std::memcpy(&v, b.data() + at, 8);
        at += 8;
        return v;
    }
    std::int16_t i16()
    {
        std::int16_t v = 0;
        std::memcpy(&v, b.data() + at, 2);
        at += 2;
        return v;
    }
    Bytes bytes(int n)
    {
        Bytes out(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + n);
        at += static_cast<size_t>(n);
        return out;
    }
};

Bytes reference_answer(int seed, std::string* error)
{
    Bytes in;
    append_i32(&in, seed);
    return imagingtest::run_reference(model_script, in, error);
}

TEST(SwatchModelFile, ReferenceFileAgainstNumpy)
{
    for (int seed : {7, 11, 23}) {
        SCOPED_TRACE(seed);
        std::string error;
        const Bytes answer = reference_answer(seed, &error);
        KYTEST_REQUIRE(!answer.empty(), error);
        Reader r{answer};
        const Bytes file = r.bytes(r.i32());
        TempFiles tmp;
        ZShortVectorN first_swatches;
        SwatchModel model;
        ASSERT_TRUE(load_file(&model, tmp.write("ref.zd", file)));
        ASSERT_EQ(model.inq_no_models(), 2);
        EXPECT_FALSE(model.inq_correct_by_luminance());
        EXPECT_EQ(model.inq_swatch_size(), 12);
        EXPECT_EQ(model.inq_slider_names(), (QStringList{"Even tone", "Fair"}));
        ASSERT_NE(dynamic_cast<SwatchModelSliderAverage*>(model.inq_slider(0)), nullptr);
        auto* target = dynamic_cast<SwatchModelSliderTarget*>(model.inq_slider(1));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->inq_no_targets(), 2);
        EXPECT_TRUE(target->inq_after_correction());
        EXPECT_TRUE(model.inq_slider(0)->inq_after_correction());

        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const int k = r.i32(), rows = r.i32();
            ASSERT_EQ(model.inq_n_modes(i), k);
            ASSERT_EQ(model.inq_mean(i).inq_size(), rows);
            const ZMatrix& inv = model.inq_inverse_matrix(i);
            ASSERT_EQ(inv.inq_rows(), k);
            ASSERT_EQ(inv.inq_cols(), rows);
            for (int a = 0; a < k; ++a)
                for (int c = 0; c < rows; ++c) {
                    const double want = r.f64();
                    EXPECT_NEAR(inv(a, c), want, 1e-12 * std::max(1.0, std::fabs(want)));
                }
            for (int a = 0; a < k; ++a) {
                const double want = r.f64();
                EXPECT_NEAR(model.inq_mode_length(i)[a], want, 1e-12 * want);
            }
            const int t = r.i32();
            std::vector<ZShortVectorN> sw(static_cast<size_t>(t), ZShortVectorN(rows));
            for (auto& v : sw)
                for (int c = 0; c < rows; ++c)
                    v[c] = r.i16();
            if (i == 0)
                first_swatches = sw[0];
            for (auto& v : sw) {
                const ZShortVectorN back = model.modes_to_swatches(model.swatches_to_modes(v, i), i);
                ASSERT_EQ(back.inq_size(), rows);
                for (int c = 0; c < rows; ++c)
                    EXPECT_EQ(back[c], r.i16()) << c;
            }
        }
        const int k0 = r.i32();
        ZVector c(k0), avg(k0), tgt(k0);
        for (int a = 0; a < k0; ++a)
            c[a] = r.f64();
        for (int a = 0; a < k0; ++a)
            avg[a] = r.f64();
        for (int a = 0; a < k0; ++a)
            tgt[a] = r.f64();
        ZVector moved(c);
        model.inq_slider(0)->apply(0.7, moved);
        for (int a = 0; a < k0; ++a)
            EXPECT_NEAR(moved[a], avg[a], 1e-12) << a;
        moved = c;
        model.inq_slider(1)->apply(0.6, moved);
        for (int a = 0; a < k0; ++a)
            EXPECT_NEAR(moved[a], tgt[a], 1e-12) << a;

        // The sliders through the brightness correction: the target slider
        // made to act before it, the average slider after.
        {
            SwatchModel moved_model;
            ASSERT_TRUE(load_file(&moved_model, tmp.write("sliders.zd", file)));
            dynamic_cast<SwatchModelSliderTarget*>(moved_model.inq_slider(1))->set_after_correction(false);
            for (bool luminance : {true, false}) {
                SCOPED_TRACE(luminance);
                moved_model.set_correct_by_luminance(luminance);
                const ZShortVectorN got = moved_model.apply_sliders(
                    moved_model.swatches_to_modes(first_swatches, 0), ZVector{0.4, 0.6}, 0, first_swatches, 0.3);
                ASSERT_EQ(got.inq_size(), 12);
                for (int k = 0; k < 12; ++k)
                    EXPECT_EQ(got[k], r.i16()) << k;
            }
        }

        // Written again, byte for byte.
        ASSERT_TRUE(model.save_zd(ZFileLocation(tmp.path("again.zd").c_str(), false), false));
        EXPECT_EQ(TempFiles::read(tmp.path("again.zd")), file);

        // Means held are the stored values / 128: the first stored mean value
        // sits after the model count, the align vector and the mean count.
        const int a0 = (file[8] << 8) | file[9];
        const size_t mean_at = 4 + 4 + 2 * 12 + 4;
        const int m0 = static_cast<std::int16_t>((file[mean_at] << 8) | file[mean_at + 1]);
        EXPECT_EQ(model.inq_align_vector(0)[0], a0);
        EXPECT_DOUBLE_EQ(model.inq_mean(0)[0], m0 / 128.0);

        // Sampling with n = 0 takes sub-model 0's swatch count.
        ZGeneralPixelMap picture(20, 10, zpf_bgra8);
        draw_picture(&picture, 5);
        ZShortVectorN out;
        model.extract_swatches(&picture, nullptr, out, 0.5, 0);
        EXPECT_EQ(out.inq_size(), 12);

        // Every shorter piece of the file is refused and leaves no model.
        for (size_t n = 0; n < file.size(); n += (n < 64 ? 1 : 7)) {
            SwatchModel cut;
            ASSERT_FALSE(load_file(&cut, tmp.write("cut.zd", Bytes(file.begin(), file.begin() + static_cast<long>(n)))))
                << n;
            EXPECT_EQ(cut.inq_no_models(), 0);
            EXPECT_EQ(cut.inq_n_sliders(), 0);
        }
    }
}

TEST(SwatchModelFile, EmptyModelFile)
{
    TempFiles tmp;
    FileBytes f;
    f.i32(0).u8(1).i32(0);
    SwatchModel model;
    ASSERT_TRUE(load_file(&model, tmp.write("empty.zd", f.b)));
    EXPECT_EQ(model.inq_no_models(), 0);
    EXPECT_EQ(model.inq_n_modes(0), 0);
    EXPECT_TRUE(model.inq_slider_names().isEmpty());
    EXPECT_TRUE(model.inq_correct_by_luminance());
    ASSERT_TRUE(model.save_zd(ZFileLocation(tmp.path("again.zd").c_str(), false), false));
    EXPECT_EQ(TempFiles::read(tmp.path("again.zd")), f.b);
}

// A valid one-sub-model file (2 swatches, 2 modes) with one target slider,
// cut open at the place a case damages.
struct Damage
{
    const char* what;
    int models = 1;
    int align_len = 6, mean_len = 6, mode_rows = 6;
    int slider_count = 1, slider_type = 1;
    int targets = 1, target_len = 2, back_rows = 2, back_cols = 2, fwd_rows = 2, fwd_cols = 2;
};

Bytes damaged_file(const Damage& d)
{
    FileBytes f;
    f.i32(d.models);
    f.vec(std::vector<int>(static_cast<size_t>(d.align_len), 100));
    f.vec(std::vector<int>(static_cast<size_t>(d.mean_len), 100 * 128));
    f.mat(d.mode_rows, 2, 0);
    f.u8(1).i32(d.slider_count).i32(d.slider_type).name("Tan");
    f.i32(d.targets).i32(640).u8(0);
    f.vec(std::vector<int>(static_cast<size_t>(d.target_len), 1024));
    f.mat(d.back_rows, d.back_cols, 1024).mat(d.fwd_rows, d.fwd_cols, 1024);
    return f.b;
}

TEST(SwatchModelFile, DamagedFilesAreRefused)
{
    const std::vector<Damage> cases = {
        {"sound"},
        {"huge model count", 0x7fffffff},
        {"negative model count", -1},
        {"model count beyond the bytes", 1000},
        {"align vector of another length", 1, 3},
        {"mean not of whole swatches", 1, 4, 4, 4},
        {"mode rows other than the mean's", 1, 6, 6, 9},
        {"huge slider count", 1, 6, 6, 6, 0x7fffffff},
        {"negative slider count", 1, 6, 6, 6, -5},
        {"unknown slider type", 1, 6, 6, 6, 1, 3},
        {"huge target count", 1, 6, 6, 6, 1, 1, 0x7fffffff},
        {"target of another length than the modes", 1, 6, 6, 6, 1, 1, 1, 3, 3, 2, 2, 3},
        {"forward transform of the wrong width", 1, 6, 6, 6, 1, 1, 1, 2, 2, 2, 2, 3},
        {"back transform of the wrong height", 1, 6, 6, 6, 1, 1, 1, 2, 3, 2, 2, 2},
    };
    TempFiles tmp;
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        SwatchModel model;
        const bool sound = std::string(d.what) == "sound";
        EXPECT_EQ(load_file(&model, tmp.write("d.zd", damaged_file(d))), sound);
        EXPECT_EQ(model.inq_no_models(), sound ? 1 : 0);
        EXPECT_EQ(model.inq_n_sliders(), sound ? 1 : 0);
    }
}

TEST(SwatchModelFile, MissingFileEmptiesTheModel)
{
    TempFiles tmp;
    SwatchModel model;
    ASSERT_TRUE(load_file(&model, tmp.write("d.zd", damaged_file(Damage{"sound"}))));
    EXPECT_FALSE(load_file(&model, tmp.path("missing.zd")));
    EXPECT_EQ(model.inq_no_models(), 0);
    EXPECT_EQ(model.inq_n_sliders(), 0);
}

TEST(SwatchModelFile, FixedPointMeansSaturateAndRoundHalvesDown)
{
    // Level times 128 and the stored value: above 32767 held at 32767, below
    // -32767 at -32768, halves rounded down.
    const std::vector<std::pair<double, int>> cases = {
        {300.0, 32767}, {-256.0, -32768}, {-255.9921875, -32767}, {-255.99609375, -32768},
        {128.5 / 128.0, 128}, {129.5 / 128.0, 129}};
    ZVector mean(static_cast<int>(cases.size()));
    for (size_t k = 0; k < cases.size(); ++k)
        mean[static_cast<int>(k)] = cases[k].first;
    ZShortVectorN align(static_cast<int>(cases.size()));
    align.set_zero();
    SwatchModel model;
    ASSERT_TRUE(model.add_sub_model(align, mean, ZMatrix(static_cast<int>(cases.size()), 1)));
    TempFiles tmp;
    ASSERT_TRUE(model.save_zd(ZFileLocation(tmp.path("fp.zd").c_str(), false), false));
    const Bytes b = TempFiles::read(tmp.path("fp.zd"));
    const size_t at = 4 + 4 + 2 * cases.size() + 4;
    ASSERT_GE(b.size(), at + 2 * cases.size());
    for (size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(static_cast<std::int16_t>((b[at + 2 * k] << 8) | b[at + 2 * k + 1]), cases[k].second) << k;
}

TEST(SwatchModelFile, SliderKindsAndNamesComeBackInOrder)
{
    SwatchModel model;
    ZShortVectorN align(3);
    align.set_zero();
    ASSERT_TRUE(model.add_sub_model(align, ZVector{100.0, 110.0, 120.0}, ZMatrix(3, 2)));
    auto target = std::make_unique<SwatchModelSliderTarget>(ZUString(L"Tan"), &model);
    ASSERT_TRUE(target->add_target(ZVector{0.5, -0.25}, ZMatrix(2, ZMatrix::ZMatrix_identity),
                                   ZMatrix(2, ZMatrix::ZMatrix_identity)));
    model.add_slider(std::move(target));
    model.add_slider(std::make_unique<SwatchModelSliderAverage>(ZUString(L"Even tone"), &model));
    model.add_slider(std::make_unique<SwatchModelSliderTarget>(ZUString(L"Fair"), &model));
    TempFiles tmp;
    ASSERT_TRUE(model.save_zd(ZFileLocation(tmp.path("s.zd").c_str(), false), false));
    SwatchModel back;
    ASSERT_TRUE(load_file(&back, tmp.path("s.zd")));
    EXPECT_EQ(back.inq_slider_names(), (QStringList{"Tan", "Even tone", "Fair"}));
    EXPECT_EQ(back.inq_slider(0)->inq_type(), 1);
    EXPECT_EQ(back.inq_slider(1)->inq_type(), 2);
    EXPECT_EQ(back.inq_slider(2)->inq_type(), 1);
    EXPECT_EQ(back.inq_slider_name(2), QString("Fair"));
    EXPECT_TRUE(back.inq_slider_name(3).isEmpty());
    const auto* t = dynamic_cast<const SwatchModelSliderTarget*>(back.inq_slider(0));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->inq_no_targets(), 1);
    EXPECT_DOUBLE_EQ(t->inq_target(0)[0], 0.5);
    EXPECT_DOUBLE_EQ(t->inq_target(0)[1], -0.25);
}

TEST(SwatchModelFile, ColourCorrectionAgainstTransicc)
{
    const QString transicc = visiontest::find_tool("transicc");
    const std::string icc = KY_ADOBE_RGB_ICC;
    KYTEST_REQUIRE(!(transicc.isEmpty() || icc.empty()), "transicc or the AdobeRGB1998 profile is not installed");
    ZICC profile;
    ASSERT_TRUE(profile.read(ZFileLocation(icc.c_str(), false)));
    // Blue, green, red levels times 128 as stored.
    const std::vector<int> stored = {200 * 128, 60 * 128, 30 * 128, 10 * 128 + 64, 250 * 128, 128 * 128,
                                     0, 0, 255 * 128};
    FileBytes f;
    f.i32(1).vec(std::vector<int>(stored.size(), 0)).vec(stored).mat(9, 0, 0).u8(1).i32(0);
    TempFiles tmp;
    const std::string file = tmp.write("c.zd", f.b);
    SwatchModel model;
    ASSERT_TRUE(load_file(&model, file, &profile));
    QByteArray input;
    for (size_t k = 0; k < stored.size(); k += 3)
        input += QByteArray::number(stored[k + 2] / 128.0, 'f', 6) + " " + QByteArray::number(stored[k + 1] / 128.0, 'f', 6) +
                 " " + QByteArray::number(stored[k] / 128.0, 'f', 6) + "\n";
    const visiontest::ProcessResult r =
        visiontest::run_process(transicc, QStringList{"-i", "*sRGB", "-o", QString::fromStdString(icc), "-n"}, input);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<double> want;
    for (const QByteArray& w : QByteArray::fromStdString(r.out).simplified().split(' ')) {
        bool ok = false;
        const double v = w.toDouble(&ok);
        if (ok)
            want.push_back(v);
    }
    ASSERT_EQ(want.size(), stored.size());
    double worst = 0.0;
    for (size_t k = 0; k < stored.size(); k += 3)
        for (int h = 0; h < 3; ++h)
            worst = std::max(worst, std::fabs(model.inq_mean(0)[static_cast<int>(k) + h] - want[k + 2 - h]));
    EXPECT_LT(worst, 0.5);
    // The means differ from the stored ones and are written as corrected.
    EXPECT_GT(std::fabs(model.inq_mean(0)[1] - 60.0), 1.0);
    ASSERT_TRUE(model.save_zd(ZFileLocation(tmp.path("again.zd").c_str(), false), false));
    SwatchModel plain;
    ASSERT_TRUE(load_file(&plain, tmp.path("again.zd")));
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(plain.inq_mean(0)[k], model.inq_mean(0)[k], 0.5 / 128.0 + 1e-12) << k;
}

TEST(SwatchModel, SwatchVectorConversions)
{
    const int sw[3][3] = {{10, 20, 30}, {-7, 255, 1}, {100, 101, 102}};
    const ZShortVectorN v = SwatchModel::swatches_to_vector(sw, 3, 2);
    ASSERT_EQ(v.inq_size(), 9);
    const std::vector<int> want = {5, 10, 15, -3, 127, 0, 50, 50, 51};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(v[k], want[static_cast<size_t>(k)]) << k;
    int out[3][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    SwatchModel::vector_to_swatches(v, out);
    EXPECT_EQ(out[2][2], 51);
    EXPECT_EQ(out[1][0], -3);
    int untouched[1][3] = {{9, 9, 9}};
    ZShortVectorN two(2);
    two.fill(4);
    SwatchModel::vector_to_swatches(two, untouched);
    EXPECT_EQ(untouched[0][0], 9);
    EXPECT_EQ(untouched[0][1], 9);
}

TEST(SwatchModel, ConversionsOfTheWrongLengthAreNeutral)
{
    SwatchModel model;
    ZShortVectorN align(3);
    align.set_zero();
    ZMatrix modes(3, 1);
    modes(0, 0) = 1.0;
    ASSERT_TRUE(model.add_sub_model(align, ZVector{10.4, 20.6, 30.5}, modes));
    const ZShortVectorN m = model.modes_to_swatches(ZVector{1.0, 2.0}, 0);
    ASSERT_EQ(m.inq_size(), 3);
    EXPECT_EQ(m[0], 10);
    EXPECT_EQ(m[1], 21);
    EXPECT_EQ(m[2], 30);
    const ZVector c = model.swatches_to_modes(ZShortVectorN(6), 0);
    ASSERT_EQ(c.inq_size(), 1);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(model.swatches_to_modes(ZShortVectorN(3), 4).inq_size(), 0);
    EXPECT_EQ(model.modes_to_swatches(ZVector{1.0}, -1).inq_size(), 0);
    EXPECT_FALSE(model.add_sub_model(align, ZVector{1.0, 2.0, 3.0}, ZMatrix(6, 1)));
    EXPECT_EQ(model.inq_no_models(), 1);
}

struct CountingSeparator : ImageSeparator
{
    explicit CountingSeparator(int* deleted_) : deleted(deleted_) {}
    ~CountingSeparator() override { ++*deleted; }
    void separate(const ZGeneralPixelMap*, int, ZGeneralPixelMap*) override {}
    int inq_region_of(const int*, int) const override { return 0; }
    int* deleted;
};

TEST(SwatchModel, SeparatorIsOwnedAndUnloadKeepsTheLuminanceChoice)
{
    int deleted = 0;
    SwatchModel model;
    model.set_separator(new CountingSeparator(&deleted), 3);
    EXPECT_EQ(model.inq_separator()->inq_no_regions(), 2);
    EXPECT_EQ(model.inq_separator_param(), 3);
    model.set_separator(new CountingSeparator(&deleted), 4);
    EXPECT_EQ(deleted, 1);
    model.set_correct_by_luminance(false);
    model.unload_zd();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(model.inq_separator(), nullptr);
    EXPECT_FALSE(model.inq_correct_by_luminance());
}


// ---- Swatches to and from pictures -----------------------------------------

// A sub-model of n grey swatches at the given levels and one mode that
// brightens every value by 1 level per unit.
void add_grey_model(SwatchModel* model, const std::vector<int>& levels)
{
    const int n = static_cast<int>(levels.size());
    ZShortVectorN align(3 * n);
    ZVector mean(3 * n);
    ZMatrix modes(3 * n, 1);
    for (int k = 0; k < 3 * n; ++k) {
        align[k] = static_cast<short>(levels[static_cast<size_t>(k / 3)]);
        mean[k] = levels[static_cast<size_t>(k / 3)];
        modes(k, 0) = 1.0;
    }
    ASSERT_TRUE(model->add_sub_model(align, mean, modes));
}

TEST(SwatchModel, AlignSwatchesChoosesTheNearestSubModelAndTheFirstOnTies)
{
    SwatchModel model;
    ZShortVectorN out(3);
    out.fill(7);
    int index = 5;
    // Far from the first sub-model, equally near the second and third.
    const int sw[2][3] = {{200, 200, 200}, {195, 195, 195}};
    model.align_swatches(false, SwatchModel::swatches_to_vector(sw, 2, 1), index, out);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(out[0], 7);
    add_grey_model(&model, {10, 30});
    add_grey_model(&model, {190, 210});
    add_grey_model(&model, {190, 210});
    model.align_swatches(false, SwatchModel::swatches_to_vector(sw, 2, 1), index, out);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(out.inq_size(), 6);
    EXPECT_EQ(out[0], 195);
    EXPECT_EQ(out[3], 200);
    index = 0;
    model.align_swatches(true, SwatchModel::swatches_to_vector(sw, 2, 1), index, out);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(out[0], 195);
    index = 3;
    model.align_swatches(true, SwatchModel::swatches_to_vector(sw, 2, 1), index, out);
    EXPECT_EQ(index, -1);
}

TEST(SwatchModel, SlidersAtZeroGiveTheSwatchesLimited)
{
    SwatchModel model;
    add_grey_model(&model, {100, 120});
    model.add_slider(std::make_unique<SwatchModelSliderAverage>(ZUString(L"Even tone"), &model));
    const int sw[2][3] = {{300, -5, 17}, {255, 0, 256}};
    const ZShortVectorN v = SwatchModel::swatches_to_vector(sw, 2, 1);
    const ZShortVectorN got = model.apply_sliders(ZVector{3.0}, ZVector{0.0}, 0, v, 0.5);
    const std::vector<int> want = {255, 0, 17, 255, 0, 255};
    ASSERT_EQ(got.inq_size(), 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(got[k], want[static_cast<size_t>(k)]) << k;
}

TEST(SwatchModel, SubModelsAboveTheLimitSampleTheLimit)
{
    SwatchModel model;
    const int n = SwatchModel::max_swatches + 52;
    ZShortVectorN align(3 * n);
    align.set_zero();
    ZVector mean(3 * n);
    for (int k = 0; k < 3 * n; ++k)
        mean[k] = 100.0;
    ASSERT_TRUE(model.add_sub_model(align, mean, ZMatrix(3 * n, 0)));
    ZGeneralPixelMap picture(40, 30, zpf_bgra8);
    draw_picture(&picture, 2);
    ZShortVectorN out;
    model.extract_swatches(&picture, nullptr, out, 0.5, 0);
    EXPECT_EQ(out.inq_size(), 3 * SwatchModel::max_swatches);
}

TEST(SwatchModel, MaskedSamplingOfFewerThanSevenAnswersTheFirstOfSeven)
{
    ZGeneralPixelMap picture(60, 40, zpf_bgra8);
    draw_picture(&picture, 9);
    ZGeneralPixelMap mask(60, 40, zpf_y8);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            mask.inq_row(y)[x] = (x > 10 && y > 5) ? 255 : 0;
    const SwatchModel model;
    ZShortVectorN seven, three;
    model.extract_swatches(&picture, &mask, seven, 0.5, 7);
    model.extract_swatches(&picture, &mask, three, 0.5, 3);
    ASSERT_EQ(three.inq_size(), 9);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(three[k], seven[k]) << k;
}

TEST(SwatchModel, RestOfImageFollowsTheGainCurves)
{
    // Old swatches at 50, new at 100: the gain is 2 at every level.
    ZShortVectorN old_sw(24), new_sw(24);
    old_sw.fill(50);
    new_sw.fill(100);
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        const int one = wide ? 257 : 1;
        ZGeneralPixelMap picture(3, 1, wide ? zpf_bgra16 : zpf_bgra8);
        fill_colour(&picture, 40 * one, 40 * one, 40 * one);
        ZGeneralPixelMap mask(3, 1, wide ? zpf_y16 : zpf_y8);
        const int marks[3] = {0, 128, 255};
        for (int x = 0; x < 3; ++x) {
            if (wide)
                mask.inq_row_as<std::uint16_t>(0)[x] = static_cast<std::uint16_t>(marks[x] * 257);
            else
                mask.inq_row(0)[x] = static_cast<unsigned char>(marks[x]);
        }
        SwatchModel::apply_to_rest_of_image(&picture, &mask, new_sw, old_sw);
        auto level = [&](int x, int h) {
            return wide ? picture.inq_row_as<std::uint16_t>(0)[4 * x + h] : picture.inq_row(0)[4 * x + h];
        };
        for (int h = 0; h < 3; ++h) {
            // Zero mask: 40 x 2; half: (40 x 128 + 80 x 127) / 255; full: kept.
            EXPECT_EQ(level(0, h), 80 * one);
            if (!wide)
                EXPECT_EQ(level(1, h), (40 * 128 + 80 * 127) / 255);
            else
                EXPECT_EQ(level(1, h), (10280LL * 32896 + 20560LL * (65535 - 32896)) / 65535);
            EXPECT_EQ(level(2, h), 40 * one);
            EXPECT_EQ(level(0, 3), wide ? 65535 : 255);
        }
    }
}

TEST(SwatchModel, TargetRecolouringLeavesSixteenBitMapsAlone)
{
    ZGeneralPixelMap picture(30, 20, zpf_bgra16);
    draw_picture(&picture, 4);
    const std::vector<unsigned char> before = imagingtest::bytes_of(picture);
    ZShortVectorN target(30);
    target.fill(128);
    SwatchModel::apply_swatches(&picture, nullptr, target);
    EXPECT_EQ(imagingtest::bytes_of(picture), before);
}

TEST(SwatchModel, ModesAndSlidersLeaveTheUnmaskedRestWithoutRestStrength)
{
    SwatchModel model;
    add_grey_model(&model, {60, 80, 100, 120, 140, 160, 180, 200});
    // A target slider that pulls towards +30 levels along the mode.
    auto tan = std::make_unique<SwatchModelSliderTarget>(ZUString(L"Tan"), &model);
    ASSERT_TRUE(tan->add_target(ZVector{30.0}, ZMatrix(1, ZMatrix::ZMatrix_identity),
                                ZMatrix(1, ZMatrix::ZMatrix_identity)));
    model.add_slider(std::move(tan));
    ZGeneralPixelMap picture(64, 48, zpf_bgra8);
    draw_picture(&picture, 12);
    ZGeneralPixelMap mask(64, 48, zpf_y8);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            mask.inq_row(y)[x] = x < 32 ? 255 : 0;
    const std::vector<unsigned char> before = imagingtest::bytes_of(picture);
    ZShortVectorN out;
    model.apply_modes_and_sliders(0, &picture, &mask, ZVector{1.0}, ZVector(), 0.0, 1.0, &out);
    EXPECT_EQ(out.inq_size(), 24);
    const std::vector<unsigned char> after = imagingtest::bytes_of(picture);
    long long masked_before = 0, masked_after = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int h = 0; h < 4; ++h) {
                const size_t at = (static_cast<size_t>(y) * 64 + x) * 4 + h;
                if (x >= 32)
                    ASSERT_EQ(after[at], before[at]) << x << " " << y;
                else if (h < 3) {
                    masked_before += before[at];
                    masked_after += after[at];
                }
            }
    EXPECT_GT(masked_after, masked_before);
}

TEST(SwatchModel, FitAtStrengthZeroKeepsThePicture)
{
    SwatchModel model;
    add_grey_model(&model, {60, 80, 100, 120, 140, 160, 180, 200});
    ZGeneralPixelMap picture(64, 48, zpf_bgra8);
    draw_picture(&picture, 13);
    const std::vector<unsigned char> before = imagingtest::bytes_of(picture);
    model.fit_image(&picture, nullptr, 0.0);
    const std::vector<unsigned char> after = imagingtest::bytes_of(picture);
    int worst = 0;
    for (size_t k = 0; k < before.size(); ++k)
        worst = std::max(worst, std::abs(int(after[k]) - int(before[k])));
    // Old and new swatches are equal: only the lattice's rounding remains.
    EXPECT_LE(worst, 1);
}

// A sub-model whose modes' row count disagrees with its mean is refused
// before the modes are converted: 99,999,999 rows of no columns (no bytes
// in the file) are refused at once; three rows of one mode load.
TEST(SwatchModel, SubModelModesCheckedBeforeConverting)
{
    for (const int rows : {3, 99999999, 4}) {
        ZData bytes;
        {
            ZWMemory out(&bytes);
            out.put(1);  // one sub-model
            for (int v = 0; v < 2; ++v) {  // align vector, then mean
                out.put(3);
                for (int i = 0; i < 3; ++i)
                    out.put(static_cast<short>(100 * (i + 1)));
            }
            const int cols = rows == 3 ? 1 : 0;
            out.put(rows);
            out.put(cols);
            for (int e = 0; e < (cols > 0 ? rows * cols : 0); ++e)
                out.put(static_cast<short>(1 << 12));
            out.put(static_cast<unsigned char>(1));  // luminance correction
            out.put(0);                              // no sliders
        }
        SwatchModel model;
        ZRMemory in(bytes);
        EXPECT_EQ(model.load_zd(in, nullptr), rows == 3) << rows;
        EXPECT_EQ(model.inq_no_models(), rows == 3 ? 1 : 0) << rows;
    }
}

}  // namespace
