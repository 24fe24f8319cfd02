// The cascaded-regression engine: the model file it chooses, what a file of
// several models yields, its statuses and warnings on a folder without or
// with damaged model files, sessions refused until it is ready or without
// a usable side model, and direct landmark queries.
#include "HLXFaceLib/FaceFinder/VCascadedRegression.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/FaceFinder/VCascadedRegressionFFSession.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelRefiner.h"
#include "HLXFaceLib/Landmarks/VFFInitCR.h"
#include "tests/HLXFaceLib/FaceFinder/FaceFinderTestSupport.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace HLXFaceLib;
using facefindertest::BoxInitialiser;
using facefindertest::EngineWithInitialiser;
using facefindertest::ModelFolder;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// Builds a refiner of one stage whose regressor is made from zero shifts, so a file can hold a
// refiner without its moving any landmark. The type is the only thing that differs between calls,
// and the tests use it to tell refiners apart.
std::shared_ptr<VCascadedRegressionModelRefiner> refiner(int type)
{
    auto r = std::make_shared<VCascadedRegressionModelRefiner>();
    r->set_refiner_type(type);
    r->set_crop_size(32);
    // Counted after the type is set, so that the regressor's input length fits this refiner's own
    // points: one SIFT descriptor of 128 values for each of the k points.
    const unsigned k = r->inq_feature_indices().inq_no_elements();
    r->feature_sets.push_back(cascadetest::sift());
    r->regressors.push_back(cascadetest::constant_regressor(k * 128, cascadetest::shifts(k, 0.0, 0.0)));
    return r;
}

// A sparse (ten-point) frontal cascade.
std::shared_ptr<VCascadedRegressionModelFrontal> sparse_cascade()
{
    // The mean shape, the 10 * 128 = 1280 regressor inputs and the ten shifts must all agree on
    // ten points; change one and the others must follow.
    auto m = std::make_shared<VCascadedRegressionModelFrontal>();
    m->set_crop_size(64);
    m->set_rect_scale(1.5);
    const VPoint2DVec u = facefindertest::unit_face();
    VPoint2DVec ten;
    for (unsigned i = 0; i < 10; ++i)
        ten.push_back(u[i]);
    m->mean_shape = ten;
    m->feature_sets.push_back(cascadetest::sift());
    m->regressors.push_back(cascadetest::constant_regressor(10 * 128, cascadetest::shifts(10, 0.0, 0.0)));
    return m;
}

// A failed ASSERT here marks the test as failed but returns only from this helper, so the calling
// test still runs on.
void write_file(const std::string& path, const std::vector<std::shared_ptr<const VCascadedRegressionModelBase>>& models)
{
    ASSERT_TRUE(VCascadedRegressionModelFile::write_models(path.c_str(), models));
}

// A file that cannot be opened gives an empty array, the same as an empty file; a caller that
// needs real contents has to check the size.
QByteArray read_bytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file. Truncating matters when the new bytes are fewer than the old: without
// it the old tail would stay and a cut file would not be cut.
void write_bytes(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Makes a new picture at each call, 200 rows by 240 columns with three layers.
std::shared_ptr<const VImage> picture() { return std::make_shared<VImage>(cascadetest::textured(200, 240, 3)); }

}  // namespace

