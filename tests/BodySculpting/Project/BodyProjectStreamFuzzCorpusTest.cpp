// The seeds of the project stream harness, and every finding kept so far,
// go through its reader and loader on every test run; an inconsistency
// aborts. The seeds named good_ are the test writer's streams of the test
// projects (good_skeletons_picture: the skeleton project with its 320 x 300
// picture; good_skeletons: the same without images; good_one_person: one
// person with curves): they read, hold the objects today's writer makes of
// those projects, and read and written again keep their bytes (the fitted
// curves in them are what the solvers made when the seeds were written, so
// their values are not compared with today's fits); the bad_ seeds are
// refused.
#include "fuzz/fuzz_body_project_stream.h"

#include "tests/BodySculpting/Project/BodyProjectStreamTestWriter.h"
#include "tests/BodySculpting/Project/BodyProjectTestSupport.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

using namespace BodySculpting;

namespace {

QByteArray stream_of(const BodyModelProject& p, bool images)
{
    const ZData d = bodytest::BodyProjectStreamTestWriter(&p, images).written();
    return QByteArray(reinterpret_cast<const char*>(d.inq_data()), d.inq_nbytes());
}

// The identifiers of a stream's objects in order, framed from its bytes
// (the 10-byte head, then identifier, length and payload per object).
std::vector<int> object_ids(const QByteArray& b)
{
    const auto at = [&b](int i) { return static_cast<unsigned char>(b[i]); };
    std::vector<int> out;
    int pos = 10;
    while (pos + 3 <= b.size()) {
        const int id = at(pos) << 8 | at(pos + 1);
        pos += 2;
        int n = at(pos);
        if ((n & 0xC0) == 0xC0) {
            if (pos + 4 > b.size())
                break;
            n = (n & 0x3F) << 24 | at(pos + 1) << 16 | at(pos + 2) << 8 | at(pos + 3);
            pos += 4;
        } else if (n & 0x80) {
            n = (n & 0x3F) << 8 | at(pos + 1);
            pos += 2;
        } else {
            pos += 1;
        }
        if (id == 0)
            break;
        out.push_back(id);
        pos += n;
    }
    return out;
}

}  // namespace

TEST(BodyProjectStreamFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    kytest::EnvRestorer tmpdir("TMPDIR");
    tmpdir.set(dir.path());
    const std::string path = dir.file("input.kyw");
    const QString folder = QString::fromStdString(dir.path());
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_body_project_stream", [&](const QByteArray& bytes) {
        fuzz_body_project_stream_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()), path, folder);
    });
    EXPECT_GE(files, 6);
}

TEST(BodyProjectStreamFuzzCorpus, GoodSeedsAreTheWritersStreamsAndBadSeedsAreRefused)
{
    kytest::ScratchDir dir;
    kytest::EnvRestorer tmpdir("TMPDIR");
    tmpdir.set(dir.path());
    const std::string picture = dir.file("picture.png");
    ASSERT_TRUE(bodytest::write_block_picture(picture, 320, 300));
    visiontest::Messages quiet;
    int good = 0, bad = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_body_project_stream")) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        SCOPED_TRACE(name);
        const QByteArray bytes = visiontest::file_bytes(file);
        BodyModelProject p{HLXVisionLib::VImage()};
        const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
        ZRMemory in(data);
        BodyModelProjectStreamRead reader(&p);
        const int result = reader.read_stream(&in, true);
        if (name.rfind("good_", 0) == 0) {
            const bool images = name.find("picture") != std::string::npos;
            QByteArray want;
            if (name.find("one_person") != std::string::npos)
                want = stream_of(*bodytest::one_person_project(), false);
            else
                want = stream_of(*bodytest::skeleton_project(images ? picture : std::string()), images);
            EXPECT_EQ(object_ids(bytes), object_ids(want));
            EXPECT_EQ(result, 0);
            EXPECT_GE(p.inq_no_body_models(), 1u);
            // Every seed written again reads again, and that stream read and
            // written once more keeps its bytes. A seed whose persons have
            // curves is its own rewrite; persons stored without curve sets
            // take the table's sets when read, so the skeleton seeds' first
            // rewrite holds those sets.
            const QByteArray again = stream_of(p, images);
            if (name.find("one_person") != std::string::npos) {
                EXPECT_EQ(again, bytes);
            }
            BodyModelProject q{HLXVisionLib::VImage()};
            const ZData data2(reinterpret_cast<const unsigned char*>(again.constData()), again.size());
            ZRMemory in2(data2);
            BodyModelProjectStreamRead reader2(&q);
            EXPECT_EQ(reader2.read_stream(&in2, true), 0);
            EXPECT_EQ(q.inq_no_body_models(), p.inq_no_body_models());
            EXPECT_EQ(stream_of(q, images), again);
            ++good;
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_NE(result, 0);
            ++bad;
        }
    }
    EXPECT_GE(good, 3);
    EXPECT_GE(bad, 3);
}
