/*
 * Runs BodyModelProject through its public interface with GoogleTest: opening pictures, adding
 * people, copying, bone and curve validity, and curve priors. The fixture gives each test its own
 * data folder with a trained skeleton positioner in it, and a project made from a non-empty
 * picture reads that folder while it is being constructed, so files a test depends on must be
 * written first. Many tests then follow two parallel lists, the original persons and their warped
 * copies, and check that an operation leaves both in agreement. Message collectors opened around a
 * call show which warnings it printed.
 */
#include "BodySculpting/Project/BodyModelProject.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Project/ImageLoader.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMoG.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "tests/BodySculpting/Curves/TrainingArrayTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonPositionerTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <string>
#include <vector>

using BodySculpting::BodyCurve;
using BodySculpting::BodyCurveSet;
using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using BodySculpting::BodyModels;
using BodySculpting::ImageLoader;
using BodySculpting::Skeleton;
using BodySculpting::SkeletonEdge;
using BodySculpting::SkeletonPositionerMoG;
using HLXFaceLib::VFaceResult;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// Looked for in both directions: absent when the trained file loads, present when the file is
// missing or holds garbage.
const char* const k_positioner_warning = "Failed to load skeleton positioner\n";

// A data folder holding a positioner trained on generated people (built
// once for the suite, copied into each test's folder).
class ProjectData
{
public:
    // The function-local static is constructed on the first call, so the first test pays for the
    // training and later ones reuse the file. An empty string means that generating the data or
    // saving the result failed.
    static const std::string& positioner_file()
    {
        static ProjectData data;
        return data.file;
    }

private:
    ProjectData()
    {
        // This folder is a local and ends with the constructor, which is why the trained
        // positioner is saved into the member directory instead: that one lives as long as the
        // static object.
        bodytest::ScratchDataFolder folder;
        // Leaving here keeps the file name empty, which SetUp turns into a test failure.
        if (!folder.write_training_file(400, 31))
            return;
        const SkeletonPositionerMoG trained("rotated_x_y", 2);
        file = scratch.file("skeleton_positioner.bin");
        // Clearing the name after a failed save keeps the rule that a non-empty name stands for a
        // written file.
        if (!trained.save(VString(file.c_str())))
            file.clear();
    }
    kytest::ScratchDir scratch;
    std::string file;
};

// GoogleTest constructs a new fixture for each test, so a test may delete or overwrite the
// positioner in its folder without affecting the others.
class BodyModelProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its positioner file.
        ASSERT_FALSE(ProjectData::positioner_file().empty());
        // QFile::copy does not overwrite; it returns false if the target exists, so this relies on
        // the folder having no positioner yet.
        ASSERT_TRUE(QFile::copy(QString::fromStdString(ProjectData::positioner_file()),
                                QString::fromStdString(data.file("skeleton_positioner.bin"))));
    }

    // A grey picture of that size saved as a PNG in the data folder.
    std::string picture(const std::string& name, unsigned int width, unsigned int height)
    {
        // VImage takes the height before the width, the reverse of this helper's own parameters.
        VImage image(height, width, 3);
        // Fills the buffer as width * height * 3 consecutive bytes with values cycling from 40 to
        // 46.
        for (unsigned int i = 0; i < width * height * 3; ++i)
            image.inq_data_ptr()[i] = static_cast<unsigned char>(40 + i % 7);
        const std::string path = data.file(name);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(image.save(VString(path.c_str())));
        return path;
    }

    // A project on a 1000 x 800 picture with the data files loaded.
    std::unique_ptr<BodyModelProject> loaded_project()
    {
        // Collects the messages printed during loading and ends with this function, so a collector
        // the test opens later starts without them.
        visiontest::Messages quiet;
        // Height first again: 800 rows of 1000 pixels. The data files are read inside this
        // constructor, so anything written to the folder afterwards is not seen by this project.
        return std::make_unique<BodyModelProject>(VImage(800, 1000, 3));
    }

    bodytest::ScratchDataFolder data;
};

// The point is the centre of the rectangle, so faces with the same x and y but different heights
// are nested: at (500, 200), a 60 x 30 face spans y 185 to 215, inside the 170 to 230 of a 60 x 60
// one.
VFaceResult face_at(double x, double y, double w, double h)
{
    VFaceResult face;
    face.rect = VRect(VPoint2D(x, y), w, h, 0.0);
    face.yaw_model = 2;
    face.mean_yaw = 0.25;
    return face;
}

// Every bone's valid flag over all persons.
std::vector<bool> validity(BodyModels* models)
{
    // The flags follow one another person by person, 15 bones each, so bone j of the second person
    // is at index 15 + j.
    std::vector<bool> out;
    for (const SkeletonEdge* b : models->inq_skeleton_bones())
        out.push_back(b->valid);
    return out;
}

}  // namespace