// Creation needs no existing folder, as the paths here are only strings. The status is 1 until
// init has run; the other tests then see 0 for success and 2 for failure.
TEST(CascadedRegressionEngine, CreatedOnAFolderAndNotYetInitialised)
{
    const std::shared_ptr<VFaceFinderBase> engine = VFaceFinderBase::create_face_finder(ZUString("/some/folder"));
    auto cr = std::dynamic_pointer_cast<VCascadedRegression>(engine);
    ASSERT_TRUE(cr);
    // One owner, and the engine can hand out references to itself.
    EXPECT_EQ(engine.use_count(), 2);
    // shared_from_this works only on an object already owned by a shared_ptr. The extra reference
    // it returns is gone at the end of the statement.
    EXPECT_EQ(cr->shared_from_this().get(), engine.get());
    EXPECT_EQ(cr->inq_init_status(), 1);
    EXPECT_TRUE(VString(cr->inq_init_error_code()).to_std_string().empty());
    EXPECT_EQ(cr->inq_cr_model(), CR_MODEL_REFINE);
    // The path is put together from the folder and the kind of model; the doubled extension is
    // part of the expected name.
    EXPECT_EQ(cr->inq_cr_filename().to_std_string(), "/some/folder/cr/cr_refine_mp_jr_mr_er.bin.bin");
    // A folder given with a trailing slash yields no doubled slash, and the model kind without a
    // file yields an empty path.
    EXPECT_EQ(VCascadedRegression(VString("/f/"), CR_MODEL_UPDATER).inq_cr_filename().to_std_string(),
              "/f/track/cr_updater.bin");
    EXPECT_TRUE(VCascadedRegression(VString("/f"), CR_MODEL_NONE).inq_cr_filename().to_std_string().empty());
    facepictures::WarningTexts warnings;
    // Both ways of asking for a session answer with a null pointer while the status is 1, so
    // callers must test the result.
    EXPECT_EQ(engine->new_session(picture()), nullptr);
    EXPECT_EQ(cr->new_feature_finder_session(picture()), nullptr);
    // An attribute model replaces the one held.
    auto a = std::make_shared<BoxInitialiser>();
    engine->set_attribute_prediction_model(a);
    EXPECT_EQ(engine->inq_attribute_prediction_model(), a);
    engine->set_attribute_prediction_model(nullptr);
    // Only the local pointer is left, which shows that setting null made the engine give up its
    // share.
    EXPECT_EQ(a.use_count(), 1);
}

TEST(CascadedRegressionEngine, MissingModelFileWarnsAndFails)
{
    ModelFolder folder(false, true);
    VCascadedRegression engine(ZUString(folder.path().c_str()));
    // In place before init runs, since init's warning is what gets counted.
    facepictures::WarningTexts warnings;
    EXPECT_EQ(engine.init(), 2);
    EXPECT_EQ(engine.inq_init_status(), 2);
    EXPECT_EQ(warnings.count_containing("VCascadedRegression::init() - error: VCascadedRegression::init file " +
                                        folder.cascade_path() + " not found"),
              1);
    EXPECT_TRUE(VString(engine.inq_init_error_code()).to_std_string().empty());
    EXPECT_EQ(engine.new_session(picture()), nullptr);

    // No model file at all: the empty path is not found.
    VCascadedRegression none;
    EXPECT_EQ(none.init(), 2);
    // The same collector still holds the first engine's warning. That one has a path between
    // "file" and "not found", so the two spaces here match the empty path alone and the count is
    // 1.
    EXPECT_EQ(warnings.count_containing("VCascadedRegression::init() - error: VCascadedRegression::init file  not found"), 1);

    // Around a given model: refuses sessions before init, and init (no
    // file) clears the model.
    VCascadedRegression around(new VCascadedRegressionModelFrontal(*facefindertest::still_cascade()));
    ASSERT_TRUE(around.inq_main_model());
    EXPECT_EQ(around.inq_init_status(), 1);
    EXPECT_EQ(around.new_feature_finder_session(picture()), nullptr);
    EXPECT_EQ(around.init(), 2);
    EXPECT_FALSE(around.inq_main_model());
}

