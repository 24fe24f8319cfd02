// The seeds of the retexturer-section fuzz harness, and every finding kept
// so far, go through its reader on every test run; an inconsistency aborts.
// The seeds named seed_ are the writers' bytes for an unedited layer, an
// edited one, an edited one with a blurred belly and an edited one followed
// by its smoothing record, at 8 and 16 bits: the writers still make them
// byte for byte, they read whole, and the record is taken.
//
// KY_WRITE_RETEXTURER_SEEDS=FOLDER writes the seeds into FOLDER instead.
#include "fuzz/fuzz_retexturer_section.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <string>

namespace {

QByteArray bytes_of(const ZData& d)
{
    return QByteArray(reinterpret_cast<const char*>(d.inq_data()), d.inq_nbytes());
}

std::string seed_name(int kind, bool deep)
{
    static const char* const kinds[] = {"unedited", "edited", "belly", "record"};
    return std::string("seed_") + kinds[kind] + (deep ? "_16" : "_8");
}

}  // namespace

TEST(RetexturerSectionFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_retexturer_section", [](const QByteArray& bytes) {
        fuzz_retexturer_section_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    EXPECT_GE(files, 8);
}

TEST(RetexturerSectionFuzzCorpus, SeedsAreTheWritersBytesAndReadWhole)
{
    visiontest::Messages quiet;
    const char* out = std::getenv("KY_WRITE_RETEXTURER_SEEDS");
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_retexturer_section/";
    for (int kind = 0; kind < 4; ++kind)
        for (const bool deep : {false, true}) {
            const std::string name = seed_name(kind, deep);
            SCOPED_TRACE(name);
            const QByteArray made = bytes_of(fuzz_retexturer_section_seed(kind, deep));
            if (out) {
                QFile f(QString::fromStdString(std::string(out) + "/" + name));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(made);
                continue;
            }
            EXPECT_EQ(visiontest::file_bytes(corpus + name), made);

            using namespace fuzz_retexturer_section_detail;
            const ZData bytes(reinterpret_cast<const unsigned char*>(made.constData()) + 1, made.size() - 1);
            ZRMemory in(bytes);
            BodyModel person;
            ASSERT_TRUE(person.inq_photometric_parameters()->read_from_stream(in));
            std::unique_ptr<ImageRetexturer> r = new_retexturer(deep);
            EXPECT_TRUE(r->read_from_stream(in));
            const ZGeneralPixelMap* original = fixture().project(deep)->inq_image_data()->inq_p_original_image_z();
            EXPECT_EQ(same_bytes(r->inq_p_brushed_image(), original), kind == 0);
            EXPECT_EQ(r->inq_p_blurred_belly() != nullptr, kind == 2);
            EXPECT_EQ(in.inq_nbytes_left() > 0, kind == 3);
            if (kind != 3)
                continue;
            // The record after the section is taken by a retexturer that
            // has read the same section, and gives the layer the reader
            // smoothed itself.
            ZRMemory section_in(bytes);
            BodyModel other;
            ASSERT_TRUE(other.inq_photometric_parameters()->read_from_stream(section_in));
            std::unique_ptr<ImageRetexturer> fresh = new_retexturer(deep);
            EXPECT_TRUE(fresh->read_from_stream(section_in, false));
            EXPECT_TRUE(fresh->read_smoothed_from_stream(in));
            EXPECT_EQ(in.inq_nbytes_left(), 0);
            EXPECT_TRUE(same_bytes(fresh->inq_p_smoothed_image(), r->inq_p_smoothed_image()));
        }
}
