// The seeds of the project stream harness, and every finding kept so far,
// go through its reader and loader on every test run; an inconsistency
// aborts. The seeds named good_ are the test writer's streams of the test
// projects (good_skeletons_picture: the skeleton project with its 320 x 300
// picture; good_skeletons: the same without images; good_one_person: one
// person with curves) and read; the bad_ seeds are refused.
#include "fuzz/fuzz_body_project_stream.h"

#include "tests/BodySculpting/Model/BodyProjectStreamTestWriter.h"
#include "tests/BodySculpting/Model/BodyProjectTestSupport.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

using namespace BodySculpting;

namespace {

QByteArray stream_of(const BodyModelProject& p, bool images)
{
    const ZData d = bodytest::BodyProjectStreamTestWriter(&p, images).written();
    return QByteArray(reinterpret_cast<const char*>(d.inq_data()), d.inq_nbytes());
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
            QByteArray want;
            if (name.find("one_person") != std::string::npos)
                want = stream_of(*bodytest::one_person_project(), false);
            else if (name.find("picture") != std::string::npos)
                want = stream_of(*bodytest::skeleton_project(picture), true);
            else
                want = stream_of(*bodytest::skeleton_project(std::string()), false);
            EXPECT_EQ(bytes, want);
            EXPECT_EQ(result, 0);
            EXPECT_GE(p.inq_no_body_models(), 1u);
            ++good;
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_NE(result, 0);
            ++bad;
        }
    }
    EXPECT_GE(good, 3);
    EXPECT_GE(bad, 3);
}