// Calls load_cr_model directly rather than through init, so neither the status nor the mesh
// networks play a part: only the sorting of a file's records into main model, refiners and
// initialiser is tested.
TEST(CascadedRegressionEngine, ModelsOfAFile)
{
    kytest::ScratchDir dir;
    // Main model, refiners in file order, a sparse model as initialiser.
    const std::string mixed = dir.file("mixed.bin");
    // The records are mixed on purpose. Refiner 1, full cascade, sparse cascade, refiner 0 must
    // give the full cascade as main model, refiners in the order 1, 0, and an initialiser from the
    // sparse one.
    write_file(mixed, {refiner(1), facefindertest::still_cascade(), sparse_cascade(), refiner(0)});
    VCascadedRegression a;
    a.load_cr_model(mixed.c_str());
    ASSERT_TRUE(a.inq_main_model());
    EXPECT_FALSE(a.inq_main_model()->inq_is_sparse());
    EXPECT_EQ(a.inq_main_model()->inq_modelname().to_std_string(), facefindertest::still_cascade()->inq_modelname().to_std_string());
    ASSERT_EQ(a.inq_refiners().size(), 2u);
    // The cast is unchecked and relies on this list holding nothing but refiners.
    EXPECT_EQ(static_cast<VCascadedRegressionModelRefiner&>(*a.inq_refiners()[0]).inq_refiner_type(), 1);
    EXPECT_EQ(static_cast<VCascadedRegressionModelRefiner&>(*a.inq_refiners()[1]).inq_refiner_type(), 0);
    EXPECT_TRUE(dynamic_cast<VFFInitCR*>(a.inq_initialiser().get()));

    // A sparse model alone is the main model, and no initialiser.
    const std::string sparse = dir.file("sparse.bin");
    write_file(sparse, {sparse_cascade(), refiner(2)});
    VCascadedRegression b;
    b.load_cr_model(sparse.c_str());
    ASSERT_TRUE(b.inq_main_model());
    EXPECT_TRUE(b.inq_main_model()->inq_is_sparse());
    EXPECT_FALSE(b.inq_initialiser());
    EXPECT_EQ(b.inq_refiners().size(), 1u);

    // A later main model replaces an earlier one; a damaged record ends the
    // reading and keeps what came before.
    const std::string two = dir.file("two.bin");
    auto second = facefindertest::still_cascade();
    // The crop size of 48 is the mark by which the later main model is recognised after loading.
    second->set_crop_size(48);
    write_file(two, {facefindertest::still_cascade(), second, refiner(0)});
    QByteArray bytes = read_bytes(two);
    // Taking 40 bytes off the end damages only the last record, the refiner. Both cascades before
    // it stay whole, so the second is expected as main model and the list of refiners stays empty.
    const QByteArray cut = bytes.left(bytes.size() - 40);
    write_bytes(two, cut);
    VCascadedRegression c;
    c.load_cr_model(two.c_str());
    ASSERT_TRUE(c.inq_main_model());
    EXPECT_EQ(static_cast<VCascadedRegressionModelFrontal&>(*c.inq_main_model()).inq_crop_size(), 48u);
    EXPECT_TRUE(c.inq_refiners().empty());

    // A file that cannot be opened throws the file's exception.
    VCascadedRegression d;
    // The scratch folder never gets a none.bin. Where init turns a missing file into status 2 and
    // a warning, this call lets the exception through to its caller.
    EXPECT_ANY_THROW(d.load_cr_model(dir.file("none.bin").c_str()));
}

// Whole model files are not enough: the failed init also leaves no main model behind, so the
// engine does not stay half loaded.
TEST(CascadedRegressionEngine, InitWithoutTheMeshNetworksFails)
{
    // The folder holds the models but not the face networks.
    ModelFolder folder;
    VCascadedRegression engine(ZUString(folder.path().c_str()));
    facepictures::WarningTexts warnings;
    EXPECT_EQ(engine.init(), 2);
    EXPECT_EQ(warnings.count_containing("VCascadedRegression::init() - error: the face mesh networks are not installed"), 1);
    EXPECT_FALSE(engine.inq_main_model());
    EXPECT_EQ(engine.new_session(picture()), nullptr);
}

