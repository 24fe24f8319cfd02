// Face shape model files: the tag, the factory, struct-written layouts of a
// linear and a two-view model, round trips and damaged files.
#include "HLXFaceLib/Landmarks/VFaceShapeModelBase.h"

#include "HLXFaceLib/Landmarks/VFaceShapeModelLinear.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelMultiView.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXFaceLib/Landmarks/FaceShapeFixture.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace faceshapetest;
using HLXFaceLib::VFaceShapeModelBase;
using HLXFaceLib::VFaceShapeModelLinear;
using HLXFaceLib::VFaceShapeModelMultiView;
using HLXVisionLib::VArray;
using HLXVisionLib::VFile;
using HLXVisionLib::VString;

const char* const wrong_type = "Shape model has wrong type\n";

class FaceShapeModelFileTest : public ::testing::Test
{
protected:
    // The struct-written files are made once for the suite; each test
    // writes its own files beside them.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir();
        reference = new Reference(run_reference(*dir));
    }
    static void TearDownTestSuite()
    {
        delete reference;
        delete dir;
    }
    void SetUp() override { ASSERT_TRUE(dir->isValid()); }
    std::string path(const char* name) const { return dir->path().toStdString() + "/" + name; }
    void need_reference()
    {
        KYTEST_REQUIRE(reference->ok, reference->error);
    }

    static QTemporaryDir* dir;
    static Reference* reference;
};

QTemporaryDir* FaceShapeModelFileTest::dir = nullptr;
Reference* FaceShapeModelFileTest::reference = nullptr;

void expect_small_linear(const VFaceShapeModelLinear& m, int modes, double mean_factor, int extra, int external)
{
    ASSERT_EQ(m.inq_no_points(), 3);
    ASSERT_EQ(m.inq_no_modes(), modes);
    const double mean[6] = {0.0, -1.0, 1.0, 0.5, -1.0, 0.5};
    const double variance[6] = {4.0, 3.0, 2.0, 1.0, 0.5, 0.25};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.inq_mean().inq_data_ptr()[i], mean_factor * mean[i]);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(m.inq_covariance().inq_new(i, j), i == j ? variance[i] : 0.0);
    }
    for (int k = 0; k < modes; ++k) {
        EXPECT_EQ(m.inq_eigenval(k), 4.0 - k);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(m.inq_eigenvectors().inq_new(k, j), k == j ? 1.0 : 0.0);
    }
    EXPECT_EQ(m.inq_extra_value(), extra);
    EXPECT_EQ(m.inq_external_points_flag(), external);
}

TEST_F(FaceShapeModelFileTest, StructWrittenLinearFilesReadAndWriteBack)
{
    need_reference();
    // Tagged: the factory makes a linear model.
    const std::shared_ptr<VFaceShapeModelBase> tagged = VFaceShapeModelBase::create_from_file(path("tagged_linear.bin"));
    ASSERT_NE(tagged, nullptr);
    ASSERT_EQ(tagged->inq_shape_model_type(), HLXFaceLib::FACE_SHAPE_MODEL_LINEAR);
    expect_small_linear(*static_cast<VFaceShapeModelLinear*>(tagged.get()), 4, 1.0, 7, 1);
    // Untagged: load reads from the first byte.
    VFaceShapeModelLinear untagged;
    ASSERT_TRUE(untagged.load(path("untagged_linear.bin")));
    expect_small_linear(untagged, 4, 1.0, 7, 1);
    // The writer's bytes equal the struct-written ones.
    ASSERT_TRUE(tagged->save(path("again_tagged.bin"), true));
    ASSERT_TRUE(untagged.save(path("again_untagged.bin"), false));
    EXPECT_EQ(visiontest::file_bytes(path("again_tagged.bin")), visiontest::file_bytes(path("tagged_linear.bin")));
    EXPECT_EQ(visiontest::file_bytes(path("again_untagged.bin")),
              visiontest::file_bytes(path("untagged_linear.bin")));
    // The same tagged file through load.
    VFaceShapeModelLinear loaded;
    EXPECT_TRUE(loaded.load(path("tagged_linear.bin")));
    expect_small_linear(loaded, 4, 1.0, 7, 1);
}

