// The seeds of the optimisation-parameter XML fuzz harness, and every
// finding kept so far, go through every reader of its table and one use of
// what was read on every test run; an inconsistency aborts.
#include "fuzz/fuzz_opt_xml.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;

TEST(VTransform3DXmlFuzzCorpus, SeedsAndFindingsReadSafely)
{
    // The searches the harness runs write their logs where they run.
    kytest::ScratchDir scratch;
    const visiontest::WorkingDirectory cwd(scratch.path());
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_opt_xml")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_opt_xml_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
            ++files;
        }
    EXPECT_GE(files, 5);
}

// The well-formed seeds hold the parameters they say.
TEST(VTransform3DXmlFuzzCorpus, SeedsHoldTheirParameters)
{
    const QByteArray b = visiontest::file_bytes(kytest::source_dir() + "/fuzz/corpus/fuzz_opt_xml/euclidean.xml");
    VXmlDoc doc;
    ASSERT_TRUE(doc.load_data(b.constData(), static_cast<size_t>(b.size())));
    VTransform3DEuc e;
    ASSERT_TRUE(e.read_params_from_xml(doc.inq_root()));
    EXPECT_EQ(e.apply(VPoint3D(1, 2, 3)), VPoint3D(-2 + 4, 1 + 5, 3 + 6));
    // A 2 x 2 rotation is refused and the rotation kept.
    const QByteArray w = visiontest::file_bytes(kytest::source_dir() + "/fuzz/corpus/fuzz_opt_xml/wrong_size.xml");
    VXmlDoc wdoc;
    ASSERT_TRUE(wdoc.load_data(w.constData(), static_cast<size_t>(w.size())));
    VTransform3DRot r;
    EXPECT_FALSE(r.read_params_from_xml(wdoc.inq_root()));
    EXPECT_TRUE(r.inq_is_identity());
}