// The two files fail at different points. A damaged cascade makes init itself fail with 2, while a
// missing or damaged side model leaves init at 0 and shows only when a session is asked for. The
// initialiser passed in lets init succeed without the mesh networks, which this folder lacks.
TEST(CascadedRegressionEngine, DamagedFilesGiveFailureOrNoSession)
{
    struct Case
    {
        const char* what;
        bool damage_cascade;  // else the side model
        // Zero or more keeps that many leading bytes; -3 matches no branch below and leaves the
        // file whole.
        int keep_bytes;       // -1: flip the bytes from flip_at
        // The value -2 removes the file. It is tested before keep_bytes, whose value then has no
        // effect.
        int flip_at;
        int status;           // of init
        bool session;
    };
    const Case cases[] = {
        {"cascade cut inside its first record", true, 30, 0, 2, false},
        {"cascade of no bytes", true, 0, 0, 2, false},
        {"cascade with its type tag flipped", true, -1, 0, 2, false},
        {"side model missing", false, 0, -2, 0, false},
        {"side model cut", false, 100, 0, 0, false},
        {"side model with its tag flipped", false, -1, 0, 0, false},
        {"side model with a flipped count", false, -1, 8, 0, false},
        {"both whole", false, -3, 0, 0, true},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that one case's damage does not carry over to the next.
        ModelFolder folder;
        const std::string path = c.damage_cascade ? folder.cascade_path() : folder.side_model_path();
        QByteArray bytes = read_bytes(path);
        // Shows that the file was read and is long enough for the damage to be real: the cuts keep
        // at most 100 bytes and the flips reach no further than byte 11.
        ASSERT_GT(bytes.size(), 200) << c.what;
        if (c.flip_at == -2)
            QFile::remove(QString::fromStdString(path));
        else if (c.keep_bytes >= 0)
            write_bytes(path, bytes.left(c.keep_bytes));
        else if (c.keep_bytes == -1) {
            // Inverts four bytes, for example 8 to 11 when flip_at is 8. Inverting changes every
            // bit, so each byte is sure to differ whatever it held.
            for (int i = c.flip_at; i < c.flip_at + 4; ++i)
                bytes[i] = char(~bytes[i]);
            write_bytes(path, bytes);
        }
        EngineWithInitialiser engine(folder.path(), std::make_shared<BoxInitialiser>());
        facepictures::WarningTexts warnings;
        EXPECT_EQ(engine.init(), c.status) << c.what;
        if (c.status == 2) {
            EXPECT_EQ(warnings.count_containing("VCascadedRegression::init() - error: "), 1) << c.what;
        }
        const auto session = engine.new_session(picture());
        EXPECT_EQ(session != nullptr, c.session) << c.what;
        // The collector spans both init and new_session, so the warning may come from either. At
        // least one is asked for, not an exact number.
        if (!c.session && c.status == 0) {
            EXPECT_GE(warnings.count_containing("side shape model"), 1) << c.what;
        }
    }
}

// Asks the engine for landmarks on a given rectangle, with no session in between, first before
// init and then after it.
TEST(CascadedRegressionEngine, DirectLandmarkQueries)
{
    ModelFolder folder;
    auto init = std::make_shared<BoxInitialiser>();
    EngineWithInitialiser engine(folder.path(), init);
    VFaceResult face;
    // Centred in the 240 by 200 picture, so the 80 by 80 box lies wholly inside it.
    face.rect = VRect(VPoint2D(120, 100), 80, 80, 0.0);
    const VImage rgb = cascadetest::textured(200, 240, 3);
    // Not ready: empty point sets, one per face.
    EXPECT_EQ(engine.inq_ky_features(rgb, face).inq_no_points(), 0u);
    // The result keeps one entry per face even when nothing could be computed, so callers can
    // index it by face.
    const auto none = engine.inq_ky_features(rgb, std::vector<VFaceResult>{face, face});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[1].inq_no_points(), 0u);

    ASSERT_EQ(engine.init(), 0);
    const VPoint2DVec p = engine.inq_ky_features(rgb, face);
    ASSERT_EQ(p.inq_no_points(), 49u);
    // The still cascade keeps the initialiser's points.
    const VPoint2DVec start = facefindertest::face_in(face.rect);
    for (unsigned i = 0; i < 49; ++i) {
        EXPECT_NEAR(p[i].x, start[i].x, 1e-6) << i;
        EXPECT_NEAR(p[i].y, start[i].y, 1e-6) << i;
    }
    // A grey picture works as its RGB copy.
    VImage grey(200, 240, 1);
    for (unsigned r = 0; r < 200; ++r)
        for (unsigned c = 0; c < 240; ++c)
            grey.set(r, c, 0, rgb.inq(r, c, 1));
    const VPoint2DVec from_grey = engine.inq_ky_features(grey, face);
    const VPoint2DVec from_copy = engine.inq_ky_features(grey.inq_gray_to_rgb(), face);
    ASSERT_EQ(from_grey.inq_no_points(), 49u);
    // Compared exactly, without a tolerance: if the query widens the grey picture as
    // inq_gray_to_rgb does, both runs work on the same pixels.
    for (unsigned i = 0; i < 49; ++i)
        EXPECT_EQ(from_grey[i].x, from_copy[i].x) << i;
    // The pointer is to a const picture, so the conversion shows as a new picture put into the
    // pointer passed in. The local grey was copied and keeps its single layer.
    std::shared_ptr<const VImage> shared = std::make_shared<VImage>(grey);
    engine.img_gray_to_rgb(shared);
    EXPECT_EQ(shared->inq_no_layers(), 3u);
}

