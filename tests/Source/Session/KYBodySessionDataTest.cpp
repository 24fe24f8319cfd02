// The usage packet: its objects for markup- and edit-stage packets (never
// the photograph), the anonymous system text and user identifier, the
// skin-map level, the Laplacian patch against scipy, and the frame around
// the compressed packet checked by Python's zlib and struct.
#include "Source/Session/KYBodySessionInfo.h"

#include "BodySculpting/Model/BodyModelProject.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Skeleton.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sessiontest::bytes_of;

// Seeds the vision generator so that the packet's draw for the skeleton
// patches comes out above 0.5 or not.
void seed_patch_draw(bool above)
{
    for (int seed = 1;; ++seed)
    {
        HLXVisionLib::VSRand(seed);
        if ((HLXVisionLib::VRandUniform() > 0.5) == above)
        {
            HLXVisionLib::VSRand(seed);
            return;
        }
    }
}

std::vector<unsigned char> packet_of(KYBodySessionInfo* info, KYBodySessionInfoWriteType type,
                                     bool skeleton_patches = false)
{
    info->set_write_type(type);
    seed_patch_draw(skeleton_patches);
    return bytes_of(info->write_packet());
}

unsigned int be32(const std::vector<unsigned char>& b, size_t at)
{
    return (unsigned(b[at]) << 24) | (unsigned(b[at + 1]) << 16) | (unsigned(b[at + 2]) << 8) | unsigned(b[at + 3]);
}

struct SessionDataPacket : ::testing::Test
{
    QTemporaryDir pictures;
    sessiontest::SessionFixture s;
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(s.make_document(sessiontest::write_picture(pictures, "two.png", 640, 420, false)));
    }
    KYBodySessionInfo* info() const { return s.main()->inq_session_info(); }
};

TEST_F(SessionDataPacket, MarkupAndEditStagePacketsHoldTheirObjectsInOrderAndNeverThePhotograph)
{
    info()->add_command("SliderWaist", "SliderVal", 0.4);
    const std::vector<int> markup = {0x1000, 0x1100, 0x1200, 0x1400};
    const std::vector<int> edit = {0x1000, 0x1100, 0x1200, 0x1400, 0x1201, 0x1300, 0x1501, 0x1700, 0x2000, 0x2200};
    for (auto type : {KYBodySessionInfoWriteRestrictedMarkup, KYBodySessionInfoWriteAllMarkup})
    {
        const auto p = packet_of(info(), type);
        ASSERT_GE(p.size(), 13u);
        EXPECT_EQ(std::string(p.begin(), p.begin() + 8), std::string("!#KYBS\n\0", 8));
        EXPECT_EQ(p[8], 0);
        EXPECT_EQ(p[9], 0);
        EXPECT_EQ(sessiontest::types_of(p), markup) << "write type " << type;
    }
    for (auto type : {KYBodySessionInfoWriteRestrictedEdit, KYBodySessionInfoWriteAllEdit})
        EXPECT_EQ(sessiontest::types_of(packet_of(info(), type)), edit) << "write type " << type;
}

TEST_F(SessionDataPacket, ObjectsCarryTheImageSizeTheModelsAndTheRecordedWork)
{
    info()->add_command("SliderWaist", "SliderVal", 0.4);
    info()->add_command("SliderWaist", "SliderVal", 0.5);
    const auto p = packet_of(info(), KYBodySessionInfoWriteRestrictedEdit);

    const auto image = sessiontest::payload_of(p, 0x1100);
    ASSERT_EQ(image.size(), 12u);
    EXPECT_EQ(be32(image, 0), 640u);
    EXPECT_EQ(be32(image, 4), 420u);
    EXPECT_GT(be32(image, 8), 0u);

    ZData models;
    {
        ZWMemory out(&models);
        s.session()->inq_project()->inq_body_models()->write_to_stream(out);
    }
    EXPECT_EQ(sessiontest::payload_of(p, 0x1200), bytes_of(models));

    ZData work;
    {
        ZWMemory out(&work);
        info()->write_command_data(out);
    }
    EXPECT_EQ(sessiontest::payload_of(p, 0x2200), bytes_of(work));
    // One record of two reports.
    ASSERT_EQ(info()->inq_commands().size(), 1u);
    EXPECT_EQ(info()->inq_commands()[0].repeat_count, 2);
}