// --- Construction and data files ------------------------------------------------------------

TEST_F(BodyModelProjectTest, AnEmptyPictureLoadsNoDataFiles)
{
    // Opened before the project so that it catches what the constructor prints.
    visiontest::Messages m;
    // The braces matter: with parentheses around VImage() this line would declare a function
    // instead of an object.
    const BodyModelProject project{VImage()};
    EXPECT_EQ(m.count(), 0u);
    EXPECT_EQ(project.inq_image_status(), 1u);
    EXPECT_EQ(project.inq_skeleton_positioner(), nullptr);
    EXPECT_EQ(project.inq_skin_map_estimator(), nullptr);
    ASSERT_NE(project.inq_image_data(), nullptr);
    // The parts point back to the project that holds them; the copy test checks the same links
    // again on a copied project.
    EXPECT_EQ(project.inq_image_data()->inq_project(), &project);
    EXPECT_EQ(project.inq_bone_priorities()->inq_project(), &project);
    EXPECT_FALSE(project.inq_image_data()->inq_original_image_exists());
    EXPECT_EQ(project.inq_no_body_models(), 0u);
    EXPECT_EQ(project.inq_no_warped_body_models(), 0u);
}

TEST_F(BodyModelProjectTest, DataFilesLoadOrWarnAndWorkGoesOn)
{
    {
        // The trained positioner loads; the skin network is not there, which
        // warns once and leaves no estimator.
        visiontest::Messages m;
        // A picture 500 wide and 400 high; being non-empty, it makes the constructor read the data
        // files.
        const BodyModelProject project{VImage(400, 500, 3)};
        EXPECT_EQ(project.inq_image_status(), 0u);
        ASSERT_NE(project.inq_skeleton_positioner(), nullptr);
        // A dimension count above 0 tells a loaded positioner from an unloaded one, since the
        // pointer is non-null in both cases.
        EXPECT_GT(project.inq_skeleton_positioner()->inq_model_no_dims(), 0u);
        EXPECT_FALSE(m.has(k_positioner_warning));
        EXPECT_EQ(project.inq_skin_map_estimator(), nullptr);
        int network = 0;
        // rfind with position 0 can match only at the very start, so this counts messages that
        // begin with the text. The comparison adds 0 or 1 each time.
        for (const std::string& t : m.texts())
            network += t.rfind("BodyModelProject::load_data -- the skin network cannot be loaded", 0) == 0;
        EXPECT_EQ(network, 1);
        // The statistics' reference models sit on collapsed placeholder
        // skeletons until they are posed: that warns nothing.
        for (const std::string& t : m.texts()) {
            EXPECT_EQ(t.find("degenerate"), std::string::npos) << t;
            EXPECT_EQ(t.find("coincide"), std::string::npos) << t;
            EXPECT_EQ(t.find("foreshortening"), std::string::npos) << t;
        }
    }
    struct Case {
        const char* name;
        QByteArray bytes;  // empty: no file
    };
    const Case cases[] = {{"missing", QByteArray()}, {"garbage", QByteArray("not a mixture at all")}};
    for (const Case& c : cases) {
        // Clears what SetUp or the previous case left. The result is ignored because there may be
        // nothing to remove, as in the second case.
        QFile::remove(QString::fromStdString(data.file("skeleton_positioner.bin")));
        if (!c.bytes.isEmpty()) {
            // The QFile closes at the end of this block, which flushes the bytes before the
            // project below reads the file.
            QFile f(QString::fromStdString(data.file("skeleton_positioner.bin")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        visiontest::Messages m;
        BodyModelProject project{VImage(400, 500, 3)};
        EXPECT_TRUE(m.has(k_positioner_warning)) << c.name;
        // The unloaded positioner serves: a new person keeps the standard
        // skeleton of its face.
        ASSERT_NE(project.inq_skeleton_positioner(), nullptr) << c.name;
        // Zero dimensions marks the positioner as unloaded, for a file that is absent as well as
        // for one that cannot be parsed.
        EXPECT_EQ(project.inq_skeleton_positioner()->inq_model_no_dims(), 0u) << c.name;
        EXPECT_TRUE(project.add_new_body(face_at(250, 100, 40, 40))) << c.name;
        EXPECT_EQ(project.inq_no_body_models(), 1u) << c.name;
    }
}

TEST_F(BodyModelProjectTest, LoadingAPhotograph)
{
    const std::string good = picture("good.png", 640, 480);
    // Its height of 1000 exceeds that of the good picture, so the narrow width alone gets it
    // refused.
    const std::string small = picture("small.png", 299, 1000);
    {
        visiontest::Messages quiet;
        const BodyModelProject project{VString(good.c_str())};
        EXPECT_EQ(project.inq_image_status(), 0u);
        EXPECT_EQ(project.inq_image_data()->inq_original_image_width(), 640);
        EXPECT_EQ(project.inq_image_data()->inq_original_image_height(), 480);
        EXPECT_NE(project.inq_skeleton_positioner(), nullptr);
    }
    {
        // Too small: the loader's code, and no data files.
        visiontest::Messages quiet;
        // Starting from an empty picture means there is no positioner beforehand, so the null
        // check below shows that the refused load did not read the data files.
        BodyModelProject project{VImage()};
        EXPECT_FALSE(project.load(VString(small.c_str())));
        EXPECT_EQ(project.inq_image_status(), static_cast<unsigned int>(ImageLoader::status_too_small));
        EXPECT_EQ(project.inq_skeleton_positioner(), nullptr);
        EXPECT_FALSE(project.inq_image_data()->inq_original_image_exists());
    }
    {
        // A missing file prints one line and changes nothing.
        auto project = loaded_project();
        // A person is added first so that the failed load has something it could lose.
        const auto person = bodytest::standing_model_at(0, 1.0, false);
        ASSERT_TRUE(project->add_new_body(person.get()));
        // Opened after the project is built, so the warnings from loading the data files are not
        // among these messages.
        visiontest::Messages m;
        EXPECT_FALSE(project->load(VString(data.file("absent.jpg").c_str())));
        EXPECT_TRUE(m.has("BodyModelProject::BodyModelProject -- file does not exist"));
        EXPECT_EQ(project->inq_no_body_models(), 1u);
        EXPECT_EQ(project->inq_image_status(), 0u);
        EXPECT_TRUE(project->inq_image_data()->inq_original_image_exists());
        // A photograph replaces everything: new lists, the picture, status 0.
        EXPECT_TRUE(project->load(VString(good.c_str())));
        EXPECT_EQ(project->inq_no_body_models(), 0u);
        EXPECT_EQ(project->inq_image_data()->inq_original_image_width(), 640);
        EXPECT_NE(project->inq_skeleton_positioner(), nullptr);
    }
}

// --- People ----------------------------------------------------------------------------

TEST_F(BodyModelProjectTest, ANewPersonFromAFace)
{
    auto project = loaded_project();
    // A face with zero width or zero height is refused, and neither attempt leaves a person
    // behind.
    EXPECT_FALSE(project->add_new_body(face_at(500, 200, 0, 80)));
    EXPECT_FALSE(project->add_new_body(face_at(500, 200, 80, 0)));
    EXPECT_EQ(project->inq_no_body_models(), 0u);

    const VFaceResult face = face_at(500, 200, 60, 60);
    ASSERT_TRUE(project->add_new_body(face));
    ASSERT_EQ(project->inq_no_body_models(), 1u);
    BodyModel* person = project->inq_body_model(0);
    EXPECT_EQ(person->inq_project(), project.get());
    EXPECT_EQ(person->inq_no_curve_sets(), 0u);
    EXPECT_EQ(person->inq_face()->inq_face_result(), face);
    // The positioner placed every joint.
    for (unsigned int j = 0; j < 16; ++j)
        EXPECT_TRUE(person->inq_skeleton()->inq_vertex_position(static_cast<int>(j)).set_flag) << j;
    // The belly button is predicted a quarter of the way from the pelvis to
    // the chest, and not set.
    const Skeleton* s = person->inq_skeleton();
    const VPoint2D chest = s->inq_vertex_position(VString("chest")), pelvis = s->inq_vertex_position(VString("pelvis"));
    EXPECT_FALSE(person->inq_belly_button().set_flag);
    // Example: with the pelvis at y 400 and the chest at y 200, the prediction is 400 + (200 -
    // 400) / 4 = 350, nearer to the pelvis.
    EXPECT_NEAR(person->inq_belly_button().x, pelvis.x + (chest.x - pelvis.x) / 4, 1e-9);
    EXPECT_NEAR(person->inq_belly_button().y, pelvis.y + (chest.y - pelvis.y) / 4, 1e-9);
    // Image y grows downwards, so a point below the face centre at y 200 has a larger y.
    EXPECT_GT(person->inq_belly_button().y, 200.0);

    // Overlap with the face there: exactly 0.5 (half its height, same
    // centre) is a new person, anything above is the same one.
    EXPECT_FALSE(project->add_new_body(face_at(500, 200, 60, 31)));
    // The refusals are checked before the accepted face, because that one adds a second person for
    // later faces to overlap with. Here 60 x 31 inside 60 x 60 gives 1860 / 3600, about 0.517, the
    // face itself gives 1, and 60 x 30 gives exactly 0.5.
    EXPECT_FALSE(project->add_new_body(face));
    EXPECT_EQ(project->inq_no_body_models(), 1u);
    EXPECT_TRUE(project->add_new_body(face_at(500, 200, 60, 30)));
    EXPECT_EQ(project->inq_no_body_models(), 2u);
}

TEST_F(BodyModelProjectTest, PersonsFromModels)
{
    auto project = loaded_project();
    auto given = bodytest::shaped_model();
    // A face rectangle that is not the skeleton's: the copy's comes from the
    // skeleton again.
    given->inq_face()->set_face_rect(VRect(VPoint2D(10, 10), 5, 5, 0));
    ASSERT_TRUE(project->add_new_body(given.get()));
    // The same model is accepted twice: adding from a model does not apply the overlap rule that
    // turns away a repeated face.
    ASSERT_TRUE(project->add_new_body(given.get()));
    ASSERT_EQ(project->inq_no_body_models(), 2u);
    BodyModel* copy = project->inq_body_model(1);
    EXPECT_NE(copy, given.get());
    EXPECT_EQ(copy->inq_project(), project.get());
    EXPECT_EQ(copy->inq_no_curve_sets(), 5u);
    const VRect rect = copy->inq_face()->inq_face_rect(), expected = given->inq_skeleton()->inq_face_rect();
    EXPECT_NEAR(rect.center.x, expected.center.x, 1e-9);
    EXPECT_NEAR(rect.width, expected.width, 1e-9);
    // Adding people also sets up the bone priorities; the order read next is the reference for the
    // call after it.
    EXPECT_TRUE(project->inq_bone_priorities()->inq_is_initialised());

    // initialize_body_model: one person, the order untouched.
    const std::vector<int> order = project->inq_bone_priorities()->inq_order().inq_order();
    // Replaces the two persons by one instead of appending a third.
    ASSERT_TRUE(project->initialize_body_model(given.get()));
    EXPECT_EQ(project->inq_no_body_models(), 1u);
    EXPECT_EQ(project->inq_body_model(0)->inq_project(), project.get());
    EXPECT_EQ(project->inq_bone_priorities()->inq_order().inq_order(), order);

    visiontest::Messages m;
    // The cast gives the null pointer the model type and so selects that overload, not the one
    // taking a face.
    EXPECT_FALSE(project->add_new_body(static_cast<const BodyModel*>(nullptr)));
    EXPECT_FALSE(project->initialize_body_model(nullptr));
    // Two rejected calls, two messages in total, and the person from before is still there.
    EXPECT_EQ(m.count(), 2u);
    EXPECT_EQ(project->inq_no_body_models(), 1u);
}

// A person added from a model has its curves' visibility set at once: in
// a picture, some of every set's valid curves are visible (none were before
// the setter ran); without a picture every valid curve is.
TEST_F(BodyModelProjectTest, APersonFromAModelHasItsCurvesVisibilitySet)
{
    auto given = bodytest::shaped_model();
    // Empties the visibility in the given model, so whatever the added copies show was computed
    // while adding them.
    for (BodyCurve* c : given->inq_curves())
        c->visibility = HLXVisionLib::VPartition();
    auto project = loaded_project();
    ASSERT_TRUE(project->add_new_body(given.get()));
    const BodyModel* added = project->inq_body_model(0);
    for (unsigned int s = 0; s < added->inq_no_curve_sets(); ++s) {
        int visible = 0;
        // Samples each valid curve at its start, its end and half its spline count, for example 2
        // for a curve of 4 splines. Curves outside the picture may have none of these visible, so
        // the test asks for at least one visible curve in each set.
        for (const BodyCurve* c : added->inq_curve_set(s)->inq_curves())
            if (c->curve_valid && (c->inq_start_visible() || c->inq_end_visible() ||
                             c->inq_visible(0.5 * c->params.no_splines)))
                ++visible;
        EXPECT_GT(visible, 0) << s;
    }
    // The given model's visibility is still empty, so the visible ends found below come from
    // adding it to a project with an empty picture.
    BodyModelProject bare{VImage()};
    ASSERT_TRUE(bare.add_new_body(given.get()));
    for (const BodyCurve* c : bare.inq_body_model(0)->inq_curves())
        if (c->curve_valid) {
            EXPECT_TRUE(c->inq_start_visible());
            EXPECT_TRUE(c->inq_end_visible());
        }
}

TEST_F(BodyModelProjectTest, WarpedModelsAreCopiesWithoutSkinMaps)
{
    auto project = loaded_project();
    BodyModels persons;
    bodytest::fill_persons(&persons, 2, false);
    // Called for its side effect: asking for the skin map creates it, so the first person has one
    // that the warped copies must drop.
    persons.inq_body_model(0)->inq_skin_map();
    project->set_body_models(persons);
    ASSERT_EQ(project->inq_no_body_models(), 2u);
    EXPECT_EQ(project->inq_body_models()->inq_project(), project.get());
    EXPECT_EQ(project->inq_body_model(1)->inq_project(), project.get());
    EXPECT_TRUE(project->inq_body_model(0)->inq_has_skin_map());
    // Comparing serialised bytes checks the contents of the two lists without naming each field.
    EXPECT_EQ(bodytest::stream_bytes(*project->inq_body_models()), bodytest::stream_bytes(persons));

    // Not forced, but the warped list is still empty, so it is filled.
    project->initialise_warped_body_models(false);
    ASSERT_EQ(project->inq_no_warped_body_models(), 2u);
    BodyModel* first = project->inq_warped_body_model(0);
    EXPECT_FALSE(first->inq_has_skin_map());
    EXPECT_EQ(first->inq_project(), project.get());
    // The first person in the given list has a skin map and its warped copy has none, yet the
    // bytes agree: the skin map is not part of the stream.
    EXPECT_EQ(bodytest::stream_bytes(*project->inq_warped_body_models()), bodytest::stream_bytes(persons));

    // Not forced, a warped list stays; forced, it is copied again.
    project->inq_body_models()->delete_last_model();
    project->initialise_warped_body_models(false);
    // The same address shows that the models were kept, not replaced by equal ones.
    EXPECT_EQ(project->inq_warped_body_model(0), first);
    EXPECT_EQ(project->inq_no_warped_body_models(), 2u);
    project->initialise_warped_body_models(true);
    EXPECT_EQ(project->inq_no_warped_body_models(), 1u);

    // The given list still holds a skin map on its first person, so this path has to drop it as
    // well.
    project->set_warped_body_models(persons);
    EXPECT_EQ(project->inq_no_warped_body_models(), 2u);
    EXPECT_FALSE(project->inq_warped_body_model(0)->inq_has_skin_map());
    EXPECT_EQ(project->inq_warped_body_models()->inq_project(), project.get());
}

TEST_F(BodyModelProjectTest, CopiesAndAssignment)
{
    auto project = loaded_project();
    ASSERT_TRUE(project->add_new_body(face_at(500, 200, 60, 60)));
    project->initialise_warped_body_models(true);
    project->inq_bone_priorities()->inq();

    // Assigning to itself changes nothing, not even which models are held.
    BodyModel* held = project->inq_body_model(0);
    // The bytes alone would also match if the models had been rebuilt with equal contents;
    // together with the held pointer they show that nothing was replaced.
    const std::vector<unsigned char> bytes = bodytest::stream_bytes(*project->inq_body_models());
    BodyModelProject& same = *project;
    *project = same;
    EXPECT_EQ(project->inq_body_model(0), held);
    EXPECT_EQ(bodytest::stream_bytes(*project->inq_body_models()), bytes);

    const BodyModelProject copy(*project);
    EXPECT_EQ(copy.inq_skin_map_estimator(), nullptr);
    EXPECT_EQ(copy.inq_image_status(), 0u);
    EXPECT_EQ(bodytest::stream_bytes(*copy.inq_body_models()), bytes);
    EXPECT_EQ(bodytest::stream_bytes(*copy.inq_warped_body_models()),
              bodytest::stream_bytes(*project->inq_warped_body_models()));
    // The models are duplicated, not shared. Their back pointers have to name the copy, or they
    // would dangle once the source project is destroyed.
    EXPECT_NE(copy.inq_body_model(0), held);
    EXPECT_EQ(copy.inq_body_model(0)->inq_project(), &copy);
    EXPECT_EQ(copy.inq_warped_body_model(0)->inq_project(), &copy);
    EXPECT_EQ(copy.inq_body_models()->inq_project(), &copy);
    ASSERT_NE(copy.inq_skeleton_positioner(), nullptr);
    // Equal dimensions at a different address: the copy has a positioner of its own.
    EXPECT_NE(copy.inq_skeleton_positioner(), project->inq_skeleton_positioner());
    EXPECT_EQ(copy.inq_skeleton_positioner()->inq_model_no_dims(),
              project->inq_skeleton_positioner()->inq_model_no_dims());
    EXPECT_EQ(copy.inq_bone_priorities()->inq_order().inq_order(),
              project->inq_bone_priorities()->inq_order().inq_order());
    EXPECT_EQ(copy.inq_bone_priorities()->inq_project(), &copy);
    EXPECT_EQ(copy.inq_image_data()->inq_project(), &copy);
    EXPECT_EQ(copy.inq_image_data()->inq_original_image_width(), 1000);

    // Two projects without a positioner are still two projects: assignment
    // copies the persons.
    BodyModelProject a{VImage()}, b{VImage()};
    const auto person = bodytest::standing_model_at(0, 1.0, false);
    ASSERT_TRUE(b.add_new_body(person.get()));
    // Differs from the status 1 that an empty picture gives, so finding 4 in the target shows that
    // the status was assigned too.
    b.set_image_status(4);
    a = b;
    EXPECT_EQ(a.inq_no_body_models(), 1u);
    EXPECT_EQ(a.inq_image_status(), 4u);
    EXPECT_EQ(a.inq_skeleton_positioner(), nullptr);
}

// --- Validity -----------------------------------------------------------------------------

TEST_F(BodyModelProjectTest, BoneValidityFromCurvesAndForeshortening)
{
    auto project = loaded_project();
    BodyModels persons;
    bodytest::fill_persons(&persons, 2, true);
    // 0.3 lies exactly on the limit. Bones are dropped below it, so foreshortening rejects none
    // here and the curve sets' result can be compared alone.
    for (unsigned int i = 0; i < 2; ++i)
        bodytest::set_foreshortening(persons.inq_body_model(i)->inq_skeleton(), 0.3, {});
    project->set_body_models(persons);
    project->initialise_warped_body_models(true);
    const VRect image_rect = project->inq_image_data()->inq_original_image_rect();

    // Every estimate at 0.3: the curve sets alone decide.
    BodyModels reference(persons);
    for (BodyCurveSet* set : reference.inq_curve_sets())
        set->update_bone_validity(image_rect, 0.5);
    project->update_bone_validity(image_rect, 0.5);
    EXPECT_EQ(validity(project->inq_body_models()), validity(&reference));
    EXPECT_EQ(validity(project->inq_warped_body_models()), validity(&reference));

    // Below 0.3 a bone becomes invalid, in both lists; above it, an invalid
    // bone is not made valid again.
    for (SkeletonEdge* b : project->inq_body_models()->inq_skeleton_bones())
        b->valid = true;
    // The second person gets 0.9 everywhere except bone 4, which at 0.29 falls just below the
    // limit. The first person keeps 0.3.
    bodytest::set_foreshortening(project->inq_body_model(1)->inq_skeleton(), 0.9, {{4, 0.29}});
    // A bone invalidated by hand whose estimate is not below the limit: the update must leave it
    // as it is.
    project->inq_body_model(0)->inq_skeleton()->inq_edges()[11]->valid = false;
    // With 0.0 in place of 0.5 the curve sets reject nothing here, so the two prepared bones are
    // the whole expected result.
    project->update_bone_validity(image_rect, 0.0);
    const std::vector<bool> original = validity(project->inq_body_models());
    EXPECT_FALSE(original[15 + 4]);
    EXPECT_FALSE(original[11]);
    // Flags and estimates were changed in the original list alone, so agreement means the outcome
    // was carried over to the warped one.
    EXPECT_EQ(validity(project->inq_warped_body_models()), original);
    // Counting the invalid bones catches any that were dropped in addition to the two named above.
    int invalid = 0;
    for (bool v : original)
        invalid += v ? 0 : 1;
    EXPECT_EQ(invalid, 2);

    // Curve validity follows the bones, in both lists.
    project->update_curve_validity();
    // The second person is the one with the foreshortened bone, so its curves are compared with a
    // skeleton that is not entirely valid.
    for (BodyModels* list : {project->inq_body_models(), project->inq_warped_body_models()})
        for (const BodyCurve* c : list->inq_body_model(1)->inq_curves())
            EXPECT_EQ(c->curve_valid, c->inq_bone()->valid) << c->params.bone_name.to_std_string();
}

TEST_F(BodyModelProjectTest, AllBonesValidThenPruned)
{
    auto project = loaded_project();
    BodyModels persons;
    // The second person stands off the right edge of the 1000-pixel picture
    // with its left side outside.
    persons.push_back(bodytest::standing_model_at(300).release());
    persons.push_back(bodytest::standing_model_at(780).release());
    project->set_body_models(persons);
    project->initialise_warped_body_models(true);
    // Starting with every bone invalid means each valid flag seen later was set by the call under
    // test.
    for (SkeletonEdge* b : project->inq_body_models()->inq_skeleton_bones())
        b->valid = false;
    project->set_all_edges_valid_for_testing();
    const std::vector<bool> original = validity(project->inq_body_models());
    // The first person is inside: every bone valid.
    for (unsigned int j = 0; j < 15; ++j)
        EXPECT_TRUE(original[j]) << j;
    // The second person's left arm and leg (x > 1000) are pruned; the
    // spine stays valid.
    const Skeleton* second = project->inq_body_model(1)->inq_skeleton();
    for (unsigned int j = 0; j < 15; ++j) {
        const SkeletonEdge* b = second->inq_edges()[j];
        // Requires pruning where both ends lie beyond the right edge. A bone that crosses the edge
        // is left unchecked by this loop.
        if (b->inq_vertex1_position().x > 1000 && b->inq_vertex2_position().x > 1000) {
            EXPECT_FALSE(original[15 + j]) << j;
        }
    }
    // Fixed bones of the second person, at 15 + 6 = 21, 15 + 13 = 28 and 15 + 8 = 23. They hold
    // even if the condition in the loop above were never met.
    EXPECT_FALSE(original[15 + 6]);
    EXPECT_FALSE(original[15 + 13]);
    EXPECT_TRUE(original[15 + 8]);
    EXPECT_EQ(validity(project->inq_warped_body_models()), original);
}

// --- Curve statistics ------------------------------------------------------------------------

namespace {

// The base sets the level around which the priors come out. The tests use 1.0 for men and 2.5 for
// women, so that the source of a prior can be read from its mean.
bool write_training(const std::string& path, double base, unsigned int seed)
{
    HLXVisionLib::VFile f(VString(path.c_str()), HLXVisionLib::VFile::WRITE);
    return bodytest::noisy_training_array(24, seed, base, 0.2).write_as_float(&f);
}

// The mean of the current prior of set s of a person.
HLXVisionLib::VArray prior_mean(const BodyModel* person, unsigned int s)
{
    // Reads the current prior, which can differ from the original one kept beside it; the last
    // test compares that original separately.
    return person->inq_curve_set(s)->inq_curve_positioner()->inq_gaussian().inq_mean();
}

}  // namespace

TEST_F(BodyModelProjectTest, CurveStatisticsFromTheDataFolder)
{
    // Both files must exist before the project is made, because its constructor reads them.
    ASSERT_TRUE(write_training(data.file("body_models_male_array.bin"), 1.0, 5));
    ASSERT_TRUE(write_training(data.file("body_models_female_array.bin"), 2.5, 6));
    auto project = loaded_project();
    ASSERT_NE(project->inq_male_stats(), nullptr);
    ASSERT_NE(project->inq_female_stats(), nullptr);
    EXPECT_TRUE(project->inq_male_stats()->inq_initialised());
    EXPECT_TRUE(project->inq_male_stats()->inq_male());
    EXPECT_TRUE(project->inq_female_stats()->inq_initialised());
    EXPECT_FALSE(project->inq_female_stats()->inq_male());
    // The statistics are loaded, but this flag stays false until init_curve_stats has handed
    // priors to the persons.
    EXPECT_FALSE(project->inq_curve_stats_initialised());

    // A woman and a man, their sets still without priors.
    BodyModels persons;
    bodytest::fill_persons(&persons, 2, false);
    // The first person keeps its default sex, female, so the two persons draw on different
    // statistics.
    persons.inq_body_model(1)->inq_face()->set_female(false);
    for (unsigned int i = 0; i < 2; ++i)
        for (BodyCurveSet* set : persons.inq_body_model(i)->inq_curve_sets())
            set->inq_curve_positioner()->set_gaussian(HLXVisionLib::VProbModelMVarGauss());
    project->set_body_models(persons);
    project->initialise_warped_body_models(true);
    EXPECT_FALSE(project->inq_curve_stats_initialised());

    // Called without an index, it serves all persons in both lists.
    project->init_curve_stats(false);
    EXPECT_TRUE(project->inq_curve_stats_initialised());
    for (BodyModels* list : {project->inq_body_models(), project->inq_warped_body_models()})
        for (unsigned int i = 0; i < 2; ++i) {
            BodyModel* person = list->inq_body_model(i);
            BodySculpting::BodyCurveSetComputeStats* stats =
                i == 0 ? project->inq_female_stats() : project->inq_male_stats();
            for (unsigned int s = 0; s < 5; ++s) {
                // The statistics are asked with each person's own skeleton and curve set, and the
                // means must then be equal exactly, without a tolerance.
                const HLXVisionLib::VArray expected =
                    stats->inq_stats(*person->inq_skeleton(), person->inq_curve_set(s)).inq_mean();
                EXPECT_TRUE(prior_mean(person, s) == expected) << i << " " << s;
            }
        }
    // The woman's priors lie near 2.5, the man's near 1.
    EXPECT_NEAR(prior_mean(project->inq_body_model(0), 0).inq_mean_all(), 2.5, 0.3);
    EXPECT_NEAR(prior_mean(project->inq_body_model(1), 0).inq_mean_all(), 1.0, 0.3);

    // One person at a time; out of range warns.
    project->inq_warped_body_model(1)->inq_curve_set(2)->inq_curve_positioner()->set_gaussian(
        HLXVisionLib::VProbModelMVarGauss());
    // The index selects the second person and the final true the warped list. The prior emptied
    // just before is filled again and matches the original person's.
    EXPECT_TRUE(project->init_curve_stats(false, 1, true));
    EXPECT_TRUE(prior_mean(project->inq_warped_body_model(1), 2) == prior_mean(project->inq_body_model(1), 2));
    {
        visiontest::Messages m;
        // There are two persons, so index 2 is one past the end and -1 one before the start. Each
        // call is tried on a different list.
        EXPECT_FALSE(project->init_curve_stats(false, 2, false));
        EXPECT_FALSE(project->init_curve_stats(false, -1, true));
        EXPECT_EQ(m.count(), 2u);
    }

    // The collections reach the project's statistics too.
    project->inq_body_models()->compute_curve_stats();
    EXPECT_TRUE(prior_mean(project->inq_body_model(1), 3) ==
                project->inq_male_stats()
                    ->inq_stats(*project->inq_body_model(1)->inq_skeleton(), project->inq_body_model(1)->inq_curve_set(3))
                    .inq_mean());

    // Copies carry statistics of their own.
    const BodyModelProject copy(*project);
    ASSERT_NE(copy.inq_male_stats(), nullptr);
    EXPECT_NE(copy.inq_male_stats(), project->inq_male_stats());
    // Equal training data in a separate object, so the copy does not depend on the source project
    // staying alive.
    EXPECT_TRUE(copy.inq_male_stats()->inq_training_vectors() == project->inq_male_stats()->inq_training_vectors());
    EXPECT_TRUE(copy.inq_curve_stats_initialised());
}

TEST_F(BodyModelProjectTest, MissingStatisticsWarnAndTheUnitPriorServes)
{
    visiontest::Messages m;
    const BodyModelProject project{VImage(400, 500, 3)};
    // A message counts once if it reports an unreadable file and names either of the two arrays,
    // so 2 means one warning for each file.
    int missing = 0;
    for (const std::string& t : m.texts())
        missing += t.find("Cannot read data file") != std::string::npos &&
                   (t.find("body_models_male_array.bin") != std::string::npos ||
                    t.find("body_models_female_array.bin") != std::string::npos);
    EXPECT_EQ(missing, 2);
    // The folder and the file name meet with one separator.
    for (const std::string& t : m.texts())
        EXPECT_EQ(t.find("//body_models_"), std::string::npos) << t;
    ASSERT_NE(project.inq_male_stats(), nullptr);
    // The statistics object exists even without its file; the flag tells whether it holds data.
    EXPECT_FALSE(project.inq_male_stats()->inq_initialised());
    // Giving the list its project here is what lets compute_curve_stats reach the uninitialised
    // statistics.
    BodyModels persons(const_cast<BodyModelProject*>(&project));
    bodytest::fill_persons(&persons, 1, false);
    persons.compute_curve_stats();
    const HLXVisionLib::VArray mean = prior_mean(persons.inq_body_model(0), 0);
    // A minimum and a maximum of 1 together mean that every element of the mean is exactly 1.
    EXPECT_EQ(mean.inq_min_val(), 1.0);
    EXPECT_EQ(mean.inq_max_val(), 1.0);
}

TEST_F(BodyModelProjectTest, OlderFilesTakeEveryPersonsPriorsFromTheFemaleStatistics)
{
    ASSERT_TRUE(write_training(data.file("body_models_male_array.bin"), 1.0, 7));
    ASSERT_TRUE(write_training(data.file("body_models_female_array.bin"), 2.5, 8));
    auto source = loaded_project();
    BodyModels persons;
    bodytest::fill_persons(&persons, 1, true);
    // A man, so that priors from the female statistics can be told apart from those his own sex
    // would give.
    persons.inq_body_model(0)->inq_face()->set_female(false);
    source->set_body_models(persons);
    source->initialise_warped_body_models(true);
    kytest::ScratchDir dir;
    // The same source is written once in each format, and the file name tells the cases apart in
    // the checks below.
    for (const char* name : {"walk.bin", "walk.xml"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(source->save_binary_xml_old(VString(path.c_str()))) << name;
        // A fresh project for each format, with statistics read from the same data folder, so
        // nothing carries over from the first round.
        auto back = loaded_project();
        ASSERT_TRUE(back->load_binary_xml_old(VString(path.c_str()), false, false)) << name;
        // The binary form has no face records: a woman by default. The XML
        // one keeps the man, whose priors still come from the female
        // statistics.
        // (The original prior: the XML reader then takes the stored
        // constraints into the current one.)
        BodyModel* person = back->inq_body_model(0);
        // Evaluates to true for the binary file and false for the XML one, so one line covers both
        // expectations.
        EXPECT_EQ(person->inq_face()->inq_female(), std::string(name) == "walk.bin") << name;
        for (unsigned int s = 0; s < 5; ++s) {
            const HLXVisionLib::VArray expected =
                back->inq_female_stats()->inq_stats(*person->inq_skeleton(), person->inq_curve_set(s)).inq_mean();
            EXPECT_TRUE(person->inq_curve_set(s)->inq_curve_positioner()->inq_original_gaussian().inq_mean() ==
                        expected)
                << name << " " << s;
        }
        // The current prior is held to the female level as well, with a tolerance because it need
        // not equal the original. Male statistics would give a mean near 1.0.
        EXPECT_NEAR(prior_mean(person, 0).inq_mean_all(), 2.5, 0.3) << name;
    }
}