// Uses the plain engine, whose init needs the real networks. One bad graph among the copied files
// must be enough to fail it.
TEST(CascadedRegressionEngine, DamagedMeshNetworksFailTheInit)
{
    REQUIRE_FACE_FINDER();
    struct Case
    {
        const char* what;
        const char* file;  // of the face networks' folder
        int damage;        // 0 none, 1 missing, 2 cut in half, 3 one byte flipped
        int status;
    };
    // The whole set comes first as the control: it shows that the copied files work, so the later
    // failures are due to the damage.
    const Case cases[] = {
        {"whole", "facemesh-192.pb", 0, 0},
        {"lips graph missing", "facemesh-lips.pb", 1, 2},
        {"main graph cut", "facemesh-192.pb", 2, 2},
        {"eye graph with a byte flipped", "facemesh-right-eye.pb", 3, 2},
    };
    const std::string networks = kytest::data_dir() + "/face_networks/";
    for (const Case& c : cases) {
        ModelFolder folder;
        // QFile::copy neither creates folders nor overwrites files, so the folder is made first
        // and each case starts from a new one.
        QDir().mkpath(QString::fromStdString(folder.path() + "/face_networks"));
        for (const char* f : {"manifest.txt", "facemesh-192.pb", "facemesh-lips.pb", "facemesh-left-eye.pb",
                              "facemesh-right-eye.pb"})
            ASSERT_TRUE(QFile::copy(QString::fromStdString(networks + f),
                                    QString::fromStdString(folder.path() + "/face_networks/" + f)))
                << f;
        const std::string path = folder.path() + "/face_networks/" + c.file;
        QByteArray bytes = read_bytes(path);
        if (c.damage == 1)
            QFile::remove(QString::fromStdString(path));
        else if (c.damage == 2)
            write_bytes(path, bytes.left(bytes.size() / 2));
        else if (c.damage == 3) {
            // Flips a single bit and keeps the length, so a check for presence or size alone would
            // not notice this damage.
            bytes[bytes.size() / 3] = char(bytes[bytes.size() / 3] ^ 0x40);
            write_bytes(path, bytes);
        }
        VCascadedRegression engine(ZUString(folder.path().c_str()));
        facepictures::WarningTexts warnings;
        EXPECT_EQ(engine.init(), c.status) << c.what;
        // A failed init warns exactly once whatever the kind of damage, and the undamaged set
        // gives no such warning.
        EXPECT_EQ(warnings.count_containing("VCascadedRegression::init() - error: the face mesh networks are not installed"),
                  c.status == 2 ? 1 : 0)
            << c.what;
        EXPECT_EQ(engine.new_session(picture()) != nullptr, c.status == 0) << c.what;
    }
}