TEST_F(SessionDataPacket, SkeletonPatchesFollowTheirDrawOneSetPerJointAndBoneButTheFace)
{
    const auto without = packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup, false);
    EXPECT_TRUE(sessiontest::payload_of(without, 0x1600).empty());
    for (auto type : {KYBodySessionInfoWriteRestrictedMarkup, KYBodySessionInfoWriteRestrictedEdit})
    {
        const auto with = packet_of(info(), type, true);
        const auto types = sessiontest::types_of(with);
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(types.back(), 0x1600) << "write type " << type;
    }
    const auto p = sessiontest::payload_of(packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup, true), 0x1600);
    const BodySculpting::Skeleton* skeleton = s.session()->inq_project()->inq_body_model(0)->inq_skeleton();
    const unsigned int expected = skeleton->inq_no_vertices() + skeleton->inq_no_edges() - 3;
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(be32(p, 0), expected);
    if (skeleton->inq_no_vertices() == 16 && skeleton->inq_no_edges() == 15)
        EXPECT_EQ(expected, 28u);
    // Each set: the rectangle (five float32), the descriptor, then the
    // half-size Laplacian patch of 32 x 32 x 3 (or the empty array).
    EXPECT_GT(p.size(), 4u + expected * (20u + 12u));
}

TEST_F(SessionDataPacket, SkinHistogramOfLikelySkinMatchesNumpy)
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        GTEST_SKIP() << "no Python";
    const auto p = packet_of(info(), KYBodySessionInfoWriteRestrictedEdit);
    const auto h = sessiontest::payload_of(p, 0x1700);
    ASSERT_GE(h.size(), 8u);
    ASSERT_EQ(be32(h, 0), 5u);
    const unsigned int n = be32(h, 4);
    ASSERT_GE(h.size(), 8u + 5u * n);
    EXPECT_GT(n, 10u);
    std::string got = "5 " + std::to_string(n);
    for (unsigned int i = 0; i < n; ++i)
        got += " " + std::to_string(be32(h, 8 + 5 * i)) + ":" + std::to_string(h[8 + 5 * i + 4]);
    // The first person's skin probability is its row number modulo 256
    // (the fixture's); likely skin is above 200.
    const auto r = visiontest::run_process(python, {"-c", R"PY(
import sys, cv2, numpy as np
img = cv2.imread(sys.argv[1], cv2.IMREAD_COLOR)[..., ::-1].astype(np.int64)
rows = np.arange(img.shape[0]) % 256 > 200
px = img[rows].reshape(-1, 3) >> 3
keys = px[:, 0] | (px[:, 1] << 8) | (px[:, 2] << 16)
k, c = np.unique(keys, return_counts=True)
div = (int(c.max()) >> 8) + 1
s = c // div
out = ["%d:%d" % (a, b) for a, b in zip(k, s) if b > 0]
print("5 %d %s" % (len(out), " ".join(out)))
)PY",
                                                       pictures.filePath("two.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(got, r.out.substr(0, r.out.size() - 1));
}

TEST_F(SessionDataPacket, UserIdentifierIsDrawnOnceAndStoredAndTheRunCountWritten)
{
    QSettings settings;
    settings.remove("random_user_id");
    settings.setValue("no_times_run", 9);
    const auto first = sessiontest::payload_of(packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup), 0x1000);
    ASSERT_TRUE(settings.contains("random_user_id"));
    const int id = settings.value("random_user_id").toInt();
    EXPECT_GE(id, 0);
    ASSERT_GE(first.size(), 8u);
    EXPECT_EQ(be32(first, first.size() - 8), 9u);
    EXPECT_EQ(static_cast<int>(be32(first, first.size() - 4)), id);
    const auto second = sessiontest::payload_of(packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup), 0x1000);
    ASSERT_GE(second.size(), 8u);
    EXPECT_EQ(std::vector<unsigned char>(second.end() - 8, second.end()),
              std::vector<unsigned char>(first.end() - 8, first.end()));
    // The text is NUL-terminated and carries no computer name.
    const std::string text(reinterpret_cast<const char*>(first.data()));
    EXPECT_EQ(text.size() + 1 + 8, first.size());
    if (text.find("Computer Name:") != std::string::npos)
        EXPECT_NE(text.find("Computer Name:Processor:"), std::string::npos) << text;
}

