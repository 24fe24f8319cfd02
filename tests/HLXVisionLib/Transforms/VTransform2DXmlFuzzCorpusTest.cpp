// The seeds of the transform-parameter fuzz harness, and every finding kept
// so far, go through every kind's XML reader, the mappings, inverses and
// products on every test run; an inconsistency aborts.
#include "fuzz/fuzz_transform_xml.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;

TEST(VTransform2DXmlFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_transform_xml")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_transform_xml_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
            ++files;
        }
    EXPECT_GE(files, 7);
}

// The seeds that name a kind carry parameters the readers take: each reads
// back into a transform that maps as the written numbers say.
TEST(VTransform2DXmlFuzzCorpus, KindSeedsHoldTheirParameters)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_transform_xml/";
    const auto root_of = [&](const char* name, VXmlDoc* doc) {
        const QByteArray b = visiontest::file_bytes(corpus + name);
        EXPECT_TRUE(doc->load_data(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size())));
        return doc->inq_root();
    };
    VXmlDoc d1, d2, d3;
    VTransform2DEuc e;
    ASSERT_TRUE(e.read_params_from_xml(root_of("euclidean.xml", &d1)));
    EXPECT_TRUE(e == VTransform2DEuc(0.5, 3, -4));
    VTransform2DSim s;
    ASSERT_TRUE(s.read_params_from_xml(root_of("similarity.xml", &d2)));
    EXPECT_TRUE(s == VTransform2DSim(-1.25, 2.5, 10, 1e-3));
    VTransform2DProj p;
    ASSERT_TRUE(p.read_params_from_xml(root_of("projective.xml", &d3)));
    const VPoint2D q = p.apply(VPoint2D(100, 50));
    const double w = 0.00035 * 100 - 1.4e-05 * 50 + 1;
    EXPECT_NEAR(q.x, (0.76 * 100 - 0.3 * 50 + 225.7) / w, 1e-9);
    EXPECT_NEAR(q.y, (0.33 * 100 + 1.01 * 50 - 77) / w, 1e-9);
}
