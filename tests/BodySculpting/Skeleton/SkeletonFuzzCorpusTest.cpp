// The seeds of the skeleton fuzz harness, and every finding kept so far, go
// through its readers on every test run; an inconsistency aborts. The seeds
// themselves are well-formed skeletons that their reader accepts.
#include "fuzz/fuzz_skeleton.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

// Each input is replayed through a file into the fuzz entry point, and the call returns a number
// that must reach a floor. The floor keeps a missing or empty corpus from passing with nothing
// replayed; being a lower bound, it lets new findings be added without an edit here.
TEST(SkeletonFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files = visiontest::replay_fuzz_inputs_through_file("fuzz_skeleton", fuzz_skeleton_one);
    EXPECT_GE(files, 9);
}

TEST(SkeletonFuzzCorpus, SeedsNamedGoodAreAccepted)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("input.bin");
    visiontest::Messages quiet;
    int good = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_skeleton")) {
        if (file.find("good_") == std::string::npos)
            continue;
        SCOPED_TRACE(file);
        const QByteArray all = visiontest::file_bytes(file);
        // The first byte picks the reader and the rest is its input, so a seed needs at least two
        // bytes.
        ASSERT_GT(all.size(), 1);
        const QByteArray bytes = all.mid(1);
        BodySculpting::Skeleton s;
        bool ok = false;
        // The cast matters where char is signed: byte 255 gives 255 % 3 = 0, the stream reader,
        // while -1 % 3 would be -1 and land in the XML case.
        switch (static_cast<unsigned char>(all[0]) % 3) {
        case 0: {
            const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
            ZRMemory in(data);
            s.read_from_stream(in);
            ok = in.is_good();
            break;
        }
        case 1: {
            ASSERT_TRUE(visiontest::put_file_bytes(path, bytes));
            // This reader takes a file, so the payload goes to disk first; every such seed
            // overwrites the same scratch path.
            HLXVisionLib::VFile f(HLXVisionLib::VString(path.c_str()), HLXVisionLib::VFile::READ);
            ok = s.read_binary(f);
            break;
        }
        default: {
            HLXVisionLib::VXmlDoc doc;
            ASSERT_TRUE(doc.load_data(bytes.constData(), static_cast<size_t>(bytes.size())));
            ok = s.read_from_xml(doc.inq_root());
            break;
        }
        }
        EXPECT_TRUE(ok);
        EXPECT_GT(s.inq_no_vertices(), 0u);
        ++good;
    }
    EXPECT_GE(good, 6);
}
