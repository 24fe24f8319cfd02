// The cascaded-regression face-finder session with a still cascade and an
// initialiser of known points: 51-point faces, the suppression of
// overlapping detections (with and without a verifier), the score limit,
// refused crops, attributes from the attribute model, and the searches'
// use of the detection.
#include "HLXFaceLib/FaceFinder/VCascadedRegressionFFSession.h"

#include "HLXFaceLib/FaceFinder/VFaceVerificationPIFBase.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelBase.h"
#include "tests/HLXFaceLib/FaceFinder/FaceFinderTestSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace HLXFaceLib;
using facefindertest::BoxInitialiser;
using facefindertest::EngineWithInitialiser;
using facefindertest::ModelFolder;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

const int H = 300, W = 400;

std::shared_ptr<const VImage> picture() { return std::make_shared<VImage>(cascadetest::textured(H, W, 3)); }

VFaceResult square(double cx, double cy, double side)
{
    VFaceResult d;
    d.rect = VRect(VPoint2D(cx, cy), side, side, 0.0);
    return d;
}

// Scores a fit by where its first point lies (to a pixel), from a table;
// 0 for a place not in it. Counts its calls and their mirror flags.
class TableVerifier : public VFaceVerificationPIFBase
{
public:
    double verify(const VCascadedRegressionModelBase* model, const VPoseIndexedFeaturesStateBase* features,
                  const VCascadedRegressionResult& result, bool mirrored) const override
    {
        ++calls;
        mirrored_calls += mirrored ? 1 : 0;
        had_model &= model != nullptr;
        had_features &= features != nullptr;
        const auto it = scores.find(int(std::lround(result.features[0].x)));
        return it == scores.end() ? 0.0 : it->second;
    }
    std::map<int, double> scores;
    mutable int calls = 0, mirrored_calls = 0;
    mutable bool had_model = true, had_features = true;
};

// The engine, its folder and a picture, ready.
struct Rig
{
    explicit Rig(std::shared_ptr<BoxInitialiser> init = std::make_shared<BoxInitialiser>())
        : init(init), engine(folder.path(), init), image(picture())
    {
        status = engine.init();
    }
    // A session with a verifier (the engine's own sessions have none).
    std::shared_ptr<VCascadedRegressionFFSession> verified(std::shared_ptr<const VFaceVerificationPIFBase> v)
    {
        return std::make_shared<VCascadedRegressionFFSession>(ZUString(folder.path().c_str()), image,
                                                              engine.new_feature_finder_session(image), v, nullptr,
                                                              engine.inq_main_model());
    }
    std::shared_ptr<VCascadedRegressionFFSession> plain()
    {
        return std::dynamic_pointer_cast<VCascadedRegressionFFSession>(engine.new_session(image));
    }
    ModelFolder folder;
    std::shared_ptr<BoxInitialiser> init;
    EngineWithInitialiser engine;
    std::shared_ptr<const VImage> image;
    int status = -1;
};

// The x of the first point of a face placed in the square (the
// initialiser's answer, kept by the still cascade).
int first_x(const VFaceResult& d) { return int(std::lround(facefindertest::face_in(d.rect)[0].x)); }

}  // namespace

TEST(CascadedRegressionSession, FacesHave51PointsWhereTheFitPutThem)
{
    Rig rig;
    ASSERT_EQ(rig.status, 0);
    auto s = rig.plain();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->inq_side_shape_model());
    const VFaceResult d = square(200, 150, 120);
    std::unique_ptr<FaceFinderFace> face(s->find_face_from_face_det(d, false));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->inq_no_locations(), 51);
    const VPoint2DVec start = facefindertest::face_in(d.rect);
    for (int i = 0; i < 49; ++i) {
        EXPECT_NEAR(face->inq_location(i).x, start[unsigned(i)].x, 1e-6) << i;
        EXPECT_NEAR(face->inq_location(i).y, H - start[unsigned(i)].y, 1e-6) << i;
    }
    // The two completed points are the side model's completion of the 49
    // (the model read from the folder's file, 7 modes), inside the face.
    const auto side = VFaceShapeModelBase::create_from_file(rig.folder.side_model_path().c_str());
    ASSERT_TRUE(side);
    VPoint2DVec partial = start;
    partial.resize(51);
    const VPoint2DVec completed = side->inq_fill_missing(partial, 7);
    ASSERT_EQ(completed.inq_no_points(), 51u);
    const VRect box(start, true);
    for (int i = 49; i < 51; ++i) {
        EXPECT_NEAR(face->inq_location(i).x, completed[unsigned(i)].x, 1e-9) << i;
        EXPECT_NEAR(face->inq_location(i).y, H - completed[unsigned(i)].y, 1e-9) << i;
        EXPECT_TRUE(box.inq_contains_point(VPoint2D(face->inq_location(i).x, H - face->inq_location(i).y))) << i;
    }
    // The initialiser's attribute, as probabilities.
    ASSERT_EQ(face->inq_attributes().count("pred_sex"), 1u);
    EXPECT_NEAR(face->inq_attributes().at("pred_sex")[1], 0.75, 1e-12);

    // Through the base's search on a detection.
    FaceFinderResults results;
    EXPECT_TRUE(s->find_features(&results, d, false));
    ASSERT_EQ(results.inq_n_faces(), 1);
    EXPECT_EQ(results.inq_face(0)->inq_no_locations(), 51);
}

