// The colour-model skin estimator on photographs: messi5.jpg (opencv-doc)
// and astronaut.png (scikit-image), each person's body model built from the
// joints marked by eye for the pose pictures, against patches marked by eye
// (data/skin_patches/patches.json). Restricted to the body, the mean
// probability over the skin patches outside the face's box (which the
// restriction clears) is at least three times that over the non-skin
// patches (stripes, shorts, grass, crowd, flag, wall); over the whole
// picture skin still scores above them.
#include "BodySculpting/Estimation/SkinMapEstimator.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "tests/BodySculpting/Estimation/PosePicturesSupport.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

namespace {

using BodySculpting::BodyModel;
using BodySculpting::SkinMapEstimator;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

QJsonObject patches_of(const std::string& file)
{
    QFile f(QString::fromStdString(kytest::source_dir() +
                                   "/tests/BodySculpting/Estimation/data/skin_patches/patches.json"));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    for (const QJsonValue& p : QJsonDocument::fromJson(f.readAll()).object().value("pictures").toArray())
        if (p.toObject().value("file").toString().toStdString() == file)
            return p.toObject();
    return QJsonObject();
}

// The sixteen joints in the skeleton's order from the marks and the
// assumed joints; chest and pelvis the middles of shoulders and hips.
std::unique_ptr<BodyModel> marked_model(const QJsonObject& person, const QJsonObject& assumed)
{
    const QJsonObject joints = person.value("joints").toObject();
    auto at = [&](const char* name) {
        if (joints.contains(name))
            return posepictures::point_of(joints.value(name));
        return posepictures::point_of(assumed.value(name));
    };
    const VPoint2D ls = at("left_shoulder"), rs = at("right_shoulder"), lh = at("left_hip"), rh = at("right_hip");
    const std::vector<VPoint2D> points{at("forehead"),     at("chin"),          (ls + rs) * 0.5,   ls,
                                       at("left_elbow"),   at("left_wrist"),    rs,                at("right_elbow"),
                                       at("right_wrist"),  (lh + rh) * 0.5,     lh,                at("left_knee"),
                                       at("left_ankle"),   rh,                  at("right_knee"),  at("right_ankle")};
    auto m = bodytest::table_model(
        BodySculpting::SkeletonInitialiser::make_skeleton_from_points(HLXVisionLib::VPoint2DVec(points)));
    m->inq_face()->set_face_rect_from_skeleton(m->inq_skeleton());
    return m;
}

double mean_over(const VImage& prob, const QJsonArray& boxes)
{
    double sum = 0.0;
    long n = 0;
    for (const QJsonValue& b : boxes) {
        const QJsonArray a = b.toArray();
        for (int y = a.at(1).toInt(); y < a.at(3).toInt(); ++y)
            for (int x = a.at(0).toInt(); x < a.at(2).toInt(); ++x) {
                sum += prob.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x));
                ++n;
            }
    }
    return n ? sum / n : 0.0;
}

class SkinMapEstimatorPictures : public ::testing::TestWithParam<const char*>
{
};

TEST_P(SkinMapEstimatorPictures, SkinAboveEverythingElse)
{
    const QJsonObject marks = posepictures::marks_of(GetParam());
    const QJsonObject patches = patches_of(GetParam());
    ASSERT_FALSE(marks.isEmpty());
    ASSERT_FALSE(patches.isEmpty());
    KYTEST_REQUIRE(posepictures::picture_installed(marks), "not installed: " << GetParam());
    const VImage picture = posepictures::three_layers(VImage(HLXVisionLib::VString(posepictures::picture_path(marks))));
    ASSERT_FALSE(picture.inq_is_empty());
    auto model = marked_model(marks.value("persons").toArray().at(0).toObject(), patches.value("assumed").toObject());
    HLXVisionLib::VProbModelMVarGauss colour;
    const VImage free = SkinMapEstimator::compute_skin_map_gaussian(picture, model.get(), false, &colour);
    const VImage cut = SkinMapEstimator::compute_skin_map_gaussian(picture, model.get(), true, nullptr);
    ASSERT_EQ(free.inq_no_rows(), picture.inq_no_rows());
    ASSERT_EQ(free.inq_no_cols(), picture.inq_no_cols());
    EXPECT_EQ(colour.inq_no_dims(), 2u);
    const QJsonArray skin = patches.value("skin").toArray(), other = patches.value("other").toArray();

    // Restricted to the body: the face's box is cleared by design, so the
    // skin patches outside it are compared.
    const HLXVisionLib::VRect face = model->inq_face()->inq_face_rect();
    QJsonArray skin_outside;
    for (const QJsonValue& b : skin) {
        const QJsonArray a = b.toArray();
        if (a.at(2).toDouble() <= face.inq_min_x() || a.at(0).toDouble() >= face.inq_max_x() ||
            a.at(3).toDouble() <= face.inq_min_y() || a.at(1).toDouble() >= face.inq_max_y())
            skin_outside.append(b);
    }
    ASSERT_FALSE(skin_outside.isEmpty());
    const double skin_cut = mean_over(cut, skin_outside), other_cut = mean_over(cut, other);
    EXPECT_GE(skin_cut, 3.0 * other_cut) << GetParam();
    EXPECT_GT(skin_cut, 60.0) << GetParam();

    // Over the whole picture the colour model also finds walls and crowds of
    // the skin's chromaticity: skin still scores above the rest.
    const double skin_free = mean_over(free, skin), other_free = mean_over(free, other);
    EXPECT_GT(skin_free, 1.25 * other_free) << GetParam();
    std::printf("%s: restricted skin %.1f other %.1f; whole picture skin %.1f other %.1f\n", GetParam(), skin_cut,
                other_cut, skin_free, other_free);
}

INSTANTIATE_TEST_SUITE_P(Photographs, SkinMapEstimatorPictures, ::testing::Values("messi5.jpg", "astronaut.png"));

}  // namespace
