/*
 * Checks what the array classes put into binary files, big-endian streams and delimited text, and
 * what a refused or failed read leaves in the array. Writers run through written(), which returns
 * the raw bytes, and those bytes or hand-built ones go through read_back() into a reader, so
 * layouts are compared byte for byte and damaged headers reach the same code. Failures fall into
 * two groups that the cases keep apart: a wrong dimension count leaves the array as it was, while
 * sizes or data that cannot be read leave it empty. The numpy case checks the layout against an
 * independent reader and writer.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstring>

using namespace HLXVisionLib;
using arraytest::FloatArray;
using arraytest::IntArray;
using arraytest::make;
using arraytest::shape;
using arraytest::values;

namespace {

// Helpers work on two fixed names, w.bin for writing and r.bin for reading, so each call replaces
// the file of the previous one. The bytes are returned by value, which lets a test keep several
// results side by side.
class ArrayFiles : public testing::Test
{
protected:
    std::string path(const char* name) const { return dir.file(name); }
    VString vpath(const char* name) const { return VString(path(name).c_str()); }

    // Writes one array through VFile and returns the file's bytes.
    template <typename F>
    QByteArray written(F&& write)
    {
        {
            // The inner block ends the VFile's life before file_bytes opens the same path, so the
            // bytes are taken after the writer has let go of the file.
            VFile f(vpath("w.bin"), VFile::WRITE);
            EXPECT_TRUE(write(&f));
        }
        return visiontest::file_bytes(path("w.bin"));
    }

    // Reads the bytes through VFile with the given reader.
    template <typename F>
    bool read_back(const QByteArray& bytes, F&& read)
    {
        EXPECT_TRUE(visiontest::put_file_bytes(path("r.bin"), bytes));
        // The reader's own result is passed on unchecked, because callers expect success in some
        // cases and refusal in others.
        VFile f(vpath("r.bin"), VFile::READ);
        return read(&f);
    }

    // Packs each value as four little-endian bytes whatever the host's order: 5 becomes 05 00 00
    // 00 and -1 becomes ff ff ff ff. Six values make the 24-byte header of the double array.
    static QByteArray ints(std::initializer_list<int> v)
    {
        QByteArray out;
        for (int x : v) {
            char b[4];
            qToLittleEndian<qint32>(x, b);
            out.append(b, 4);
        }
        return out;
    }

    kytest::ScratchDir dir;
};

}  // namespace

TEST_F(ArrayFiles, LayoutOfTheArrayFile)
{
    // The header is the dimension count 5 followed by five sizes, columns first. An empty array is
    // 0 columns with the other sizes at 1, and no data follows.
    const QByteArray empty = written([](VFile* f) { return VArray().write(f); });
    EXPECT_EQ(empty, ints({5, 0, 1, 1, 1, 1}));
    // Starts out filled, so the read has to clear it for the checks below to pass.
    VArray back = make(2, 2, {1, 2, 3, 4});
    EXPECT_TRUE(read_back(empty, [&](VFile* f) { return back.read(f); }));
    EXPECT_TRUE(back.inq_is_empty());
    EXPECT_EQ(shape(back), (std::vector<unsigned int>{0, 1, 1, 1, 1}));

    const QByteArray one = written([](VFile* f) { return make(1, 1, {2.5}).write(f); });
    // 24 header bytes and one 8-byte double make 32; the value therefore sits at offset 24.
    ASSERT_EQ(one.size(), 32);
    double v = 0;
    std::memcpy(&v, one.constData() + 24, 8);
    EXPECT_EQ(v, 2.5);
    // Same header with one 4-byte float: 24 + 4 = 28. As 2.5 is exact in single precision, it
    // comes back unchanged.
    const QByteArray single = written([](VFile* f) { return make(1, 1, {2.5}).write_as_float(f); });
    EXPECT_EQ(single.size(), 28);
    EXPECT_TRUE(read_back(single, [&](VFile* f) { return back.read_as_float(f); }));
    EXPECT_EQ(values(back), (std::vector<double>{2.5}));
    // 0.1 has no exact float, so what returns is the rounded float widened to double, not the 0.1
    // that was written.
    const QByteArray tenth = written([](VFile* f) { return make(1, 1, {0.1}).write_as_float(f); });
    EXPECT_TRUE(read_back(tenth, [&](VFile* f) { return back.read_as_float(f); }));
    EXPECT_EQ(back.inq_data_ptr()[0], static_cast<double>(0.1f));
    EXPECT_NEAR(back.inq_data_ptr()[0], 0.100000001490116, 1e-15);

    const QByteArray six = written([](VFile* f) { return make(2, 3, {1, 2, 3, 4, 5, 6}).write(f); });
    // 24 + 6 * 8 = 72. The header reads 5, 3, 2 because columns are stored before rows, while make
    // takes rows first.
    EXPECT_EQ(six.size(), 72);
    EXPECT_EQ(six.left(24), ints({5, 3, 2, 1, 1, 1}));
    EXPECT_TRUE(read_back(six, [&](VFile* f) { return back.read(f); }));
    EXPECT_EQ(values(back), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(back.inq_no_rows(), 2u);

    const QByteArray i = written([](VFile* f) { return IntArray(2, 3, 1, {1, 2, 3, 4, 5, 6}).write(f); });
    // Six 4-byte ints take 24 bytes, which leaves 16 for the header, against 24 in the double
    // array's file. The int array stores fewer dimensions, and that is why the two classes refuse
    // each other's files.
    EXPECT_EQ(i.size(), 40);

    // The single-precision file is the float array's file.
    const QByteArray as_float = written([](VFile* f) { return make(2, 2, {1, 2, 3, 4}).write_as_float(f); });
    const QByteArray of_float = written([](VFile* f) { return FloatArray(2, 2, 1, {1, 2, 3, 4}).write(f); });
    EXPECT_EQ(as_float, of_float);
}

TEST_F(ArrayFiles, CrossClassReads)
{
    visiontest::Messages m;
    const QByteArray ifile = written([](VFile* f) { return IntArray(1, 2, 1, {1, 2}).write(f); });
    VArray d = make(1, 1, {7});
    // The dimension count is checked before the array is touched, so a refusal here keeps the old
    // value 7.
    EXPECT_FALSE(read_back(ifile, [&](VFile* f) { return d.read(f); }));
    EXPECT_EQ(values(d), (std::vector<double>{7}));
    EXPECT_TRUE(m.has("VArray::Read - maximum number of dimensions does not agree\n"));
    const QByteArray dfile = written([](VFile* f) { return make(1, 2, {1, 2}).write(f); });
    IntArray i(1, 1, 1, {9});
    EXPECT_FALSE(read_back(dfile, [&](VFile* f) { return i.read(f); }));
    EXPECT_EQ(i.values(), (std::vector<int>{9}));
    EXPECT_FALSE(read_back(ifile, [&](VFile* f) { return d.read_as_float(f); }));
    EXPECT_EQ(values(d), (std::vector<double>{7}));

    // Float file into the double array: the 8-byte elements are not there.
    const QByteArray ffile = written([](VFile* f) { return FloatArray(1, 2, 1, {1, 2}).write(f); });
    // The header is acceptable and asks for two doubles, 16 bytes, but just 8 follow. This failure
    // comes after the count check, so the array ends up empty instead of keeping 7.
    EXPECT_FALSE(read_back(ffile, [&](VFile* f) { return d.read(f); }));
    EXPECT_TRUE(d.inq_is_empty());
    // Double file into the float array: the first half of the data read.
    FloatArray f;
    // Two floats need 8 of the 16 data bytes, and what is left over is no error. The values are
    // halves of the double 1.0 (0 and 1.875), so the shape is what gets checked.
    EXPECT_TRUE(read_back(dfile, [&](VFile* file) { return f.read(file); }));
    EXPECT_EQ(f.inq_no_cols(), 2u);
    // The single-precision double file and the float file read either way.
    EXPECT_TRUE(read_back(ffile, [&](VFile* file) { return d.read_as_float(file); }));
    EXPECT_EQ(values(d), (std::vector<double>{1, 2}));
}

// Both readers must return false and leave an empty array for headers whose sizes are impossible
// or promise more than the file holds.
TEST_F(ArrayFiles, CraftedDimensionsAreRefusedBeforeAllocating)
{
    // The sizes are picked to slip past simple checks: -2 * -2 is a plausible 4, 65536 * 65536 is
    // 2^32 and wraps to 0 in 32 bits, and five factors of 2147483647 overflow 64 bits as well. In
    // the last case six elements need 48 bytes as doubles or 24 as floats, so 20 is too short for
    // both readers.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"negative", ints({5, -1, 2, 1, 1, 1})},
        {"negative pair", ints({5, -2, -2, 1, 1, 1})},
        {"beyond the int range", ints({5, 65536, 65536, 1, 1, 1})},
        {"five large factors", ints({5, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647})},
        {"more than the file holds", ints({5, 1000, 1000, 1, 1, 1}) + QByteArray(16, '\0')},
        {"short header", ints({5, 3, 2})},
        {"short data", ints({5, 3, 2, 1, 1, 1}) + QByteArray(20, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VArray a = make(1, 2, {1, 2});
        EXPECT_FALSE(read_back(c.bytes, [&](VFile* f) { return a.read(f); }));
        EXPECT_TRUE(a.inq_is_empty());
        // A second filled array is needed, since the first is already empty and would show nothing
        // about the float reader.
        VArray b = make(1, 2, {1, 2});
        EXPECT_FALSE(read_back(c.bytes, [&](VFile* f) { return b.read_as_float(f); }));
        EXPECT_TRUE(b.inq_is_empty());
    }
    VArray a = make(1, 2, {1, 2});
    // Ends in the middle of the count itself. The explicit length 2 keeps the zero byte, which
    // would otherwise end the literal.
    EXPECT_FALSE(read_back(QByteArray("\x05\x00", 2), [&](VFile* f) { return a.read(f); }));
}

TEST_F(ArrayFiles, SaveAndLoad)
{
    visiontest::Messages m;
    const VArray a = make(2, 2, {1, 2, 3, 4});
    // Overwrite is false, yet this succeeds because a.bin does not exist at this point; the same
    // flag makes the next call fail.
    EXPECT_TRUE(a.save(vpath("a.bin"), false));
    EXPECT_FALSE(make(1, 1, {9}).save_binary(vpath("a.bin"), false));
    EXPECT_TRUE(m.has("VArrayBase::save_binary - file exists and overwrite is false\n"));
    VArray b;
    // Loading the 2 x 2 array back also proves that the refused save left the file alone.
    EXPECT_TRUE(b.load(vpath("a.bin")));
    EXPECT_EQ(b, a);
    EXPECT_TRUE(make(1, 1, {9}).save_binary(vpath("a.bin"), true));
    EXPECT_TRUE(b.load_binary(vpath("a.bin")));
    EXPECT_EQ(values(b), (std::vector<double>{9}));

    VArray c = make(1, 1, {3});
    // A file that does not exist raises an exception instead of returning false, and the old value
    // 3 is gone afterwards.
    EXPECT_THROW(c.load_binary(vpath("missing.bin")), VException);
    EXPECT_TRUE(c.inq_is_empty());
    // Permission to overwrite does not help when the directory itself does not exist.
    EXPECT_THROW(a.save_binary(VString((path("no/such/dir") + "/x.bin").c_str()), true), VException);
}

TEST_F(ArrayFiles, StreamForm)
{
    const std::string bytes =
        arraytest::stream_bytes([](ZWStream& w) { make(2, 2, {1, -2.5, 0.1, 4}).write_to_stream(w); });
    // The stream carries the 24-byte header and then floats, 24 + 4 * 4 = 40 bytes, in big-endian
    // order.
    ASSERT_EQ(bytes.size(), 40u);
    // Lengths are given explicitly because a std::string built from a bare literal would stop at
    // its first zero byte. The bytes at offset 24 are 1.0 as a big-endian float.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\x05\0\0\0\x02", 8));
    EXPECT_EQ(bytes.substr(24, 4), std::string("\x3f\x80\x00\x00", 4));
    arraytest::ByteStream s(bytes);
    VArray back;
    back.read_from_stream(*s);
    EXPECT_EQ(values(back), (std::vector<double>{1, -2.5, static_cast<double>(0.1f), 4}));
    EXPECT_EQ(back.inq_no_rows(), 2u);

    // A stream cut anywhere leaves the array empty.
    for (size_t cut : {2u, 4u, 10u, 24u, 30u, 39u}) {
        // The cuts fall inside the count (2), right after it (4), inside the sizes (10), before
        // the first value (24), inside the second value (30) and one byte short of the end (39).
        arraytest::ByteStream t(bytes.substr(0, cut));
        VArray a = make(1, 1, {5});
        a.read_from_stream(*t);
        EXPECT_TRUE(a.inq_is_empty()) << cut;
    }
    // Dimensions the stream cannot hold.
    const std::string huge = std::string("\0\0\0\x05\x7f\xff\xff\xff\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\0\0\x01", 24);
    // 2147483647 columns by 2 rows of floats would need about 17 GB, and 8 bytes follow the
    // header.
    arraytest::ByteStream h(huge + std::string(8, '\0'));
    VArray a = make(1, 1, {5});
    a.read_from_stream(*h);
    EXPECT_TRUE(a.inq_is_empty());
    EXPECT_FALSE((*h).is_good());  // the record around it must not read on
    // Two sizes of -1 multiply to 1, so a check of the product alone would accept them.
    const std::string negative = std::string("\0\0\0\x05\xff\xff\xff\xff\xff\xff\xff\xff\0\0\0\x01\0\0\0\x01\0\0\0\x01", 24);
    arraytest::ByteStream n(negative);
    VArray b = make(1, 1, {5});
    b.read_from_stream(*n);
    EXPECT_TRUE(b.inq_is_empty());
    EXPECT_FALSE((*n).is_good());

    visiontest::Messages m;
    // With a count of 3 the array keeps its 5, as with files, but the stream still stops being
    // good, because its position no longer matches a record boundary.
    arraytest::ByteStream three(std::string("\0\0\0\x03", 4) + std::string(12, '\0'));
    VArray c = make(1, 1, {5});
    c.read_from_stream(*three);
    EXPECT_EQ(values(c), (std::vector<double>{5}));
    EXPECT_TRUE(m.has("VArray::Read - maximum number of dimensions does not agree\n"));
    EXPECT_FALSE((*three).is_good());
}

TEST_F(ArrayFiles, DelimitedText)
{
    ASSERT_TRUE(visiontest::put_file_bytes(path("c.txt"), "1,2,3\n4,5\n\n6\n"));
    // The blank line adds no row, and the longest line sets the width. Shorter lines are filled
    // with 0 on the right: 4,5 becomes 4, 5, 0.
    const VArray a = VArray::dlm_read(vpath("c.txt"), VString(","), false);
    EXPECT_EQ(a.inq_no_rows(), 3u);
    EXPECT_EQ(a.inq_no_cols(), 3u);
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 3, 4, 5, 0, 6, 0, 0}));
    ASSERT_TRUE(visiontest::put_file_bytes(path("s.txt"), "1 2\r\n3   abc\r\n"));
    // With the last argument true the run of three spaces counts as one separator, so the second
    // line has two values; text that is not a number reads as 0.
    EXPECT_EQ(values(VArray::dlm_read(vpath("s.txt"), VString(" "), true)), (std::vector<double>{1, 2, 3, 0}));
    ASSERT_TRUE(visiontest::put_file_bytes(path("n.txt"), "\n\n\n"));
    const VArray n = VArray::dlm_read(vpath("n.txt"), VString(","), false);
    EXPECT_EQ(n.inq_no_rows(), 0u);
    EXPECT_EQ(n.inq_no_cols(), 0u);
    ASSERT_TRUE(visiontest::put_file_bytes(path("e.txt"), ""));
    visiontest::Messages m;
    EXPECT_TRUE(VArray::dlm_read(vpath("e.txt"), VString(","), false).inq_is_empty());
    // Must come before the next read, which does report: an existing empty file is silent, an
    // absent one gives a message but no exception.
    EXPECT_EQ(m.count(), 0u);
    EXPECT_TRUE(VArray::dlm_read(vpath("none.txt"), VString(","), false).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::dlmread -- the file does not exist\n"));

    // One wide line and many short ones pad to a grid far beyond the text:
    // 60000 x 60000 would wrap the element count.
    QByteArray ragged;
    // About 240 kB of text would pad out to some 3.6 billion doubles, roughly 29 GB, so the grid
    // and not the file size has to be checked.
    for (int i = 0; i < 60000; ++i)
        ragged.append("1,");
    ragged.append("\n");
    for (int i = 0; i < 60000; ++i)
        ragged.append("1\n");
    ASSERT_TRUE(visiontest::put_file_bytes(path("r.txt"), ragged));
    EXPECT_TRUE(VArray::dlm_read(vpath("r.txt"), VString(","), false).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::dlmread -- the file holds more values than an array can\n"));
    // A ragged file of modest size still reads.
    QByteArray modest("1,2,3,4,5,6,7,8\n");
    for (int i = 0; i < 1000; ++i)
        modest.append("9\n");
    ASSERT_TRUE(visiontest::put_file_bytes(path("m.txt"), modest));
    const VArray ok = VArray::dlm_read(vpath("m.txt"), VString(","), false);
    // 1008 values in the text become 1001 x 8 = 8008 elements, so padding on its own is no reason
    // to refuse.
    EXPECT_EQ(ok.inq_no_rows(), 1001u);
    EXPECT_EQ(ok.inq_no_cols(), 8u);
    EXPECT_EQ(*ok.inq_data_ptr(1000, 0), 9.0);
}

TEST_F(ArrayFiles, NumpyReadsOursAndWritesFilesWeRead)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    VArray a;
    // Rows, columns and layers all differ, so a swapped axis changes the result of the reshape in
    // the script.
    a.create(3, 4, 2);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = i * 0.37 - 2;
    {
        VFile f(vpath("d.bin"), VFile::WRITE);
        ASSERT_TRUE(a.write(&f));
    }
    {
        VFile f(vpath("f.bin"), VFile::WRITE);
        ASSERT_TRUE(a.write_as_float(&f));
    }
    const std::string stream = arraytest::stream_bytes([&](ZWStream& w) { a.write_to_stream(w); });
    ASSERT_TRUE(visiontest::put_file_bytes(path("s.bin"), QByteArray(stream.data(), static_cast<int>(stream.size()))));

    // numpy: the header as '<i4', the data as '<f8' / '<f4' in storage
    // order (layer, row, column); the stream through struct, big-endian.
    const char* script = R"PY(
import sys, struct, numpy as np
d, f, s, out = sys.argv[1:5]
hd = np.fromfile(d, dtype='<i4', count=6)
assert list(hd) == [5, 4, 3, 2, 1, 1], hd
vd = np.fromfile(d, dtype='<f8', offset=24).reshape(2, 3, 4)
expect = (np.arange(24) * 0.37 - 2).reshape(2, 3, 4)
assert np.array_equal(vd, expect)
vf = np.fromfile(f, dtype='<f4', offset=24)
assert np.array_equal(vf, expect.astype(np.float32).ravel())
raw = open(s, 'rb').read()
n, *dims = struct.unpack('>I5i', raw[:24])
assert n == 5 and dims == [4, 3, 2, 1, 1], (n, dims)
vs = np.array(struct.unpack('>24f', raw[24:]), dtype=np.float32)
assert np.array_equal(vs, expect.astype(np.float32).ravel())
m = np.array([[1.5, -2.0, 3.25], [1e-300, 7.0, np.pi]])
with open(out, 'wb') as o:
    np.array([5, 3, 2, 1, 1, 1], dtype='<i4').tofile(o)
    m.astype('<f8').tofile(o)
print('ok')
)PY";
    // With -c Python puts "-c" in sys.argv[0], so the four paths start at sys.argv[1], in the
    // order the script unpacks them.
    const visiontest::ProcessResult r = visiontest::run_process(
        python, {"-c", script, QString::fromStdString(path("d.bin")), QString::fromStdString(path("f.bin")),
                 QString::fromStdString(path("s.bin")), QString::fromStdString(path("np.bin"))});
    // Stops here on a failure, as np.bin is written by the script's last steps and could be
    // absent; the message shows Python's error text.
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    VArray b;
    ASSERT_TRUE(b.load(vpath("np.bin")));
    EXPECT_EQ(b.inq_no_rows(), 2u);
    EXPECT_EQ(b.inq_no_cols(), 3u);
    // 1e-300 would turn into 0 in single precision, so exact equality shows that load reads
    // doubles.
    EXPECT_EQ(values(b), (std::vector<double>{1.5, -2.0, 3.25, 1e-300, 7.0, M_PI}));
}
