// The belly-button exemplars: the exemplar file written and read back, files
// that do not read, the replacement's discs, the shrinking and enlarging
// warps and an exemplar cut from a flat photograph.
#include "BodySculpting/Manipulation/BellyButtonReplacer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/BodySculpting/Manipulation/RetexturerTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// All three layers get one value, so a single memset over side * side * 3 bytes fills the picture;
// this relies on the samples being bytes in one contiguous block.
VImage flat(unsigned int side, unsigned char value)
{
    VImage im(side, side, 3);
    std::memset(im.inq_data_ptr(), value, static_cast<size_t>(side) * side * 3);
    return im;
}

// The sizes are compared first and && stops at the first difference, so memcmp runs only on
// pictures of equal extent and can't read past the end of the smaller one.
bool same(const VImage& a, const VImage& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols() &&
           a.inq_no_layers() == b.inq_no_layers() &&
           std::memcmp(a.inq_data_ptr(), b.inq_data_ptr(), static_cast<size_t>(a.inq_no_rows()) * a.inq_no_cols() * a.inq_no_layers()) == 0;
}

// A light region with a dark disc of the radius in its middle.
VImage belly_button(unsigned int side, double radius)
{
    // The values 200 and 40 lie on either side of the 120 that dark_pixels tests against.
    // Distances are taken from pixel centres: with side 48 the middle is 24.0, between pixels 23
    // and 24, so the disc is symmetric.
    VImage im = flat(side, 200);
    for (unsigned int r = 0; r < side; ++r)
        for (unsigned int c = 0; c < side; ++c)
            if (std::hypot(c + 0.5 - side * 0.5, r + 0.5 - side * 0.5) < radius)
                for (unsigned int l = 0; l < 3; ++l)
                    *im.inq_data_ptr(r, c, l) = 40;
    return im;
}

// Counts on layer 1 alone, which is enough because belly_button gives the three layers the same
// values. 120 is halfway between 40 and 200, so a pixel blended by a warp counts as dark only when
// the dark value has more than half the weight.
int dark_pixels(const VImage& im)
{
    int n = 0;
    for (unsigned int r = 0; r < im.inq_no_rows(); ++r)
        for (unsigned int c = 0; c < im.inq_no_cols(); ++c)
            n += *im.inq_data_ptr(r, c, 1u) < 120;
    return n;
}

