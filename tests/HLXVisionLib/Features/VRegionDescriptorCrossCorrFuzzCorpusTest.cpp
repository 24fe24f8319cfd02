// The seeds of the cross-correlation side-file harness, and every finding
// kept so far, go through its readers on every test run; an inconsistency
// aborts. The seeds are what the writers produce, behind the byte that
// picks the reader.
#include "fuzz/fuzz_component_xml.h"
#include "fuzz/fuzz_cross_corr_files.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;

TEST(VRegionDescriptorCrossCorrFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files = visiontest::replay_fuzz_inputs_through_file("fuzz_cross_corr_files", fuzz_cross_corr_files_one);
    EXPECT_GE(files, 4);
}

// Each seed past its first byte is a file that its reader takes and that
// the writer of its kind writes again byte for byte.
TEST(VRegionDescriptorCrossCorrFuzzCorpus, SeedsAreOurWritersOutput)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_cross_corr_files/";
    for (const char* name : {"double_r1.bin", "double_empty.bin"}) {
        SCOPED_TRACE(name);
        const QByteArray b = visiontest::file_bytes(corpus + name);
        ASSERT_GT(b.size(), 1);
        EXPECT_EQ(b[0], 0);
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("in.bin"), b.mid(1)));
        VRegionDescriptorCrossCorr d;
        ASSERT_TRUE(d.load(VString(dir.file("in.bin"))));
        ASSERT_TRUE(d.save(VString(dir.file("again.bin"))));
        EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), b.mid(1));
    }
    for (const char* name : {"uchar_r1.bin", "uchar_empty.bin"}) {
        SCOPED_TRACE(name);
        const QByteArray b = visiontest::file_bytes(corpus + name);
        ASSERT_GT(b.size(), 1);
        EXPECT_EQ(b[0], 1);
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("in.bin"), b.mid(1)));
        VRegionDescriptorCrossCorrUChar u;
        ASSERT_TRUE(u.load(VString(dir.file("in.bin"))));
        ASSERT_TRUE(u.save(VString(dir.file("again.bin"))));
        EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), b.mid(1));
    }
}

// The cross-correlation seeds of the component harness read their settings
// (no side file is opened) and pass the harness.
TEST(VRegionDescriptorCrossCorrFuzzCorpus, ComponentHarnessSeedsOfTheCrossCorrelationKinds)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_component_xml/";
    const struct {
        const char* file;
        const char* kind;
        int features;
    } seeds[] = {
        {"cross_corr_component.xml", "VRegionDescriptorCrossCorr", 100},
        {"cross_corr_uchar_component.xml", "VRegionDescriptorCrossCorrUChar", 500},
    };
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.file);
        const QByteArray bytes = visiontest::file_bytes(corpus + s.file);
        ASSERT_FALSE(bytes.isEmpty());
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(bytes.constData(), static_cast<size_t>(bytes.size())));
        const auto read = std::dynamic_pointer_cast<VRegionDescriptorCrossCorrBase>(
            VPipelineComponentBase::read_component_from_xml(doc.inq_root(), false));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->inq_sub_component_name(), s.kind);
        EXPECT_EQ(read->inq_no_features(), s.features);
        visiontest::Messages quiet;
        fuzz_component_xml_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    }
    const QByteArray search = visiontest::file_bytes(corpus + "cross_corr_search_parameters.xml");
    ASSERT_FALSE(search.isEmpty());
    fuzz_component_xml_one(visiontest::fuzz_bytes(search), static_cast<size_t>(search.size()));
}
