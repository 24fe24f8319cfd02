// The seeds of the export-metadata fuzz harness, and every finding kept so
// far, go through the exporter's metadata steps on every test run; an
// inconsistency aborts. The exiftool seeds are the APP13 block and XMP
// packet of messi5.jpg tagged by exiftool 12 (-XMP-tiff:Orientation#=6
// -XMP-dc:Subject=shoulder -IPTC:Keywords=body -IPTC:City=Kyiv), and the
// IPTC resource of that block cut out with Python's struct module.
#include "fuzz/fuzz_export_meta_data.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

namespace {

QByteArray seed(const char* name)
{
    const QByteArray b =
        visiontest::file_bytes(kytest::source_dir() + "/fuzz/corpus/fuzz_export_meta_data/" + name);
    return b.isEmpty() ? b : b.mid(1);
}

}  // namespace

TEST(KYBodyImageExporterFuzzCorpus, SeedsAndFindingsRunSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_export_meta_data", [](const QByteArray& bytes) {
        fuzz_export_meta_data_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    EXPECT_GE(files, 8);
}

TEST(KYBodyImageExporterFuzzCorpus, ExiftoolSeedsGiveTheirRecordsAndAnUprightPacket)
{
    const QByteArray block = seed("iptc_exiftool_block");
    const QByteArray records = seed("iptc_exiftool_records");
    ASSERT_FALSE(block.isEmpty());
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(KYBodyImageExporter::iptc_for(block, false), records);
    EXPECT_TRUE(records.contains("body"));
    EXPECT_TRUE(records.contains("Kyiv"));
    EXPECT_TRUE(KYBodyImageExporter::iptc_for(seed("iptc_block_cut"), false).isEmpty());
    EXPECT_TRUE(KYBodyImageExporter::iptc_for(seed("iptc_block_size_past_end"), false).isEmpty());

    const QByteArray packet = seed("xmp_exiftool_packet");
    ASSERT_TRUE(packet.contains("Orientation"));
    const QByteArray upright = KYBodyImageExporter::upright_xmp(packet);
    EXPECT_EQ(upright.size(), packet.size());
    EXPECT_NE(upright, packet);
    EXPECT_FALSE(upright.contains(">6<"));
    EXPECT_FALSE(upright.contains("Orientation=\"6\""));
    EXPECT_TRUE(upright.contains("shoulder"));
}
