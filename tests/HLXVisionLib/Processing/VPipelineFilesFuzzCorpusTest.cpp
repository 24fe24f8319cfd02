// The seeds of the pipeline-file harness, and every finding kept so far,
// go through the pipeline loader on every test run; an inconsistency
// aborts. The seeds are pipeline files that load.
#include "fuzz/fuzz_pipeline_files.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;

TEST(VPipelineFilesFuzzCorpus, SeedsAndFindingsLoadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_pipeline_files")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_pipeline_files_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()),
                                    dir.path());
            ++files;
        }
    EXPECT_GE(files, 4);
}

// The seeds reach the loader's paths: every component element reads.
TEST(VPipelineFilesFuzzCorpus, SeedsArePipelinesThatLoad)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_pipeline_files/";
    const struct {
        const char* file;
        unsigned int components;
    } seeds[] = {{"three_components.xml", 4}, {"saved_with_results.xml", 2}, {"search_file.xml", 3}};
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.file);
        auto p = std::make_shared<fuzz_pipeline_files_detail::PlainPipeline>();
        visiontest::Messages m;
        ASSERT_TRUE(p->load_pipeline(VString((corpus + s.file).c_str()), true));
        EXPECT_EQ(p->inq_no_components(), s.components);
    }
}
