// The seeds of the project-file harness (streams our writer made, with and
// without the picture, read with and without a session, cut short, with a
// stored "EDIT_BACKGROUND", an offset count past its bytes, a current
// person of -1, documents that hold the retexturer's smoothing record) and
// every finding kept so far go through the reader on every test run; an
// inconsistency aborts. The seeds that are whole streams with their picture
// are read to their end; the damaged ones, and those without the picture
// (whose skin edits nothing could take), are refused.
//
// KY_WRITE_PROJECT_SEEDS=FOLDER writes the seeds that hold the smoothing
// record into FOLDER instead of comparing them.
#include "fuzz/fuzz_project_file.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int read_result(const QByteArray& bytes, KYBodyMain* main)
{
    const ZData input(reinterpret_cast<const unsigned char*>(bytes.constData()) + 1, bytes.size() - 1);
    ZRMemory in(input);
    if (bytes[0] & 1) {
        BodySculpting::BodyModelProject project;
        BodySculpting::ImageManipulator manipulator(&project);
        KYBodySessionStreamRead reader(&project, &manipulator, nullptr);
        return reader.read_stream(&in, true);
    }
    KYBodySession* session = main->inq_session();
    session->set_project(std::make_unique<BodySculpting::BodyModelProject>());
    int result = -1;
    {
        KYBodySessionStreamRead reader(session->inq_project(), session->inq_image_manipulator(), session);
        result = reader.read_stream(&in, true);
    }
    session->set_project(nullptr);
    return result;
}

}  // namespace

TEST(KYBodySessionStreamFuzzCorpus, SeedsAndFindingsReadSafely)
{
    sessiontest::SessionFixture s;
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_project_file", [&](const QByteArray& bytes) {
        fuzz_project_file_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()), s.main());
    });
    EXPECT_GE(files, 8);
}

TEST(KYBodySessionStreamFuzzCorpus, WholeSeedsAreReadAndDamagedOnesRefused)
{
    sessiontest::SessionFixture s;
    visiontest::Messages quiet;
    const std::string dir = kytest::source_dir() + "/fuzz/corpus/fuzz_project_file";
    int whole = 0, damaged = 0;
    for (const std::string& file : kytest::files_in(dir)) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        SCOPED_TRACE(name);
        const QByteArray bytes = visiontest::file_bytes(file);
        ASSERT_FALSE(bytes.isEmpty());
        const int result = read_result(bytes, s.main());
        // Without the picture the retexturer cannot take the skin edits.
        if (name.find("cut") != std::string::npos || name.find("past") != std::string::npos ||
            name.rfind("noimage_", 0) == 0) {
            EXPECT_NE(result, 0);
            ++damaged;
        } else {
            EXPECT_EQ(result, 0);
            ++whole;
        }
    }
    EXPECT_GE(whole, 4);
    EXPECT_GE(damaged, 4);
}

