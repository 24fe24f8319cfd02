// The seeds of the geometry fuzz harnesses, and every finding kept so far,
// go through all their readers on every test run; an inconsistency aborts.
#include "fuzz/fuzz_geometry.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

int replay(const char* name, const std::function<void(const QByteArray&)>& one)
{
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + name)) {
            SCOPED_TRACE(path);
            one(visiontest::file_bytes(path));
            ++files;
        }
    return files;
}

const uint8_t* bytes_of(const QByteArray& b)
{
    return reinterpret_cast<const uint8_t*>(b.constData());
}

}  // namespace

TEST(GeometryFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    EXPECT_GE(replay("fuzz_geometry_streams",
                     [](const QByteArray& b) {
                         fuzz_geometry_streams_one(bytes_of(b), static_cast<size_t>(b.size()));
                     }),
              5);
    EXPECT_GE(replay("fuzz_xml_properties",
                     [](const QByteArray& b) { fuzz_xml_properties_one(bytes_of(b), static_cast<size_t>(b.size())); }),
              2);
}
