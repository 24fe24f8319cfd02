// The seeds of the skin-map fuzz harness, and every finding kept so far, go
// through its reader on every test run; an inconsistency aborts. The seeds
// named good are records of versions 1 to 3 made with Python's struct and
// zlib at level 9; each is accepted, and read and written again it gives
// the writer's version-3 bytes, which for a version-3 seed are the seed
// itself. The seeds named bad are refused and leave the map as it was.
#include "fuzz/fuzz_skin_map.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

using namespace BodySculpting;

namespace {

QByteArray bytes_of(const ZData& d)
{
    return QByteArray(reinterpret_cast<const char*>(d.inq_data()), d.inq_nbytes());
}

bool read_seed(const QByteArray& bytes, SkinMap* m)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()) + 1, bytes.size() - 1);
    ZRMemory in(data);
    return m->read_from_stream(in, bytes[0] % 4);
}

std::string corpus_dir()
{
    return kytest::source_dir() + "/fuzz/corpus/fuzz_skin_map";
}

}  // namespace

TEST(SkinMapFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_skin_map", [](const QByteArray& bytes) {
        fuzz_skin_map_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    EXPECT_GE(files, 11);
}

TEST(SkinMapFuzzCorpus, GoodSeedsAreAcceptedAndWriteBackAsTheWriterDoes)
{
    visiontest::Messages quiet;
    int good = 0;
    for (const std::string& file : kytest::files_in(corpus_dir())) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        if (name.rfind("good_", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const QByteArray bytes = visiontest::file_bytes(file);
        ASSERT_GT(bytes.size(), 1);
        SkinMap m;
        if (bytes[0] & 4)
            fuzz_skin_map_detail::give_layers(m);
        ASSERT_TRUE(read_seed(bytes, &m));
        const QByteArray written = bytes_of(fuzz_skin_map_detail::record_of(m));
        if (bytes[0] % 4 == 3)
            EXPECT_EQ(written, bytes.mid(1));
        else
            EXPECT_TRUE(written.startsWith(bytes.mid(1)));  // the older record, then what it lacks
        ++good;
    }
    EXPECT_GE(good, 6);
}

TEST(SkinMapFuzzCorpus, BadSeedsAreRefused)
{
    visiontest::Messages quiet;
    int bad = 0;
    for (const std::string& file : kytest::files_in(corpus_dir())) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        if (name.rfind("bad_", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const QByteArray bytes = visiontest::file_bytes(file);
        ASSERT_GT(bytes.size(), 1);
        SkinMap m;
        fuzz_skin_map_detail::give_layers(m);
        const QByteArray before = bytes_of(fuzz_skin_map_detail::record_of(m));
        EXPECT_FALSE(read_seed(bytes, &m));
        EXPECT_EQ(bytes_of(fuzz_skin_map_detail::record_of(m)), before);
        ++bad;
    }
    EXPECT_GE(bad, 5);
}
