// The seeds of the optimisation XML harness, and every finding kept so far,
// go through its readers on every test run, the searches' logs going to a
// scratch folder and none to the working directory; an inconsistency
// aborts.
#include "fuzz/fuzz_opt_xml.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;

TEST(VOptXmlFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir scratch, cwd_scratch;
    ASSERT_TRUE(scratch.ok() && cwd_scratch.ok());
    const visiontest::WorkingDirectory cwd(cwd_scratch.path());
    fuzz_opt_xml_detail::log_folder() = VString(scratch.path().c_str());
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_opt_xml")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_opt_xml_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
            ++files;
        }
    fuzz_opt_xml_detail::log_folder() = VString();
    EXPECT_GE(files, 6);
    EXPECT_FALSE(kytest::files_in(scratch.path()).empty());
    EXPECT_TRUE(kytest::files_in(cwd_scratch.path()).empty());
}

// The seeds reach the readers they were written for.
TEST(VOptXmlFuzzCorpus, SeedsReadAsTheirForms)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_opt_xml/";
    visiontest::Messages m;
    auto root_of = [&](VXmlDoc& doc, const char* file) {
        EXPECT_TRUE(doc.load(VString((corpus + file).c_str()))) << file;
        return doc.inq_root();
    };
    {
        VXmlDoc doc;
        VOptControl c;
        EXPECT_TRUE(c.read_from_xml(root_of(doc, "controller_sa_init.xml")));
        EXPECT_EQ(c.inq_method(), VOptControl::SIM_ANN);
        EXPECT_EQ(c.inq_max_iterations(), 25u);
    }
    {
        VXmlDoc doc;
        fuzz_opt_xml_detail::Held o;
        EXPECT_TRUE(o.read_opt_from_xml(root_of(doc, "object_two_parameters.xml")));
        EXPECT_EQ(o.opt_params.size(), 2u);
        VXmlDoc bad;
        fuzz_opt_xml_detail::Held refused;
        EXPECT_FALSE(refused.read_opt_from_xml(root_of(bad, "object_count_mismatch.xml")));
        EXPECT_TRUE(refused.opt_params.empty());
    }
    {
        VXmlDoc doc;
        VOptParam p;
        EXPECT_TRUE(p.read_opt_from_xml(root_of(doc, "parameter_quarters.xml")));
        EXPECT_EQ(p.inq_no_values(), 5u);
        EXPECT_EQ(p.inq_opt_initial_state(), 2u);
    }
}