TEST(CascadedRegressionSession, OverlapsAboveAFifthMakeOneFace)
{
    Rig rig;
    ASSERT_EQ(rig.status, 0);
    auto s = rig.plain();
    ASSERT_TRUE(s);
    struct Case
    {
        const char* what;
        std::vector<VFaceResult> detections;
        int faces;
    };
    // Squares of side 100 shifted by t overlap by (100 - t) / 100.
    const Case cases[] = {
        {"overlap 0.6", {square(150, 150, 100), square(190, 150, 100)}, 1},
        {"overlap exactly 0.2", {square(150, 150, 100), square(230, 150, 100)}, 2},
        {"overlap 0.19", {square(150, 150, 100), square(231, 150, 100)}, 2},
        {"three overlapping one another", {square(150, 150, 100), square(170, 150, 100), square(160, 160, 100)}, 1},
        {"apart", {square(100, 150, 80), square(300, 150, 80)}, 2},
        {"none", {}, 0},
    };
    for (const Case& c : cases) {
        FaceFinderResults results;
        s->add_confident_faces(c.detections, &results);
        ASSERT_EQ(results.inq_n_faces(), c.faces) << c.what;
        // Without a verifier the first of each group stays.
        if (c.faces >= 1) {
            EXPECT_NEAR(results.inq_face(0)->inq_location(0).x, facefindertest::face_in(c.detections[0].rect)[0].x, 1e-6)
                << c.what;
        }
    }
}

TEST(CascadedRegressionSession, VerifierPicksTheBestOfAGroupAndDropsWeakFits)
{
    Rig rig;
    ASSERT_EQ(rig.status, 0);
    const std::vector<VFaceResult> group = {square(150, 150, 100), square(170, 150, 100), square(160, 160, 100)};
    auto v = std::make_shared<TableVerifier>();
    v->scores[first_x(group[0])] = 0.3;
    v->scores[first_x(group[1])] = 0.8;
    v->scores[first_x(group[2])] = 0.8;  // a tie: the earlier stays
    auto s = rig.verified(v);
    FaceFinderResults results;
    s->add_confident_faces(group, &results);
    ASSERT_EQ(results.inq_n_faces(), 1);
    EXPECT_NEAR(results.inq_face(0)->inq_location(0).x, facefindertest::face_in(group[1].rect)[0].x, 1e-6);
    // Two calls per fit, one mirrored, with the model and feature state.
    EXPECT_EQ(v->calls, 6);
    EXPECT_EQ(v->mirrored_calls, 3);
    EXPECT_TRUE(v->had_model);
    EXPECT_TRUE(v->had_features);

    // A fit scoring exactly 0.01: accepted alone, not added.
    const VFaceResult weak = square(200, 150, 90);
    v->scores = {{first_x(weak), 0.01}};
    std::unique_ptr<FaceFinderFace> alone(s->find_face_from_face_det(weak, false));
    EXPECT_TRUE(alone);
    FaceFinderResults none;
    s->add_confident_faces({weak}, &none);
    EXPECT_EQ(none.inq_n_faces(), 0);
    double score = -5;
    EXPECT_TRUE(s->find_face(weak, &score));
    EXPECT_EQ(score, 0.01);
    // Below 0.01: refused unless accepted whatever its score.
    v->scores = {{first_x(weak), 0.005}};
    EXPECT_EQ(std::unique_ptr<FaceFinderFace>(s->find_face_from_face_det(weak, false)), nullptr);
    EXPECT_NE(std::unique_ptr<FaceFinderFace>(s->find_face_from_face_det(weak, true)), nullptr);
}

