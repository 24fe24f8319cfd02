// The face result's two persistent forms: golden bytes made with Python's
// struct, round trips (floats in the stream, doubles in the vision file),
// the fields the stream does not carry, and damaged input.
#include "HLXFaceLib/Detection/VFaceResult.h"

#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <cstring>
#include <string>

using namespace HLXFaceLib;
using namespace HLXVisionLib;

namespace {

// A result whose every field differs from the others and from 0, with reals
// that a float cannot hold exactly.
VFaceResult sample_result()
{
    VFaceResult r;
    r.rect = VRect(VPoint2D(310.125, 122.3), 81.7, 95.2, -0.31);
    r.first_int = 7;
    r.yaw_model = -2;
    r.spare_ints[0] = 11;
    r.spare_ints[1] = -12;
    r.spare_ints[2] = 13;
    r.spare_ints[3] = 2147483647;
    r.detector_roll = 0.2617993877991494;
    r.spare_real = -1.1;
    r.detector_yaw = 0.7853981633974483;
    r.face_width = 83.33;
    r.mean_roll = 0.1;
    r.mean_yaw = -0.3;
    r.detector_pitch = 0.05;
    r.mean_pitch = 0.06;
    r.faciness = 0.9;
    return r;
}

QByteArray stream_bytes(const VFaceResult& r)
{
    ZData data;
    ZWMemory out(&data);
    r.write_to_stream(out);
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

bool read_stream(const QByteArray& bytes, VFaceResult* target, bool* stream_good = nullptr)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory in(data);
    const bool ok = target->read_from_stream(in);
    if (stream_good)
        *stream_good = in.is_good();
    return ok;
}

QByteArray file_bytes_of(const VFaceResult& r, const std::string& path)
{
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        EXPECT_TRUE(r.write(&f));
    }
    return visiontest::file_bytes(path);
}

bool read_file(const QByteArray& bytes, const std::string& path, VFaceResult* target)
{
    EXPECT_TRUE(visiontest::put_file_bytes(path, bytes));
    VFile f(VString(path.c_str()), VFile::READ);
    return target->read(&f);
}

double to_float(double v)
{
    return static_cast<double>(static_cast<float>(v));
}

// sample_result() packed from the record layout: the stream form
// (big-endian, floats) and the vision-file form (little-endian, doubles,
// the first integer twice); one hex line each.
const char* const golden_script = R"(
import struct
cx, cy, w, h, a = 310.125, 122.3, 81.7, 95.2, -0.31
ints = [7, -2, 11, -12, 13, 2147483647]
reals = [0.2617993877991494, -1.1, 0.7853981633974483, 83.33, 0.1, -0.3]
s = struct.pack('>fffff?', w, h, a, cx, cy, True) + struct.pack('>6i', *ints) + struct.pack('>6f', *reals)
f = struct.pack('<5d', cx, cy, w, h, a) + struct.pack('<7i', ints[0], *ints) + struct.pack('<6d', *reals)
print(s.hex())
print(f.hex())
)";

}  // namespace

TEST(VFaceResult, DefaultIsEmptyAndZero)
{
    const VFaceResult r;
    EXPECT_TRUE(r.inq_is_empty());
    for (int i = 0; i < VFaceResult::no_int_slots; ++i)
        EXPECT_EQ(r.inq_int_slot(i), 0);
    for (int i = 0; i < VFaceResult::no_real_slots; ++i)
        EXPECT_EQ(r.inq_real_slot(i), 0.0);
    EXPECT_EQ(r.faciness, 0.0);
    EXPECT_FALSE(sample_result().inq_is_empty());
    VFaceResult thin;
    thin.rect = VRect(VPoint2D(5, 5), 0.0, 30.0, 0.0);
    EXPECT_TRUE(thin.inq_is_empty());
}

TEST(VFaceResult, SlotsFollowTheStoredOrder)
{
    const VFaceResult r = sample_result();
    const int ints[] = {7, -2, 11, -12, 13, 2147483647};
    for (int i = 0; i < VFaceResult::no_int_slots; ++i)
        EXPECT_EQ(r.inq_int_slot(i), ints[i]) << i;
    EXPECT_EQ(r.inq_real_slot(0), r.detector_roll);
    EXPECT_EQ(r.inq_real_slot(2), r.detector_yaw);
    EXPECT_EQ(r.inq_real_slot(5), r.mean_yaw);
    // Out of range: a warning, 0, and nothing written.
    VFaceResult c = r;
    visiontest::Messages messages;
    EXPECT_EQ(c.inq_int_slot(6), 0);
    EXPECT_EQ(c.inq_real_slot(-1), 0.0);
    c.set_int_slot(-1, 5);
    c.set_real_slot(6, 5.0);
    EXPECT_EQ(messages.count(), 4u);
    EXPECT_EQ(c, r);
}

TEST(VFaceResult, GoldenBytesFromPythonStruct)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    const visiontest::ProcessResult p = visiontest::run_process(python, {"-c", golden_script});
    ASSERT_EQ(p.code, 0) << p.err;
    const QList<QByteArray> lines = QByteArray::fromStdString(p.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const VFaceResult r = sample_result();
    EXPECT_EQ(stream_bytes(r).toHex(), lines[0].trimmed());
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(file_bytes_of(r, dir.file("face.bin")).toHex(), lines[1].trimmed());
    // The packed bytes read back.
    VFaceResult a, b;
    ASSERT_TRUE(read_stream(QByteArray::fromHex(lines[0].trimmed()), &a));
    ASSERT_TRUE(read_file(QByteArray::fromHex(lines[1].trimmed()), dir.file("back.bin"), &b));
    EXPECT_EQ(a.inq_int_slot(5), 2147483647);
    EXPECT_EQ(a.mean_yaw, to_float(-0.3));
    b.detector_pitch = r.detector_pitch;
    b.mean_pitch = r.mean_pitch;
    b.faciness = r.faciness;
    EXPECT_EQ(b, r);
}

