// Best-effort compression of large buffers deflates blocks on every core:
// the stream must be one zlib stream that zlib and Python's zlib inflate,
// the same bytes at any thread count, within the safe buffer size; smaller
// inputs and the other efforts keep compress2's bytes.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <omp.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

constexpr int MiB = 1 << 20;
constexpr int block = 128 << 10;

using Bytes = std::vector<unsigned char>;

// Text-like bytes: words drawn from a small vocabulary, so matches reach
// back across block edges.
Bytes words(int n, unsigned seed)
{
    static const char* vocabulary[] = {"skin ", "curve ", "bone ", "person ", "warp ", "mesh ", "0x1701 ",
                                       "pixel ", "layer\n", "shoulder ", "hip ", "knee "};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(static_cast<size_t>(n));
    while (static_cast<int>(out.size()) < n) {
        const char* w = vocabulary[rng() % 12];
        for (const char* c = w; *c && static_cast<int>(out.size()) < n; ++c)
            out.push_back(static_cast<unsigned char>(*c));
    }
    return out;
}

Bytes noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out(static_cast<size_t>(n));
    for (unsigned char& b : out)
        b = static_cast<unsigned char>(rng() >> 24);
    return out;
}

// 16 KiB of noise repeated: compressible only through matches, most of them
// reaching into the block before.
Bytes repeated_noise(int n, unsigned seed)
{
    const Bytes period = noise(16 << 10, seed);
    Bytes out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = period[static_cast<size_t>(i) % period.size()];
    return out;
}

// ZLibCompress at effort t into the safe buffer size; empty on failure.
Bytes pack(const Bytes& in, ZLibCompress::compress_t t)
{
    Bytes out(static_cast<size_t>(ZLibCompress::inq_safe_compressed_buffer_size(static_cast<int>(in.size()))));
    const int n = ZLibCompress::compress(in.data(), static_cast<int>(in.size()), out.data(),
                                         static_cast<int>(out.size()), t);
    if (n < 0)
        return Bytes();
    out.resize(static_cast<size_t>(n));
    return out;
}

Bytes pack_with_threads(const Bytes& in, int threads)
{
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    Bytes out = pack(in, ZLibCompress::zlc_best);
    omp_set_num_threads(before);
    return out;
}

Bytes compress2_of(const Bytes& in, int level)
{
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), level) != Z_OK)
        return Bytes();
    out.resize(size);
    return out;
}

// zlib's own inflate of a whole stream, checking the Adler-32 and that the
// stream ends exactly at the last byte.
bool inflates_to(const Bytes& packed, const Bytes& expected)
{
    Bytes out(expected.size() + 1);
    uLongf produced = static_cast<uLongf>(out.size());
    uLong consumed = static_cast<uLong>(packed.size());
    if (uncompress2(out.data(), &produced, packed.data(), &consumed) != Z_OK)
        return false;
    out.resize(produced);
    return consumed == packed.size() && out == expected;
}

bool write_file(const QString& path, const Bytes& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

struct SizeCase
{
    const char* name;
    int size;
    Bytes (*make)(int, unsigned);
};

const SizeCase block_edge_cases[] = {
    {"one MiB and one byte", MiB + 1, words},
    {"a multiple of the block", 12 * block, words},
    {"a block and one byte past a multiple", 9 * block + 1, repeated_noise},
    {"three MiB of noise", 3 * MiB + 17, noise},
    {"repeated noise", 2 * MiB + 5, repeated_noise},
};

}  // namespace

TEST(ZLibCompressParallel, SameBytesAtAnyThreadCountAndZlibInflatesThem)
{
    const int many = std::max(3, omp_get_num_procs());
    for (const SizeCase& c : block_edge_cases) {
        SCOPED_TRACE(c.name);
        const Bytes in = c.make(c.size, 11);
        const Bytes one = pack_with_threads(in, 1);
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(pack_with_threads(in, 2), one);
        EXPECT_EQ(pack_with_threads(in, many), one);
        EXPECT_TRUE(inflates_to(one, in));

        // Level-9 header, no preset dictionary.
        EXPECT_EQ(one[0], 0x78);
        EXPECT_EQ(one[1], 0xDA);
        // The library's own exact-size read agrees.
        ZData packed(one.data(), static_cast<int>(one.size()));
        ZData exact(static_cast<int>(in.size()));
        ASSERT_TRUE(ZLibCompress::uncompress(packed, &exact));
        EXPECT_TRUE(std::equal(in.begin(), in.end(), exact.inq_data()));
    }
}