TEST(SessionDataText, ComputerNameIsCutBetweenItsMarkers)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"OS: X\nComputer Name: alpha-pc\nUser: bob\nProcessor: 8 cores\n", "OS: X\nComputer Name:Processor: 8 cores\n"},
        {"Computer Name:Processor:", "Computer Name:Processor:"},
        {"no markers at all\n", "no markers at all\n"},
        {"Computer Name: only\n", "Computer Name: only\n"},
        {"Processor: 4\nComputer Name: late\n", "Processor: 4\nComputer Name: late\n"},
        {"Computer Name: a Processor: b Processor: c", "Computer Name:Processor: b Processor: c"},
        {"Computer Name:Processor: x Computer Name: y", "Computer Name:Processor: x Computer Name: y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KYBodySessionInfo::inq_anonymous_system_info(QString::fromUtf8(c.in)).toStdString(), c.out)
            << c.in;
}

TEST(SessionDataSkin, LevelIsTheFirstWithTheLongerSideAtMost511)
{
    struct Case
    {
        int w, h, level;
    };
    const Case cases[] = {{3000, 2000, 3}, {1000, 800, 1}, {511, 300, 0}, {200, 511, 0}, {512, 10, 1},
                          {1023, 1023, 1}, {1024, 10, 2}, {0, 0, 0},     {6000, 4000, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(KYBodySessionInfo::inq_skin_map_level(c.w, c.h), c.level) << c.w << " x " << c.h;
}

std::vector<int> read_laplacian(const std::vector<unsigned char>& b, unsigned int* rows, unsigned int* cols,
                                unsigned int* layers)
{
    *rows = be32(b, 0);
    *cols = be32(b, 4);
    *layers = be32(b, 8);
    std::vector<int> v;
    for (size_t at = 12; at + 1 < b.size(); at += 2)
        v.push_back(static_cast<short>((b[at] << 8) | b[at + 1]));
    return v;
}

TEST(SessionDataLaplacian, PatchOfMessiMatchesScipyInsideTheBorder)
{
    const QString python = visiontest::python_with_numpy();
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    if (python.isEmpty() || path.empty())
        GTEST_SKIP() << "no Python or no messi5.jpg";
    const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    const int x = 200, y = 60, w = 32, h = 24;
    const HLXVisionLib::VImage patch(photo(cv::Rect(x, y, w, h)).clone(), true);
    ZData d;
    {
        ZWMemory out(&d);
        KYBodySessionInfo::write_laplacian_patch_to_stream(out, patch);
    }
    unsigned int rows = 0, cols = 0, layers = 0;
    const std::vector<int> got = read_laplacian(bytes_of(d), &rows, &cols, &layers);
    ASSERT_EQ(rows, unsigned(h));
    ASSERT_EQ(cols, unsigned(w));
    ASSERT_EQ(layers, 3u);
    ASSERT_EQ(got.size(), size_t(w * h * 3));

    const QString script = QString(R"PY(
import sys, cv2, numpy as np, scipy.ndimage as nd
img = cv2.imread(sys.argv[1], cv2.IMREAD_COLOR)[..., ::-1].astype(np.float64)
x, y, w, h = [int(v) for v in sys.argv[2:6]]
p = img[y:y+h, x:x+w]
out = []
for l in range(3):
    a = p[..., l] - p[..., l].mean()
    out.extend(repr(float(v)) for v in nd.laplace(a).ravel())
print(" ".join(out))
)PY");
    const auto r = visiontest::run_process(
        python, {"-c", script, QString::fromStdString(path), QString::number(x), QString::number(y),
                 QString::number(w), QString::number(h)});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<double> expected;
    for (double v; in >> v;)
        expected.push_back(v);
    ASSERT_EQ(expected.size(), got.size());
    int compared = 0, nonzero = 0;
    for (int l = 0; l < 3; ++l)
        for (int r0 = 1; r0 + 1 < h; ++r0)
            for (int c0 = 1; c0 + 1 < w; ++c0)
            {
                const size_t i = size_t(l) * w * h + size_t(r0) * w + c0;
                // The exact Laplacian of integer pixels is an integer; the
                // mean taken off leaves a rounding error either way of it,
                // so truncation may land on either neighbour there.
                const double ref = expected[i];
                const bool near_integer = std::fabs(ref - std::round(ref)) < 1e-3;
                const bool ok = got[i] == static_cast<int>(std::trunc(ref)) ||
                                (near_integer && std::abs(got[i] - static_cast<int>(std::round(ref))) <= 1 &&
                                 std::abs(got[i] - static_cast<int>(std::trunc(ref))) <= 1);
                EXPECT_TRUE(ok) << "layer " << l << " row " << r0 << " col " << c0 << ": " << got[i] << " for "
                                << ref;
                ++compared;
                nonzero += got[i] != 0;
            }
    EXPECT_EQ(compared, 3 * (w - 2) * (h - 2));
    EXPECT_GT(nonzero, compared / 4);
}

TEST(SessionDataLaplacian, UniformPatchIsWrittenEmptyAfterItsDiagnosticLine)
{
    HLXVisionLib::VImage uniform(16u, 16u, 3u);
    for (unsigned int i = 0; i < uniform.inq_no_elements(); ++i)
        uniform.inq_data_ptr()[i] = 77;
    spinetest::QtLogCapture capture;
    ZData d;
    {
        ZWMemory out(&d);
        KYBodySessionInfo::write_laplacian_patch_to_stream(out, uniform);
    }
    bool said = false;
    for (const auto& m : capture.messages())
        said = said || m.text.find("Empty array") != std::string::npos;
    EXPECT_TRUE(said);
    const auto b = bytes_of(d);
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(be32(b, 0) * be32(b, 4) * be32(b, 8), 0u);
}

TEST_F(SessionDataPacket, FrameHoldsBothLengthsAndInflatesToThePacket)
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        GTEST_SKIP() << "no Python";
    ZData packet = info()->write_packet();
    // An incompressible tail: the frame must still be built.
    {
        ZWMemory out(&packet);
        unsigned int x = 12345;
        for (int i = 0; i < 40000; ++i)
        {
            x = x * 1103515245u + 12345u;
            out.put(static_cast<unsigned char>(x >> 24));
        }
    }
    const QByteArray framed = KYBodySessionInfo::frame_packet(packet);
    ASSERT_GT(framed.size(), 8);
    QTemporaryDir dir;
    const QString file = dir.filePath("frame.bin");
    sessiontest::write_file(file, std::vector<unsigned char>(framed.begin(), framed.end()));
    const auto r = visiontest::run_process(python, {"-c", R"PY(
import sys, zlib, struct, hashlib
d = open(sys.argv[1], "rb").read()
c, u = struct.unpack("<II", d[:8])
raw = zlib.decompress(d[8:])
print(c == len(d) - 8, u == len(raw), hashlib.md5(raw).hexdigest())
)PY",
                                                       file});
    ASSERT_EQ(r.code, 0) << r.err;
    const QByteArray md5 =
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(packet.inq_data()), packet.inq_nbytes()),
                                 QCryptographicHash::Md5)
            .toHex();
    EXPECT_EQ(r.out, "True True " + md5.toStdString() + "\n");
}

}  // namespace
