// The seeds of the multi-face project stream harness and every finding kept
// so far go through its reader on every test run; an inconsistency aborts.
// The seeds named writer_ are our writer's streams of the test project
// (writer_project: with images, its thumbnail included; writer_no_images:
// as the body project embeds it), which today's writer must still make;
// with KY_WRITE_FUZZ_SEEDS=1 the test writes them instead. The others come
// from multi_face_stream_seeds.py beside this test.
#include "fuzz/fuzz_multi_face_stream.h"

#include "tests/Beautifier/FaceProject/SuperProjectFixtures.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

QString corpus_dir()
{
    return QString::fromStdString(kytest::source_dir()) + "/fuzz/corpus/fuzz_multi_face_stream";
}

// The first byte (images or not) and the writer's stream.
QByteArray writer_seed(bool images)
{
    KYSuperProject p;
    superproject::fill_project(&p, nullptr);
    const ZData s = superproject::write_project(p, images);
    QByteArray out(1, images ? '\1' : '\0');
    out.append(reinterpret_cast<const char*>(s.inq_data()), s.inq_nbytes());
    return out;
}

TEST(MultiFaceStreamFuzzCorpus, WriterSeedsAreTodaysWriter)
{
    const std::map<QString, QByteArray> seeds = {{"writer_project.kyx", writer_seed(true)},
                                                 {"writer_no_images.kyx", writer_seed(false)}};
    const char* write = std::getenv("KY_WRITE_FUZZ_SEEDS");
    for (const auto& [name, bytes] : seeds) {
        QFile f(corpus_dir() + "/" + name);
        if (write && std::string(write) == "1") {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            continue;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_TRUE(f.readAll() == bytes) << name.toStdString() << " is no longer what the writer makes";
    }
}

// What each seed reads to: 0 in full, else the status that ends the read.
TEST(MultiFaceStreamFuzzCorpus, SeedsReadAsMeant)
{
    const std::map<std::string, int> status = {
        {"writer_project.kyx", 0},        {"writer_no_images.kyx", 0}, {"older_objects.kyx", 0},
        {"older_objects_images.kyx", 0},  {"bad_image_size_wraps.kyx", 1}, {"bad_rotation.kyx", 5},
        {"bad_current_face.kyx", 0},      {"bad_new_face_cut.kyx", 1}, {"bad_object_past_end.kyx", 1},
        {"bad_photo_extension.kyx", 5},   {"bad_thumbnail.kyx", 0},    {"bad_layer_record.kyx", 0}};
    visiontest::Messages quiet;
    for (const auto& [name, want] : status) {
        QFile f(corpus_dir() + "/" + QString::fromStdString(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray b = f.readAll();
        ASSERT_GT(b.size(), 1);
        const ZData bytes(reinterpret_cast<const unsigned char*>(b.constData()) + 1, b.size() - 1);
        KYSuperProject p;
        ZRMemory in(bytes);
        KYSuperProjectReader r(&p, (b[0] & 1) != 0);
        EXPECT_EQ(r.read_stream(&in), want) << name;
        r.close_face_reader();
        if (name == "bad_current_face.kyx")
            EXPECT_EQ(p.inq_current_face_index(), -1);
        if (name == "older_objects.kyx") {
            ASSERT_EQ(p.inq_no_faces(), 2);
            EXPECT_EQ(p.inq_background()->inq_layers(KYBackground::section_background).size(), 2u);
        }
    }
}

TEST(MultiFaceStreamFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_multi_face_stream", [](const QByteArray& bytes) {
        fuzz_multi_face_stream_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    EXPECT_GE(files, 12);
}

// Every seed cut at many lengths and with bytes flipped, with and without
// images: the reader stays inside its input and the checks hold.
TEST(MultiFaceStreamFuzzCorpus, CutAndFlippedSeeds)
{
    visiontest::Messages quiet;
    int runs = 0;
    visiontest::replay_fuzz_inputs("fuzz_multi_face_stream", [&runs](const QByteArray& bytes) {
        const int step = std::max(3, bytes.size() / 100);
        for (int n = 1; n < bytes.size(); n += step) {
            QByteArray cut = bytes.left(n);
            cut[0] = static_cast<char>(cut[0] ^ (n & 1));
            fuzz_multi_face_stream_one(visiontest::fuzz_bytes(cut), static_cast<size_t>(cut.size()));
            QByteArray flipped = bytes;
            flipped[n] = static_cast<char>(flipped[n] ^ 0x5a);
            fuzz_multi_face_stream_one(visiontest::fuzz_bytes(flipped), static_cast<size_t>(flipped.size()));
            runs += 2;
        }
    });
    EXPECT_GT(runs, 100);
}

}  // namespace