TEST(ZLibCompressParallel, BlocksArePrimedWithTheBytesBefore)
{
    // Without the window of the block before, every block would start with
    // 16 KiB of literals; primed, the stream stays as small as compress2's.
    const Bytes in = repeated_noise(4 * MiB, 5);
    const Bytes parallel = pack(in, ZLibCompress::zlc_best);
    const Bytes serial = compress2_of(in, 9);
    ASSERT_FALSE(parallel.empty());
    EXPECT_LT(parallel.size(), serial.size() + 32 * 40);
    EXPECT_LT(parallel.size(), in.size() / 40);

    // Text loses well under one per cent against one serial stream.
    const Bytes text = words(3 * MiB, 9);
    const Bytes text_parallel = pack(text, ZLibCompress::zlc_best);
    const Bytes text_serial = compress2_of(text, 9);
    EXPECT_LT(static_cast<double>(text_parallel.size()), 1.01 * static_cast<double>(text_serial.size()));
}

TEST(ZLibCompressParallel, IncompressibleInputFitsTheSafeSizeAndTooSmallBuffersFail)
{
    const Bytes in = noise(5 * MiB + 3, 21);
    const int safe = ZLibCompress::inq_safe_compressed_buffer_size(static_cast<int>(in.size()));
    Bytes out(static_cast<size_t>(safe));
    const int n = ZLibCompress::compress(in.data(), static_cast<int>(in.size()), out.data(), safe,
                                         ZLibCompress::zlc_best);
    ASSERT_GT(n, 0);
    EXPECT_LE(n, safe);
    out.resize(static_cast<size_t>(n));
    EXPECT_TRUE(inflates_to(out, in));

    // One byte short of the stream, and a buffer that ends inside the first
    // round of blocks: -1, nothing written past the end (the sanitizer
    // watches the heap buffers).
    for (int capacity : {n - 1, n / 3, 1}) {
        Bytes small(static_cast<size_t>(capacity));
        EXPECT_EQ(ZLibCompress::compress(in.data(), static_cast<int>(in.size()), small.data(), capacity,
                                         ZLibCompress::zlc_best),
                  -1)
            << capacity;
    }
}

TEST(ZLibCompressParallel, SmallInputsAndOtherEffortsKeepCompress2Bytes)
{
    // 1 MiB exactly is still one compress2 stream, as is everything below.
    for (int size : {0, 1000, MiB - 1, MiB}) {
        const Bytes in = words(size, 3);
        EXPECT_EQ(pack(in, ZLibCompress::zlc_best), compress2_of(in, 9)) << size;
    }
    const Bytes big = words(2 * MiB, 4);
    EXPECT_EQ(pack(big, ZLibCompress::zlc_good), compress2_of(big, 7));
    EXPECT_EQ(pack(big, ZLibCompress::zlc_fastest), compress2_of(big, 1));
    // Any effort above best is level 9 too, and takes the block path.
    EXPECT_EQ(pack(big, static_cast<ZLibCompress::compress_t>(9)), pack(big, ZLibCompress::zlc_best));
    EXPECT_NE(pack(big, ZLibCompress::zlc_best), compress2_of(big, 9));
}

