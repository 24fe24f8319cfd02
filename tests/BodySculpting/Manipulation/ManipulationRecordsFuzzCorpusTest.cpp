// The seeds of the manipulation records' fuzz harness, and every finding
// kept so far, go through its readers on every test run; an inconsistency
// aborts. The seeds named good are the writers' own output: the
// whole-picture adjustments with every value set, and a face editor block
// with one face; the installed belly-button exemplar file is replayed
// beside them.
#include "fuzz/fuzz_manipulation_records.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

// Builds one corpus input: a leading byte 0, then the record as the writer produces it. The face
// editor seed leads with 1 instead, and the tests strip this byte with mid(1) before they hand a
// record to a reader.
QByteArray adjustments_seed()
{
    BodySculpting::ImageGlobalEffects effects(fuzz_manipulation_records_detail::picture());
    // Every type gets a value of its own, from -0.4 for index 0 in steps of 0.1, so two values
    // swapped between writer and reader would show.
    for (int i = 0; i < BodySculpting::s_no_adjustment_types; ++i)
        effects.inq_parameters().set_parameter_value(static_cast<BodySculpting::AdjustmentType>(i), 0.1 * i - 0.4);
    const std::string b = fuzz_manipulation_records_detail::adjustments_bytes(effects);
    // The size is passed explicitly because the record may hold zero bytes, and without a size
    // QByteArray would stop at the first one.
    return QByteArray(1, '\0') + QByteArray(b.data(), static_cast<int>(b.size()));
}

QByteArray face_editor_seed()
{
    BodySculpting::FaceManipulator faces(fuzz_manipulation_records_detail::empty_project());
    faces.init();
    KYSimpleFaceEditor::Face f;
    f.rect = ZIntRect(ZIntVector2(10, 20), ZIntVector2(50, 70));
    // The lists have to fit together: one nonrigid flag for each of the three mesh points, and
    // mouth entries that stay within 0 to 2.
    f.mesh_points = {ZVector2(20, 30), ZVector2(30, 40), ZVector2(25, 50)};
    f.nonrigid = {true, false, true};
    f.inner_mouth = {0, 2};
    f.outer_mouth = {1};
    for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p)
        f.points[p] = ZVector2(12 + p, 22 + 2 * p);
    f.slider_values[1300] = 40;
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns a QByteArray.
    EXPECT_TRUE(faces.inq_face_editor()->add_face(f));
    ZData block;
    EXPECT_TRUE(faces.get_ky_face_editor_data(&block));
    return QByteArray(1, '\1') + QByteArray(reinterpret_cast<const char*>(block.inq_data()), block.inq_nbytes());
}

}  // namespace

TEST(ManipulationRecordsFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("bb.bin").toStdString();
    const std::string again = dir.filePath("again.bin").toStdString();
    // The two paths are shared by all inputs, so each replay works with the same pair of files in
    // the temporary directory, which is removed at the end of the test.
    const int files = visiontest::replay_fuzz_inputs("fuzz_manipulation_records", [&](const QByteArray& bytes) {
        fuzz_manipulation_records_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()), path, again);
    });
    // Without a lower bound a missing or empty corpus would pass unnoticed. Three is the number of
    // good seeds that the next test names.
    EXPECT_GE(files, 3);
}

TEST(ManipulationRecordsFuzzCorpus, GoodSeedsAreTheWritersOutput)
{
    visiontest::Messages quiet;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_manipulation_records/";
    const QByteArray adjustments = adjustments_seed();
    const QByteArray face = face_editor_seed();
    // With the variable set, the two seeds are written first and compared afterwards, so the run
    // also proves the new files. Set it after an intended change of a record format. The
    // belly-button seed is not rewritten here.
    if (qEnvironmentVariableIsSet("KY_WRITE_FUZZ_SEEDS")) {
        QDir().mkpath(QString::fromStdString(corpus));
        for (const auto& seed : {std::make_pair("good_adjustments_2000", adjustments),
                                 std::make_pair("good_face_editor_1900", face)}) {
            QFile f(QString::fromStdString(corpus + seed.first));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(seed.second);
        }
    }
    EXPECT_EQ(visiontest::file_bytes(corpus + "good_adjustments_2000"), adjustments);
    EXPECT_EQ(visiontest::file_bytes(corpus + "good_face_editor_1900"), face);
    // Both read back.
    BodySculpting::FaceManipulator faces(fuzz_manipulation_records_detail::empty_project());
    const QByteArray block = face.mid(1);
    const ZData data(reinterpret_cast<const unsigned char*>(block.constData()), block.size());
    ASSERT_TRUE(faces.set_ky_face_editor_data(&data));
    EXPECT_EQ(faces.inq_face_editor()->inq_no_faces(), 1);
    EXPECT_EQ(faces.inq_slider_value(1300), 40);
    BodySculpting::ImageGlobalEffects effects(fuzz_manipulation_records_detail::picture());
    const QByteArray record = adjustments.mid(1);
    ZData bytes(reinterpret_cast<const unsigned char*>(record.constData()), record.size());
    ZRMemory in(bytes);
    ASSERT_TRUE(effects.read_from_stream(in));
    // The installed exemplar file (count 0) reads.
    BodySculpting::BellyButtonReplacer exemplars;
    EXPECT_TRUE(fuzz_manipulation_records_detail::read_exemplars(&exemplars, kytest::data_dir() + "/bb_female.bin"));
    EXPECT_EQ(visiontest::file_bytes(kytest::data_dir() + "/bb_female.bin"),
              visiontest::file_bytes(corpus + "good_belly_button_empty").mid(1));
    // The seed gave index 11 the value 0.1 * 11 - 0.4 = 0.7, so this also pins the place of
    // adjustment_blacks in the enumeration. Float precision is enough for the comparison.
    EXPECT_FLOAT_EQ(static_cast<float>(effects.inq_parameters().inq_parameter_value(BodySculpting::adjustment_blacks)),
                    0.1f * 11 - 0.4f);
}