namespace {

constexpr int kSmoothingRecordObject = 0x1750;

// A small picture of flat blocks, 300 pixels a side (the loader's least),
// as an 8-bit or a 16-bit PNG: it compresses to little, so the seeds stay
// small.
std::string block_picture(const QTemporaryDir& dir, bool deep)
{
    const int side = 300;
    cv::Mat m(side, side, deep ? CV_16UC3 : CV_8UC3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = ((x / 50) * 40 + (y / 50) * 15 + c * 60) % 256;
                if (deep)
                    m.at<cv::Vec3w>(y, x)[c] = static_cast<unsigned short>(v * 257);
                else
                    m.at<cv::Vec3b>(y, x)[c] = static_cast<unsigned char>(v);
            }
    const std::string path = dir.filePath(deep ? "blocks16.png" : "blocks8.png").toStdString();
    EXPECT_TRUE(cv::imwrite(path, m, {cv::IMWRITE_PNG_COMPRESSION, 9}));
    return path;
}

// The objects of the stream s of those types, in order, behind its head.
std::vector<unsigned char> kept_objects(const std::vector<unsigned char>& s, const std::vector<int>& types)
{
    std::vector<std::pair<int, std::vector<unsigned char>>> kept;
    for (auto& o : sessiontest::objects_of(s))
        if (std::find(types.begin(), types.end(), o.first) != types.end())
            kept.push_back(std::move(o));
    std::vector<unsigned char> out = sessiontest::stream_of(kept);
    if (s.size() >= 10)
        std::copy(s.begin(), s.begin() + 10, out.begin());
    return out;
}

// The fixture's document over the blocks with its smoothed layer made
// after the brush edit, saved, opened and saved again (the reader's own
// recomputations then lie behind it), behind the harness's reader byte.
// Only the objects the retexturer's section and its record need are kept
// (the picture and its status, the persons with their bone order, faces,
// hands and feet and skin maps, the section and the record; without them
// the retexturer is of another scale and refuses the record's radius), so
// that the seed stays small.
QByteArray smoothing_record_seed(sessiontest::SessionFixture& s, bool deep, bool alone)
{
    s.make_document(block_picture(s.dir, deep));
    BodySculpting::ImageManipulator* m = s.session()->inq_image_manipulator();
    BodySculpting::ImageRetexturer* r = m ? m->inq_image_retexturer() : nullptr;
    EXPECT_NE(r, nullptr);
    if (!r)
        return QByteArray();
    r->initialise_smoothed_image(true);
    EXPECT_TRUE(s.session()->save_project(s.url("built.kyw")));
    EXPECT_TRUE(s.session()->open(s.url("built.kyw")));
    EXPECT_TRUE(s.session()->save_project(s.url("seed.kyw")));
    const std::vector<unsigned char> file =
        kept_objects(sessiontest::file_bytes(s.path("seed.kyw")),
                     {0x1100, 0x1200, 0x1300, 0x1380, 0x1401, 0x1500, 0x1603, 0x1701, kSmoothingRecordObject});
    QByteArray seed(1, static_cast<char>(alone ? 1 : 0));
    seed.append(reinterpret_cast<const char*>(file.data()), static_cast<int>(file.size()));
    return seed;
}

}  // namespace

// The seeds that hold the retexturer's smoothing record: the writer still
// makes them byte for byte, they hold the record, and a reader alone takes
// the layer from it without a warning.
TEST(KYBodySessionStreamFuzzCorpus, SmoothingRecordSeedsAreTheWritersBytes)
{
    const char* out = std::getenv("KY_WRITE_PROJECT_SEEDS");
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_project_file/";
    const struct
    {
        const char* name;
        bool deep;
        bool alone;
    } seeds[] = {{"alone_smoothing_record_8", false, true}, {"session_smoothing_record_16", true, false}};
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        QByteArray made;
        {
            sessiontest::SessionFixture s;
            visiontest::Messages quiet;
            made = smoothing_record_seed(s, seed.deep, seed.alone);
        }
        ASSERT_GT(made.size(), 1);
        if (out) {
            ASSERT_TRUE(visiontest::put_file_bytes(std::string(out) + "/" + seed.name, made));
            continue;
        }
        EXPECT_EQ(visiontest::file_bytes(corpus + seed.name), made);

        const std::vector<unsigned char> stream(made.begin() + 1, made.end());
        const std::vector<int> types = sessiontest::types_of(stream);
        EXPECT_NE(std::find(types.begin(), types.end(), kSmoothingRecordObject), types.end());

        sessiontest::SessionFixture s;
        modetest::WarningRecorder warnings;
        BodySculpting::BodyModelProject project;
        BodySculpting::ImageManipulator manipulator(&project);
        {
            KYBodySessionStreamRead reader(&project, &manipulator, nullptr);
            const ZData input(reinterpret_cast<const unsigned char*>(made.constData()) + 1, made.size() - 1);
            ZRMemory in(input);
            EXPECT_EQ(reader.read_stream(&in, true), 0);
        }
        const BodySculpting::ImageRetexturer* r = manipulator.inq_image_retexturer();
        ASSERT_NE(r, nullptr);
        EXPECT_NE(r->inq_smoothing_record(), nullptr);
        EXPECT_NE(r->inq_p_smoothed_image(), nullptr);
        EXPECT_TRUE(warnings.messages.filter("smoothed anew").isEmpty()) << warnings.messages.join("").toStdString();
    }
}