TEST(VFaceResult, StreamKeepsFloatPrecisionAndTheReceiversUnstoredFields)
{
    const VFaceResult r = sample_result();
    const QByteArray bytes = stream_bytes(r);
    EXPECT_EQ(bytes.size(), 21 + 24 + 24);
    VFaceResult back;
    back.detector_pitch = -0.75;
    back.mean_pitch = 0.125;
    back.faciness = 0.5;
    ASSERT_TRUE(read_stream(bytes, &back));
    EXPECT_EQ(back.rect.width, to_float(r.rect.width));
    EXPECT_EQ(back.rect.height, to_float(r.rect.height));
    EXPECT_EQ(back.rect.angle, to_float(r.rect.angle));
    EXPECT_EQ(back.rect.center.x, to_float(r.rect.center.x));
    EXPECT_EQ(back.rect.center.y, to_float(r.rect.center.y));
    EXPECT_TRUE(back.rect.center.set_flag);
    for (int i = 0; i < VFaceResult::no_int_slots; ++i)
        EXPECT_EQ(back.inq_int_slot(i), r.inq_int_slot(i)) << i;
    for (int i = 0; i < VFaceResult::no_real_slots; ++i) {
        EXPECT_EQ(back.inq_real_slot(i), to_float(r.inq_real_slot(i))) << i;
        // Narrowed: not the double written (every sample real needs more
        // than 24 bits).
        EXPECT_NE(back.inq_real_slot(i), r.inq_real_slot(i)) << i;
    }
    EXPECT_EQ(back.detector_pitch, -0.75);
    EXPECT_EQ(back.mean_pitch, 0.125);
    EXPECT_EQ(back.faciness, 0.5);
    // A second trip changes nothing more.
    EXPECT_EQ(stream_bytes(back), bytes);
}

TEST(VFaceResult, VisionFileHasSevenIntegerSlotsTheFirstTwoEqual)
{
    const VFaceResult r = sample_result();
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const QByteArray bytes = file_bytes_of(r, dir.file("face.bin"));
    ASSERT_EQ(bytes.size(), 5 * 8 + 7 * 4 + 6 * 8);
    int stored_ints[7];
    std::memcpy(stored_ints, bytes.constData() + 40, sizeof stored_ints);
    EXPECT_EQ(stored_ints[0], 7);
    EXPECT_EQ(stored_ints[1], 7);
    EXPECT_EQ(stored_ints[2], -2);
    EXPECT_EQ(stored_ints[6], 2147483647);
    // Doubles: exact, pitch and faciness aside.
    VFaceResult back;
    back.faciness = 0.25;
    ASSERT_TRUE(read_file(bytes, dir.file("back.bin"), &back));
    EXPECT_EQ(back.faciness, 0.25);
    back.detector_pitch = r.detector_pitch;
    back.mean_pitch = r.mean_pitch;
    back.faciness = r.faciness;
    EXPECT_EQ(back, r);
    // Both slots go to one field: the second read is the one kept.
    QByteArray differing = bytes;
    differing.replace(44, 4, visiontest::bytes({99, 0, 0, 0}));
    VFaceResult d;
    ASSERT_TRUE(read_file(differing, dir.file("differing.bin"), &d));
    EXPECT_EQ(d.first_int, 99);
    EXPECT_EQ(d.yaw_model, -2);
}

TEST(VFaceResult, TruncatedStreamFailsAndChangesNothing)
{
    const QByteArray bytes = stream_bytes(sample_result());
    VFaceResult before;
    before.rect = VRect(VPoint2D(1, 2), 3, 4, 0.5);
    before.yaw_model = 1;
    before.mean_yaw = 0.25;
    for (int n = 0; n < bytes.size(); ++n) {
        VFaceResult t = before;
        bool good = true;
        EXPECT_FALSE(read_stream(bytes.left(n), &t, &good)) << n;
        EXPECT_FALSE(good) << n;
        EXPECT_EQ(t, before) << n;
    }
}

TEST(VFaceResult, TruncatedFileFailsAtTheFirstMissingItem)
{
    const VFaceResult r = sample_result();
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const QByteArray bytes = file_bytes_of(r, dir.file("face.bin"));
    for (int n = 0; n < bytes.size(); ++n) {
        VFaceResult t;
        EXPECT_FALSE(read_file(bytes.left(n), dir.file("cut.bin"), &t)) << n;
    }
    // Cut inside the reals: the integers read before the cut stay read.
    VFaceResult t;
    ASSERT_FALSE(read_file(bytes.left(40 + 28 + 8), dir.file("cut.bin"), &t));
    EXPECT_EQ(t.yaw_model, -2);
    EXPECT_EQ(t.spare_ints[3], 2147483647);
    EXPECT_EQ(t.detector_roll, r.detector_roll);
    EXPECT_EQ(t.spare_real, 0.0);
    // A file that is not open is refused.
    VFile closed;
    VFaceResult c;
    visiontest::Messages messages;
    EXPECT_FALSE(c.read(&closed));
    EXPECT_FALSE(r.write(&closed));
    EXPECT_FALSE(c.read(nullptr));
    EXPECT_GE(messages.count(), 1u);
}