TEST(CascadedRegressionSession, RefusedCropGivesNoFace)
{
    // The initialiser gives no points for rectangles under 500 pixels wide.
    Rig rig(std::make_shared<BoxInitialiser>(500.0));
    ASSERT_EQ(rig.status, 0);
    auto s = rig.plain();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->find_face(square(200, 150, 100), nullptr), nullptr);
    EXPECT_EQ(std::unique_ptr<FaceFinderFace>(s->find_face_from_face_det(square(200, 150, 100), true)), nullptr);
    FaceFinderResults results;
    s->add_confident_faces({square(200, 150, 100), square(100, 100, 60)}, &results);
    EXPECT_EQ(results.inq_n_faces(), 0);
    EXPECT_GE(rig.init->calls.load(), 4);
    EXPECT_FALSE(s->find_features(&results, square(200, 150, 100), true));
}

TEST(CascadedRegressionSession, AttributesFromTheAttributeModel)
{
    Rig rig;
    ASSERT_EQ(rig.status, 0);
    // An attribute model whose mouth scores say shut.
    class MouthModel : public VFFInitBase
    {
    public:
        VFeaturesResultBase init_points(const VImage&, const VRect&) const override
        {
            VFeaturesResultBase r;
            r.features = VPoint2DVec(VPoint2D(1, 1));  // not used
            r.attributes["pred_mouth_open"] = VArray(1, 2);
            r.attributes["pred_mouth_open"].inq_data_ptr()[0] = 3.0;
            return r;
        }
    };
    rig.engine.set_attribute_prediction_model(std::make_shared<MouthModel>());
    auto s = rig.plain();
    ASSERT_TRUE(s);
    const VFaceResult d = square(200, 150, 120);
    std::unique_ptr<FaceFinderFace> face(s->find_face_from_face_det(d, false));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->inq_attributes().count("pred_sex"), 0u);
    ASSERT_EQ(face->inq_attributes().count("pred_mouth_open"), 1u);
    EXPECT_NEAR(face->inq_attributes().at("pred_mouth_open")[0], std::exp(3.0) / (std::exp(3.0) + 1.0), 1e-12);
    // The inner lips met; the landmarks (points, not attributes) are the
    // cascade's.
    EXPECT_NEAR(face->inq_location(26).x, face->inq_location(27).x, 1e-9);
    EXPECT_NEAR(face->inq_location(0).x, facefindertest::face_in(d.rect)[0].x, 1e-6);
    EXPECT_EQ(face->inq_no_locations(), 51);
}

TEST(CascadedRegressionSession, WithoutTheDetectorBankTheSearchesFail)
{
    // The model folder holds no detector bank ("data/").
    Rig rig;
    ASSERT_EQ(rig.status, 0);
    auto s = rig.engine.new_session(rig.image);
    ASSERT_TRUE(s);
    FaceFinderResults results;
    results.add_face(new FaceFinderFace(ZIntRect()));
    facepictures::WarningTexts warnings;
    EXPECT_FALSE(s->find_faces(&results));
    EXPECT_FALSE(s->find_big_face(&results));
    EXPECT_FALSE(s->find_face(&results, ZVector2(200, 150)));
    EXPECT_EQ(warnings.count_containing("the face detector could not be made"), 3);
    EXPECT_EQ(results.inq_n_faces(), 1);
    EXPECT_EQ(rig.init->calls.load(), 0);
}

TEST(CascadedRegressionSession, PlainPictureHoldsNoFace)
{
    Rig rig;
    ASSERT_EQ(rig.status, 0);
    // The build's detector bank beside the models.
    ASSERT_TRUE(QFile::link(QString::fromStdString(kytest::data_dir() + "/data"),
                            QString::fromStdString(rig.folder.path() + "/data")));
    auto grey = std::make_shared<VImage>(120, 160, 3);
    for (unsigned i = 0; i < grey->inq_no_elements(); ++i)
        grey->set(i, 90);
    auto s = rig.engine.new_session(grey);
    ASSERT_TRUE(s);
    FaceFinderResults results;
    facepictures::WarningTexts warnings;
    EXPECT_FALSE(s->find_faces(&results));
    EXPECT_EQ(results.inq_n_faces(), 0);
    EXPECT_FALSE(s->find_big_face(&results));
    EXPECT_EQ(warnings.count_containing("the face detector could not be made"), 0);
    EXPECT_EQ(rig.init->calls.load(), 0);
}