// Each test gets its own temporary directory, removed with the fixture, so fixed file names such
// as bad.bin can't clash between tests.
class BellyButtonReplacerTest : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    // The QFile is closed when the helper returns, so the bytes are on file before a reader opens
    // it. WriteOnly truncates, which lets the cases reuse one name. A failed ASSERT_TRUE here
    // leaves only this helper, not the test that called it.
    void write_raw(const char* name, const QByteArray& bytes) const
    {
        QFile f(QString::fromStdString(path(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir;
    visiontest::Messages messages;
};

// Least significant byte first, whatever the host's byte order: 40 gives 28 00 00 00. The cast to
// unsigned makes the shifts well defined for negative counts too, so -1 gives ff ff ff ff.
QByteArray le32(int v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((static_cast<unsigned int>(v) >> (8 * i)) & 0xff);
    return out;
}

TEST_F(BellyButtonReplacerTest, ExemplarFilesReadBackAndBadOnesAreRefused)
{
    BellyButtonReplacer written;
    BodyModel none;
    EXPECT_FALSE(written.add_exemplar(&none, flat(64, 90)));
    // Two exemplars through the file.
    {
        auto model = bodytest::standing_model();
        const double cm = BodyModelInfo::inq_cm_to_pixels(model.get());
        ASSERT_GT(cm, 1.0);
        // A square of 20 cm with the belly button in its middle leaves 10 cm on every side, so the
        // 8 cm exemplar, reaching 4 cm each way, is cut wholly from inside the picture.
        const unsigned int side = static_cast<unsigned int>(20 * cm);
        model->set_belly_button(VPoint2D(side * 0.5, side * 0.5), true);
        ASSERT_TRUE(written.add_exemplar(model.get(), flat(side, 90)));
        ASSERT_TRUE(written.add_exemplar(model.get(), retexturetest::noise_picture(side, side, 4)));
        // A flat photograph has no detail: mid-grey everywhere, 8 cm square.
        const VImage& first = written.inq_exemplars()[0];
        EXPECT_NEAR(first.inq_no_cols(), 8 * cm, 1.0);
        EXPECT_EQ(first.inq_no_rows(), first.inq_no_cols());
        EXPECT_TRUE(same(first, flat(first.inq_no_rows(), 127)));
        // The noise keeps detail inside, mid-grey at the corners.
        const VImage& second = written.inq_exemplars()[1];
        // 127 is the neutral value: a replacement adds the exemplar minus 127, so mid-grey corners
        // leave the region's own colour alone.
        EXPECT_EQ(*second.inq_data_ptr(0u, 0u, 0u), 127);
        EXPECT_FALSE(same(second, flat(second.inq_no_rows(), 127)));
        VFile out(VString(path("bb.bin")), VFile::WRITE);
        ASSERT_TRUE(written.write_to_file(&out));
    }
    // The writer went out of scope with the block above, so the file is complete before it is
    // opened again here.
    const BellyButtonReplacer read(VString(path("bb.bin")));
    ASSERT_EQ(read.inq_no_exemplars(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(same(read.inq_exemplars()[i], written.inq_exemplars()[i]));

    QFile whole(QString::fromStdString(path("bb.bin")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray good = whole.readAll();
    // The layout built by hand is a count, then the two sides, the number of layers, the samples
    // and a closing integer. The sample bytes agree with the header in each of the three (4 * 4 *
    // 3 = 48, 5 * 4 * 3 = 60, 4 * 4 * 1 = 16), so the bad ones are refused for their shape and not
    // for a wrong length.
    const QByteArray square_of_one = le32(1) + le32(4) + le32(4) + le32(3) + QByteArray(48, '\x7f') + le32(2);
    const QByteArray not_square = le32(1) + le32(5) + le32(4) + le32(3) + QByteArray(60, '\x7f') + le32(2);
    const QByteArray grey = le32(1) + le32(4) + le32(4) + le32(1) + QByteArray(16, '\x7f') + le32(1);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The oversized count replaces the first four bytes of a good file and keeps the rest. Cutting
    // ten bytes removes the closing four-byte integer and six samples as well, so the file ends
    // inside the last exemplar.
    const Case cases[] = {
        {"an empty file", QByteArray()},
        {"a negative count", le32(-1)},
        {"a count beyond the file", le32(1 << 28) + good.mid(4)},
        {"the file cut inside an exemplar", good.left(good.size() - 10)},
        {"an exemplar that is not square", not_square},
        {"an exemplar of one layer", grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_raw("bad.bin", c.bytes);
        // The replacer first loads one good exemplar, so that the failed read after it has
        // something to lose.
        BellyButtonReplacer r;
        {
            VFile in(VString(path("square.bin")), VFile::WRITE);
            in.write(square_of_one.constData(), 1, static_cast<unsigned int>(square_of_one.size()));
        }
        {
            VFile in(VString(path("square.bin")), VFile::READ);
            ASSERT_TRUE(r.read_from_file(&in));
        }
        ASSERT_EQ(r.inq_no_exemplars(), 1);
        VFile in(VString(path("bad.bin")), VFile::READ);
        EXPECT_FALSE(r.read_from_file(&in));
        // A refused file must leave the exemplars already held in place: the count stays 1 and
        // doesn't drop to 0.
        EXPECT_EQ(r.inq_no_exemplars(), 1);
        // The constructor has no return value to report with, so the bytes for which
        // read_from_file returns false make it throw.
        EXPECT_THROW(BellyButtonReplacer(VString(path("bad.bin"))), VException);
    }
    EXPECT_THROW(BellyButtonReplacer(VString(path("missing.bin"))), VException);
}

TEST_F(BellyButtonReplacerTest, ReplacementPutsTheDetailInTheOuterDisc)
{
    // An exemplar of the region's size (so the stretch is the identity) with
    // values 100 .. 163 over a flat region of 100: inside the outer disc the
    // result is clamp(100 + e - 127), outside it the region.
    const unsigned int side = 40;
    VImage exemplar(side, side, 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < side; ++r)
            for (unsigned int c = 0; c < side; ++c)
                *exemplar.inq_data_ptr(r, c, l) = static_cast<unsigned char>(100 + (r * 7 + c * 3 + l * 11) % 64);
    // The count is given with an explicit length of 4, since a plain C string would end at its
    // first zero byte. The samples are copied in the order the picture holds them in memory.
    const QByteArray file = QByteArray("\x01\x00\x00\x00", 4) + le32(40) + le32(40) + le32(3) +
                            QByteArray(reinterpret_cast<const char*>(exemplar.inq_data_ptr()), 40 * 40 * 3) + le32(2);
    write_raw("one.bin", file);
    const BellyButtonReplacer replacer(VString(path("one.bin")));
    ASSERT_EQ(replacer.inq_no_exemplars(), 1);
    const VImage region = flat(side, 100);
    // Index 1 is one past the only exemplar and -1 lies before it; both give the region back
    // unchanged.
    EXPECT_TRUE(same(replacer.compute_replacement(region, 1), region));
    EXPECT_TRUE(same(replacer.compute_replacement(region, -1), region));

    const VImage out = replacer.compute_replacement(region, 0);
    ASSERT_EQ(out.inq_no_rows(), side);
    int in_disc = 0;
    for (unsigned int r = 0; r < side; ++r)
        for (unsigned int c = 0; c < side; ++c) {
            // Well inside or well outside the disc of radius 20 about (20, 20).
            const double d = std::hypot(c - 20.0, r - 20.0);
            // Pixels between 18.5 and 21.5 from the centre are not judged, so the result doesn't
            // hang on how the rim is treated.
            for (unsigned int l = 0; l < 3; ++l) {
                const int got = *out.inq_data_ptr(r, c, l);
                if (d < 18.5) {
                    // At r = 20, c = 20, l = 0 the exemplar holds 100 + 200 % 64 = 108, so 81 is
                    // wanted. Over the whole range 100 .. 163 the results run from 73 to 136, so
                    // neither end of the byte range is reached.
                    const int want = std::max(0, 100 + *exemplar.inq_data_ptr(r, c, l) - 127);
                    ASSERT_EQ(got, want) << r << ", " << c;
                    in_disc += l == 0;
                } else if (d > 21.5) {
                    ASSERT_EQ(got, 100) << r << ", " << c;
                }
            }
        }
    // A disc of radius 18.5 covers about 1075 pixels, each counted once through layer 0; the bound
    // shows that the inner comparison really ran over the disc.
    EXPECT_GT(in_disc, 1000);
}

TEST_F(BellyButtonReplacerTest, SmallerAndBiggerMoveTheMiddleAndKeepTheRim)
{
    const BellyButtonReplacer replacer;
    const VImage region = belly_button(48, 9.0);
    const VImage smaller = replacer.make_smaller(region);
    const VImage bigger = replacer.make_bigger(region);
    ASSERT_EQ(smaller.inq_no_rows(), 48u);
    ASSERT_EQ(bigger.inq_no_cols(), 48u);
    const int before = dark_pixels(region);
    // The disc of radius 9 covers about 254 pixels. The two bounds ask for an area like that of a
    // radius below about 8.05 after shrinking and above about 9.86 after enlarging, well beyond
    // what rounding at the rim could cause.
    EXPECT_LT(dark_pixels(smaller), before * 0.8);
    EXPECT_GT(dark_pixels(bigger), before * 1.2);
    // The corners lie outside the moved radius.
    for (const VImage* im : {&smaller, &bigger})
        for (const unsigned int r : {0u, 1u, 46u, 47u})
            for (const unsigned int c : {0u, 1u, 46u, 47u})
                EXPECT_EQ(*im->inq_data_ptr(r, c, 0u), 200);
    // A region too small or not in colour comes back as it was.
    const VImage one(1, 1, 3);
    EXPECT_TRUE(same(replacer.make_smaller(one), one));
}

}  // namespace
