// The seeds of the bulge fuzz harness, and every finding kept so far, go
// through its readers on every test run; an inconsistency aborts. The seeds
// named good are the writers' own output for the test records, byte for
// byte, and their readers accept them.
#include "fuzz/fuzz_bulges.h"

#include "tests/BodySculpting/Model/BulgesTestSupport.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <map>
#include <string>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// The record the seeds of that name were written from.
Bulges seed_record(const std::string& name)
{
    // This test comes first, so a name holding both words gives the empty record.
    if (name.find("empty") != std::string::npos)
        return Bulges();
    Bulges b = bodytest::two_bulges();
    // The eight and five values match the point counts of the two test bulges, because a
    // proportion must have one row per point.
    if (name.find("active") != std::string::npos) {
        b.set_warp_proportion(0, bodytest::column({0, 0.25, 0.5, 1, 1, 0.5, 0, 0}));
        b.set_warp_proportion(1, bodytest::column({0, 0, 0, 0, 0.75}));
    }
    return b;
}

// A form byte (0 stream, 1 XML), then the writer's bytes.
QByteArray seed_bytes(const Bulges& b, bool xml, const std::string& scratch)
{
    QByteArray out(1, xml ? '\1' : '\0');
    if (!xml) {
        ZData data;
        ZWMemory w(&data);
        b.write_to_stream(w);
        // QByteArray copies the bytes here, so the result outlives the local data buffer.
        return out + QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
    }
    VXmlDoc doc;
    doc.set_root(b.write_to_xml(doc));
    // The XML form goes through a file on disk, so the seed is compared with what save really
    // writes.
    EXPECT_TRUE(doc.save(VString(scratch.c_str())));
    return out + visiontest::file_bytes(scratch);
}

}  // namespace

TEST(BulgesFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_bulges", [](const QByteArray& bytes) {
        fuzz_bulges_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    // A lower bound lets new findings join the corpus without a change here, while an empty or
    // unread folder still fails.
    EXPECT_GE(files, 8);
}

TEST(BulgesFuzzCorpus, GoodSeedsAreTheWritersOutputAndAccepted)
{
    kytest::ScratchDir dir;
    const std::string scratch = dir.file("seed.xml");
    visiontest::Messages quiet;
    int good = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_bulges")) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (name.rfind("good_", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const bool xml = name.find("_xml_") != std::string::npos;
        const Bulges want = seed_record(name);
        const QByteArray bytes = visiontest::file_bytes(file);
        EXPECT_EQ(bytes, seed_bytes(want, xml, scratch));
        Bulges b;
        if (xml) {
            VXmlDoc doc;
            // Parsing starts after the form byte; the assertion stops the test before a root is
            // asked of a document that did not load.
            ASSERT_TRUE(doc.load_data(bytes.constData() + 1, static_cast<size_t>(bytes.size() - 1)));
            EXPECT_TRUE(b.read_from_xml(doc.inq_root()));
        } else {
            const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()) + 1, bytes.size() - 1);
            ZRMemory in(data);
            EXPECT_TRUE(b.read_from_stream(in));
        }
        EXPECT_EQ(b.inq_size(), want.inq_size());
        ++good;
    }
    // Without this count the loop could skip every file and still pass.
    EXPECT_GE(good, 6);
}

TEST(BulgesFuzzCorpus, BadSeedsAreRefused)
{
    visiontest::Messages quiet;
    int bad = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_bulges")) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        if (name.rfind("bad_", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const QByteArray bytes = visiontest::file_bytes(file);
        // At least one byte must follow the form byte, so that the index and the size minus one
        // below are valid.
        ASSERT_GT(bytes.size(), 1);
        // The target starts with two bulges, so the size of 0 expected at the end shows that a
        // refusal clears old content.
        Bulges b = bodytest::two_bulges();
        // Only the lowest bit chooses the form: 1 and 3 both mean XML.
        if (bytes[0] % 2 != 0) {
            VXmlDoc doc;
            // Even a bad XML seed must parse, so that the refusal comes from the record's reader
            // and not from the parser.
            ASSERT_TRUE(doc.load_data(bytes.constData() + 1, static_cast<size_t>(bytes.size() - 1)));
            EXPECT_FALSE(b.read_from_xml(doc.inq_root()));
        } else {
            const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()) + 1, bytes.size() - 1);
            ZRMemory in(data);
            EXPECT_FALSE(b.read_from_stream(in));
            EXPECT_FALSE(in.is_good());
        }
        EXPECT_EQ(b.inq_size(), 0u);
        ++bad;
    }
    EXPECT_GE(bad, 5);
}