TEST_F(FaceShapeModelFileTest, StructWrittenTwoViewFileReadsAndWritesBack)
{
    need_reference();
    const std::shared_ptr<VFaceShapeModelBase> m = VFaceShapeModelBase::create_from_file(path("tagged_two_view.bin"));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->inq_shape_model_type(), HLXFaceLib::FACE_SHAPE_MODEL_MULTI_VIEW);
    ASSERT_EQ(m->inq_no_models(), 2);
    const VFaceShapeModelMultiView& mv = *static_cast<VFaceShapeModelMultiView*>(m.get());
    expect_small_linear(mv.inq_models()[0], 4, 1.0, 7, 1);
    expect_small_linear(mv.inq_models()[1], 2, 2.0, -3, 0);
    EXPECT_EQ(m->inq_no_points(), 3);
    ASSERT_TRUE(m->save(path("again_two_view.bin"), true));
    EXPECT_EQ(visiontest::file_bytes(path("again_two_view.bin")), visiontest::file_bytes(path("tagged_two_view.bin")));
    // A linear model refuses the multi-view tag.
    visiontest::Messages messages;
    VFaceShapeModelLinear linear;
    EXPECT_FALSE(linear.load(path("tagged_two_view.bin")));
    EXPECT_TRUE(messages.has(wrong_type));
}

TEST_F(FaceShapeModelFileTest, UntaggedFilesAreRefusedByTheFactory)
{
    need_reference();
    // The two-view body without its tag.
    const QByteArray tagged = visiontest::file_bytes(path("tagged_two_view.bin"));
    ASSERT_TRUE(visiontest::put_file_bytes(path("untagged_two_view.bin"), tagged.mid(8)));
    for (const char* name : {"untagged_two_view.bin", "untagged_linear.bin"}) {
        visiontest::Messages messages;
        EXPECT_EQ(VFaceShapeModelBase::create_from_file(path(name)), nullptr);
        EXPECT_TRUE(messages.has("Shape model type not stored in " + path(name) + "no file read")) << name;
    }
    // The multi-view model loads the untagged body.
    VFaceShapeModelMultiView mv;
    EXPECT_TRUE(mv.load(path("untagged_two_view.bin")));
    EXPECT_EQ(mv.inq_no_models(), 2);
    ASSERT_TRUE(mv.save(path("again_untagged_two_view.bin"), false));
    EXPECT_EQ(visiontest::file_bytes(path("again_untagged_two_view.bin")), tagged.mid(8));
}

TEST_F(FaceShapeModelFileTest, HarvestedModelRoundTrips)
{
    const Shapes shapes = read_shapes();
    ASSERT_FALSE(shapes.seen.empty());
    VFaceShapeModelLinear m = build_model(shapes.seen);
    m.set_extra_value(12);
    for (bool tag : {true, false}) {
        ASSERT_TRUE(m.save(path("model.bin"), tag));
        VFaceShapeModelLinear back;
        ASSERT_TRUE(back.load(path("model.bin")));
        EXPECT_EQ(back.inq_mean(), m.inq_mean());
        EXPECT_EQ(back.inq_covariance(), m.inq_covariance());
        EXPECT_EQ(back.inq_eigenvectors(), m.inq_eigenvectors());
        EXPECT_EQ(back.inq_eigenvalues(), m.inq_eigenvalues());
        EXPECT_EQ(back.inq_extra_value(), 12);
        EXPECT_EQ(back.inq_external_points_flag(), 1);
        visiontest::Messages messages;
        EXPECT_EQ(VFaceShapeModelBase::create_from_file(path("model.bin")) != nullptr, tag);
        EXPECT_EQ(messages.count(), tag ? 0u : 1u);
    }
}

TEST_F(FaceShapeModelFileTest, FactoryTypes)
{
    EXPECT_EQ(VFaceShapeModelBase::create_shape_model(0)->inq_shape_model_type(), 0);
    EXPECT_EQ(VFaceShapeModelBase::create_shape_model(1)->inq_shape_model_type(), 1);
    visiontest::Messages messages;
    EXPECT_EQ(VFaceShapeModelBase::create_shape_model(2), nullptr);
    EXPECT_TRUE(messages.has("VFaceShapeModelBase::create_shape_mode: model_type not recognised"));
    EXPECT_EQ(VFaceShapeModelBase::inq_shape_model_type_stored_flag(), -999);
    // A tag naming type 2: no model.
    const int bad[2] = {-999, 2};
    ASSERT_TRUE(visiontest::put_file_bytes(path("type2.bin"), QByteArray(reinterpret_cast<const char*>(bad), 8)));
    EXPECT_EQ(VFaceShapeModelBase::create_from_file(path("type2.bin")), nullptr);
}