TEST(ZLibCompressParallel, PythonZlibInflatesTheStream)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python for the reference check");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int k = 0;
    for (const SizeCase& c : block_edge_cases) {
        const Bytes in = c.make(c.size, 17);
        const QString raw = dir.filePath(QString("raw%1").arg(k));
        const QString packed = dir.filePath(QString("packed%1").arg(k));
        ++k;
        ASSERT_TRUE(write_file(raw, in));
        ASSERT_TRUE(write_file(packed, pack(in, ZLibCompress::zlc_best)));
        // zlib.decompress checks the Adler-32 and refuses trailing bytes of
        // an unfinished stream; a decompressobj shows nothing is left over.
        const visiontest::ProcessResult r = visiontest::run_process(
            python, {"-c",
                     "import sys, zlib\n"
                     "p = open(sys.argv[1], 'rb').read()\n"
                     "d = zlib.decompressobj()\n"
                     "out = d.decompress(p) + d.flush()\n"
                     "ok = d.eof and not d.unused_data and out == open(sys.argv[2], 'rb').read()\n"
                     "print('same' if ok else 'differs')\n",
                     packed, raw});
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "same\n") << c.name;
    }
}

// The piecewise inflater against zlib's compress2 (and our own block-wise
// level 9) of the same bytes: any split into pieces gives the input back;
// streams that are cut, broken, shorter or longer than the pieces asked
// for fail, and bytes after the stream's end are ignored as uncompress2
// ignores them.
TEST(ZLibCompressInflater, PiecesGiveTheInputBackAndBadStreamsFail)
{
    const Bytes in = words(3 * MiB + 11, 5);
    struct Packing {
        const char* name;
        Bytes packed;
    };
    const Packing packings[] = {{"compress2 level 6", compress2_of(in, 6)},
                                {"block-wise level 9", pack(in, ZLibCompress::zlc_best)}};
    auto inflate_in_pieces = [](const Bytes& packed, int total, int piece, Bytes* out, bool* finished) {
        out->assign(static_cast<size_t>(total), 0);
        ZLibCompress::Inflater inflater(packed.data(), static_cast<int>(packed.size()));
        for (int at = 0; at < total; at += piece)
            if (!inflater.fill(out->data() + at, std::min(piece, total - at)))
                return false;
        *finished = inflater.finish();
        return true;
    };
    for (const Packing& p : packings) {
        SCOPED_TRACE(p.name);
        ASSERT_FALSE(p.packed.empty());
        const int n = static_cast<int>(in.size());
        for (const int piece : {1 << 10, 128 << 10, 2 * MiB, n}) {
            Bytes out;
            bool finished = false;
            EXPECT_TRUE(inflate_in_pieces(p.packed, n, piece, &out, &finished)) << piece;
            EXPECT_TRUE(finished) << piece;
            EXPECT_TRUE(out == in) << piece;
        }
        Bytes out;
        bool finished = true;
        // Asking for fewer bytes than the stream holds: finish refuses it.
        EXPECT_TRUE(inflate_in_pieces(p.packed, n - 1, MiB, &out, &finished));
        EXPECT_FALSE(finished);
        // Asking for more: the fill that reaches past the end fails.
        EXPECT_FALSE(inflate_in_pieces(p.packed, n + 1, MiB, &out, &finished));
        // Cut in the middle, or only its check value broken.
        const Bytes cut(p.packed.begin(), p.packed.begin() + static_cast<long>(p.packed.size() / 2));
        EXPECT_FALSE(inflate_in_pieces(cut, n, MiB, &out, &finished));
        Bytes bad_check = p.packed;
        bad_check.back() ^= 1;
        // zlib may meet the check value in the last fill or in finish.
        finished = true;
        const bool filled = inflate_in_pieces(bad_check, n, MiB, &out, &finished);
        EXPECT_FALSE(filled && finished);
        // Bytes after the end do not count.
        Bytes trailing = p.packed;
        trailing.insert(trailing.end(), {1, 2, 3});
        finished = false;
        EXPECT_TRUE(inflate_in_pieces(trailing, n, MiB, &out, &finished));
        EXPECT_TRUE(finished);
        EXPECT_TRUE(out == in);
    }
    // No input or bytes that are no zlib stream.
    unsigned char buffer[16] = {};
    EXPECT_FALSE(ZLibCompress::Inflater(nullptr, 0).fill(buffer, 16));
    const Bytes junk = noise(64, 3);
    ZLibCompress::Inflater junk_inflater(junk.data(), static_cast<int>(junk.size()));
    EXPECT_FALSE(junk_inflater.fill(buffer, 16));
    EXPECT_FALSE(junk_inflater.finish());
}
