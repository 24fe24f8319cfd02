// The seeds of the project-file harness (streams our writer made, with and
// without the picture, read with and without a session, cut short, with a
// stored "EDIT_BACKGROUND", an offset count past its bytes and a current
// person of -1) and every finding kept so far go through the reader on
// every test run; an inconsistency aborts. The seeds that are whole
// streams with their picture are read to their end; the damaged ones, and
// those without the picture (whose skin edits nothing could take), are
// refused.
#include "fuzz/fuzz_project_file.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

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