TEST_F(FaceShapeModelFileTest, TypeTestOnAnOpenFile)
{
    struct Case {
        std::vector<int> values;
        bool ok;
        long pos;
    };
    const std::vector<Case> cases = {{{-999, 0, 5}, true, 8}, {{-999, 1, 5}, false, -1}, {{5, 0, 0}, true, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(visiontest::put_file_bytes(
            path("t.bin"), QByteArray(reinterpret_cast<const char*>(c.values.data()), 4 * c.values.size())));
        VFile file(path("t.bin"), VFile::READ);
        VFaceShapeModelLinear m;
        visiontest::Messages messages;
        EXPECT_EQ(m.test_if_shape_model_type_correct(&file), c.ok) << c.values[0] << " " << c.values[1];
        if (c.ok)
            EXPECT_EQ(file.inq_pos(), c.pos);
        else
            EXPECT_TRUE(messages.has(wrong_type));
    }
    // write_model_type writes the tag and the type.
    {
        VFile file(path("tag.bin"), VFile::WRITE);
        VFaceShapeModelMultiView mv;
        EXPECT_TRUE(mv.write_model_type(&file));
    }
    const int want[2] = {-999, 1};
    EXPECT_EQ(visiontest::file_bytes(path("tag.bin")), QByteArray(reinterpret_cast<const char*>(want), 8));
}

TEST_F(FaceShapeModelFileTest, MissingFileThrows)
{
    VFaceShapeModelLinear m;
    EXPECT_THROW(m.load(path("absent.bin")), HLXVisionLib::VException);
    EXPECT_THROW(VFaceShapeModelBase::create_from_file(path("absent.bin")), HLXVisionLib::VException);
}

TEST_F(FaceShapeModelFileTest, ZeroViewsReadAsAnEmptyModel)
{
    const int values[3] = {-999, 1, 0};
    ASSERT_TRUE(visiontest::put_file_bytes(path("zero.bin"), QByteArray(reinterpret_cast<const char*>(values), 12)));
    const std::shared_ptr<VFaceShapeModelBase> m = VFaceShapeModelBase::create_from_file(path("zero.bin"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->inq_no_models(), 0);
    EXPECT_EQ(m->inq_no_points(), 0);
}

TEST_F(FaceShapeModelFileTest, DamagedFilesAreRefused)
{
    need_reference();
    const QByteArray linear = visiontest::file_bytes(path("tagged_linear.bin"));
    const QByteArray two = visiontest::file_bytes(path("tagged_two_view.bin"));
    ASSERT_GT(linear.size(), 100);
    // Cut anywhere: null, never a crash.
    for (const QByteArray* whole : {&linear, &two})
        for (int n = 0; n < whole->size(); ++n) {
            ASSERT_TRUE(visiontest::put_file_bytes(path("cut.bin"), whole->left(n)));
            visiontest::Messages messages;
            EXPECT_EQ(VFaceShapeModelBase::create_from_file(path("cut.bin")), nullptr) << n << " bytes";
        }
    // The first view's mean of the wrong shape: the read fails and the
    // second view stays empty.
    {
        QByteArray bad = two;
        const int cols = 2, rows = 3;
        std::memcpy(bad.data() + 12 + 4, &cols, 4);
        std::memcpy(bad.data() + 12 + 8, &rows, 4);
        ASSERT_TRUE(visiontest::put_file_bytes(path("bad_view.bin"), bad));
        visiontest::Messages messages;
        VFaceShapeModelMultiView mv;
        EXPECT_FALSE(mv.load(path("bad_view.bin")));
        ASSERT_EQ(mv.inq_no_models(), 2);
        EXPECT_EQ(mv.inq_models()[0].inq_no_points(), 0);
        EXPECT_EQ(mv.inq_models()[1].inq_no_points(), 0);
    }
    // A view count far beyond the bytes left.
    QByteArray huge = two;
    const int count = 0x7fffffff;
    std::memcpy(huge.data() + 8, &count, 4);
    ASSERT_TRUE(visiontest::put_file_bytes(path("huge.bin"), huge));
    {
        visiontest::Messages messages;
        EXPECT_EQ(VFaceShapeModelBase::create_from_file(path("huge.bin")), nullptr);
    }
    // Sizes that disagree: the mean's row count, the covariance's columns,
    // the eigenvectors' columns, the eigenvalue count. Each array header is
    // 24 bytes: 5, columns, rows, 1, 1, 1.
    const int mean_at = 8, cov_at = mean_at + 24 + 6 * 8, vec_at = cov_at + 24 + 36 * 8, val_at = vec_at + 24 + 24 * 8;
    struct Patch {
        int offset;
        int cols, rows;
    };
    // Each patch keeps the element count, so only the shapes disagree.
    for (const Patch& p : {Patch{mean_at, 2, 3}, Patch{cov_at, 4, 9}, Patch{vec_at, 3, 8}, Patch{val_at, 2, 2}}) {
        QByteArray bad = linear;
        std::memcpy(bad.data() + p.offset + 4, &p.cols, 4);
        std::memcpy(bad.data() + p.offset + 8, &p.rows, 4);
        ASSERT_TRUE(visiontest::put_file_bytes(path("bad.bin"), bad));
        visiontest::Messages messages;
        EXPECT_EQ(VFaceShapeModelBase::create_from_file(path("bad.bin")), nullptr) << "patch at " << p.offset;
        VFaceShapeModelLinear m;
        EXPECT_FALSE(m.load(path("bad.bin")));
        EXPECT_EQ(m.inq_no_points(), 0);
    }
    // A value that is not a number in the covariance.
    {
        QByteArray bad = linear;
        const double nan = std::nan("");
        bad.replace(cov_at + 24 + 8 * 7, 8, reinterpret_cast<const char*>(&nan), 8);
        ASSERT_TRUE(visiontest::put_file_bytes(path("bad.bin"), bad));
        visiontest::Messages messages;
        EXPECT_EQ(VFaceShapeModelBase::create_from_file(path("bad.bin")), nullptr);
    }
    // Fewer eigenvalues than eigenvector rows: one value dropped.
    {
        QByteArray bad = linear.left(val_at);
        const int header[6] = {5, 1, 3, 1, 1, 1};
        bad.append(reinterpret_cast<const char*>(header), 24);
        bad.append(linear.mid(val_at + 24, 3 * 8));
        bad.append(linear.right(8));
        ASSERT_TRUE(visiontest::put_file_bytes(path("bad.bin"), bad));
        visiontest::Messages messages;
        EXPECT_EQ(VFaceShapeModelBase::create_from_file(path("bad.bin")), nullptr);
    }
}

TEST_F(FaceShapeModelFileTest, ViewsFromSeparateFiles)
{
    need_reference();
    VFaceShapeModelMultiView mv;
    EXPECT_TRUE(mv.load_from_string_vector(HLXVisionLib::VStringVector()));
    EXPECT_EQ(mv.inq_no_models(), 0);
    HLXVisionLib::VStringVector two;
    two.push_back(VString(path("tagged_linear.bin")));
    two.push_back(VString(path("untagged_linear.bin")));
    const VFaceShapeModelMultiView from_paths(two);
    ASSERT_EQ(from_paths.inq_no_models(), 2);
    expect_small_linear(from_paths.inq_models()[1], 4, 1.0, 7, 1);
    EXPECT_DOUBLE_EQ(from_paths.inq_noise_fraction(), 0.1);
    // A multi-view file among them: the wrong type, and the later views empty.
    HLXVisionLib::VStringVector bad;
    bad.push_back(VString(path("tagged_two_view.bin")));
    bad.push_back(VString(path("tagged_linear.bin")));
    visiontest::Messages messages;
    EXPECT_FALSE(mv.load_from_string_vector(bad));
    EXPECT_TRUE(messages.has(wrong_type));
    ASSERT_EQ(mv.inq_no_models(), 2);
    EXPECT_EQ(mv.inq_models()[1].inq_no_points(), 0);
}

}  // namespace
