// The fuzzing seeds of the key-value document readers, and every kept
// finding, go through the readers in the normal test run. The seeds are the
// writers' own output; KY_WRITE_KVD_SEEDS=1 rewrites them.
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDReader.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZKVString.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/ZKVDTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace kvdtest;

namespace {

using kytest::source_dir;

using kytest::files_in;

// A file that cannot be opened gives an empty string, just like an empty file, so callers cannot
// tell the two apart. The length is passed on explicitly because binary documents may contain zero
// bytes.
std::string read_bytes(std::string const& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    QByteArray a = f.readAll();
    return std::string(a.constData(), static_cast<size_t>(a.size()));
}

// Reads every document of the bytes; true when all were read without a
// parse error.
bool read_all(std::string const& bytes, int* documents)
{
    *documents = 0;
    // memory is given the address of data, so data is declared first and thus destroyed last.
    ZData data = to_data(bytes);
    ZRMemory memory;
    memory.add_data(&data);
    try {
        ZKVDReader reader(memory);
        // read() returns null at the end of the input. The limit of 64 ends the loop even if
        // documents keep coming, and reaching it still counts as success.
        for (int i = 0; i < 64; ++i) {
            std::unique_ptr<ZKVD> d(reader.read());
            if (!d)
                break;
            ++*documents;
            // What was read can be written again in both forms.
            write_text(*d);
            write_binary(*d);
        }
    } catch (ZException const&) {
        // The writes stand in the same try block, so a ZException thrown by them also gives false.
        // The count keeps the documents read up to then.
        return false;
    }
    return true;
}

// The caller owns the returned document. Its entries are part of the stored seeds: after a change
// here the seed files must be rewritten, or SeedsAreTheWritersOutput fails.
ZKVD* sample_document()
{
    ZKVD* kvd = new ZKVD();
    kvd->add_int(ZString("count"), 3);
    kvd->add_string(ZString("name"), ZString("Ann \"the\" \\ first\n"));
    // The 9 passed below is not derived from the array, so the two must be changed together; the
    // same goes for floats and its 5.
    int sizes[] = {1, -2, 300, 70000, 0, 5, 6, 7, 8};
    kvd->add_ints(ZString("sizes"), sizes, 9);
    kvd->add_byte(ZString("byte"), 200);
    kvd->add_char(ZString("char"), '\'');
    kvd->add_uint(ZString("uint"), 40000u);
    kvd->add_float(ZString("float"), 0.1);
    double floats[] = {0.0, 1.5, 1e-9, 12345.678, -2.5};
    kvd->add_floats(ZString("floats"), floats, 5);
    kvd->add_kv(new ZKVFloat(ZString("sci"), 2.5e-7, FLOATF_SCIENTIFIC, 3));
    kvd->add_data(ZString("data"), ZData("0123456789abcdefghij"));
    // An empty block beside a filled one; the "empty" entry below covers a list with no elements
    // at all.
    kvd->add_kv(new ZKVData(ZString("blocks"), std::vector<ZData>{ZData(), ZData("x")}));
    kvd->add_kv(new ZKVString(ZString("strings"), {ZString("a"), ZString("b c")}));
    kvd->add_kv(new ZKVInteger(ZString("empty"), std::vector<int>()));
    kvd->add_kv(new ZKVObjectPtr(ZString("ref"), 2));
    ZKVD* inner = new ZKVD();
    inner->add_int(ZString("deep"), 1);
    kvd->add_kvd(ZString("nested"), inner);
    kvd->add_kv(new ZKVKVD(ZString("docs"), new std::vector<ZKVD*>{new ZKVD(), new ZKVD()}));
    kvd->add_kv(new ZKVInteger(ZString("bits"), 5, INTF_BINARY, 0));
    return kvd;
}

// Seed files by name; each is a whole file as the writers make it.
std::map<std::string, std::string> seeds(bool binary)
{
    std::map<std::string, std::string> out;
    std::unique_ptr<ZKVD> sample(sample_document());
    ZKVD empty;
    ZKVD small;
    small.add_int(ZString("n"), 300);
    out["sample"] = binary ? write_binary(*sample) : write_text(*sample);
    out["empty"] = binary ? write_binary(empty) : write_text(empty);
    out["small"] = binary ? write_binary(small) : write_text(small);
    ByteSink several;
    {
        // One writer puts three documents in a row into the same sink. The block ends its life
        // before the bytes are taken, so output it may hold back until destruction is included.
        ZKVDWriter writer(several, binary);
        writer.write(&small);
        writer.write(&empty);
        writer.write(sample.get());
    }
    out["several"] = several.bytes;
    return out;
}

// The order matters: index 1 selects the binary writer and the .kvdb ending in
// SeedsAreTheWritersOutput, index 0 the text form and .kvd.
const char* const k_harnesses[] = {"fuzz_kvd_text", "fuzz_kvd_binary"};

}  // namespace

TEST(ZKVDCorpusTest, SeedsAreTheWritersOutput)
{
    std::string root = source_dir();
    if (root.empty())
        GTEST_SKIP() << "source tree not found";
    // Only the presence of the variable counts; a value of 0 rewrites the seeds too.
    bool rewrite = std::getenv("KY_WRITE_KVD_SEEDS") != nullptr;
    for (int h = 0; h < 2; ++h) {
        std::string folder = root + "/fuzz/corpus/" + k_harnesses[h];
        if (rewrite)
            QDir().mkpath(QString::fromStdString(folder));
        for (auto const& seed : seeds(h == 1)) {
            std::string path = folder + "/" + seed.first + (h == 1 ? ".kvdb" : ".kvd");
            if (rewrite) {
                // f goes out of scope at the end of this block, which flushes and closes it before
                // read_bytes opens the same path for the comparison.
                QFile f(QString::fromStdString(path));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(seed.second.data(), static_cast<qint64>(seed.second.size()));
            }
            EXPECT_EQ(read_bytes(path), seed.second) << path;
        }
    }
}

TEST(ZKVDCorpusTest, SeedsReadBack)
{
    std::string root = source_dir();
    if (root.empty())
        GTEST_SKIP() << "source tree not found";
    for (const char* harness : k_harnesses) {
        std::vector<std::string> files = files_in(root + "/fuzz/corpus/" + harness);
        // With no files the loop below would check nothing and the test would pass, so an empty
        // list is a failure.
        EXPECT_FALSE(files.empty()) << harness;
        for (std::string const& path : files) {
            int documents = 0;
            EXPECT_TRUE(read_all(read_bytes(path), &documents)) << path;
            // Input that ends without a parse error but also without a document would otherwise
            // pass.
            EXPECT_GE(documents, 1) << path;
        }
    }
}

TEST(ZKVDCorpusTest, FindingsDoNotCrash)
{
    std::string root = source_dir();
    if (root.empty())
        GTEST_SKIP() << "source tree not found";
    int total = 0;
    for (const char* harness : k_harnesses) {
        for (std::string const& path : files_in(root + "/fuzz/findings/" + harness)) {
            int documents = 0;
            // The result is ignored on purpose: a kept finding may be malformed, and a ZException
            // is a proper answer to it. What fails the run is a crash or an exception of another
            // type.
            read_all(read_bytes(path), &documents);
            ++total;
        }
    }
    // The number goes into the test report, so a run that found no files can be told from one that
    // read some; an empty folder is no failure here.
    RecordProperty("findings", total);
}
