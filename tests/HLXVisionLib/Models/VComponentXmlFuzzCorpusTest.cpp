// The seeds of the component XML harness, and every finding kept so far,
// go through its readers on every test run; an inconsistency aborts.
#include "fuzz/fuzz_component_xml.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;

TEST(VComponentXmlFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_component_xml")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_component_xml_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
            ++files;
        }
    EXPECT_GE(files, 6);
}

// Every seed reaches the readers: it names a component the factory makes,
// with settings or search parameters that read.
TEST(VComponentXmlFuzzCorpus, SeedsNameComponentsThatRead)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_component_xml/";
    const struct {
        const char* file;
        unsigned int parameters;
        int output_dimensions;
    } seeds[] = {
        {"pca_component.xml", 0, 2},
        {"kmeans_component.xml", 0, 0},
        {"pca_search_parameters.xml", 2, 0},
        {"kmeans_text_parameter.xml", 1, 0},
        {"lda_component.xml", 0, 2},
        {"lda_search_parameters.xml", 1, 0},
    };
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.file);
        visiontest::Messages m;
        VXmlDoc doc;
        ASSERT_TRUE(doc.load(VString((corpus + s.file).c_str())));
        const auto configured = std::dynamic_pointer_cast<VDimRedBase>(
            VPipelineComponentBase::read_component_from_xml(doc.inq_root(), false));
        ASSERT_NE(configured, nullptr);
        EXPECT_EQ(configured->inq_output_dimensions(), s.output_dimensions);
        const auto searched = VPipelineComponentBase::read_opt_component_from_xml(doc.inq_root());
        ASSERT_NE(searched, nullptr);
        EXPECT_EQ(searched->opt_params.size(), s.parameters);
        if (s.parameters == 0)
            continue;
        EXPECT_EQ(m.count(), 0u);
        EXPECT_TRUE(searched->read_opt_from_xml(doc.inq_root()));
    }
}
