// The belly tuck on real photographs with the torso exemplar files the build
// installs: the person found by the markup's chain (the face rectangle from
// the forehead and chin marked by eye, the body fit, the curves fitted to
// the photograph), the tuck at full opacity. Judged by:
// - pixels change near the belly marked by eye (a 15-pixel square around
//   it);
// - no pixel changes outside the torso rectangle;
// - one thread and several give the same bytes.
//
// The pictures come from opencv-doc and python3-skimage, the networks from
// the build; without them the tests skip, saying so (under CI=true the
// missing networks fail).
#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/BodySculpting/Estimation/BodyFitTestSupport.h"
#include "tests/BodySculpting/Estimation/PosePicturesSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

struct TuckCase
{
    const char* file;
    bool female;
    // The middle of the belly, marked by eye on the photograph.
    VPoint2D belly;
};

struct Tucked
{
    std::vector<unsigned char> before, after;
    int width = 0, height = 0, pixel = 0;
    ZIntRect torso;
};

// The layer's pixels, rows packed.
std::vector<unsigned char> pixels_of(const ZGeneralPixelMap* layer)
{
    std::vector<unsigned char> out;
    for (int y = 0; y < layer->inq_height(); ++y)
        out.insert(out.end(), layer->inq_pixel(0, y), layer->inq_pixel(0, y) + layer->inq_row_bytes());
    return out;
}

// The tuck at full opacity with the person's own belly button on a
// retexturer made on `threads` threads.
bool tuck_person(BodyModelProject* project, BodyModel* model, bool female, int threads, Tucked* out,
                 std::string* why)
{
    const int before_threads = HLXVisionLib::VInqMaxThreads();
    HLXVisionLib::VSetThreadNumber(static_cast<unsigned>(threads));
    ImageRetexturer retexturer(project, BodyModelInfo::inq_cm_to_pixels(model), female, VString(kytest::data_dir()));
    retexturer.init(true);
    const ZGeneralPixelMap* layer = retexturer.inq_p_brushed_image();
    out->width = layer->inq_width();
    out->height = layer->inq_height();
    out->pixel = layer->inq_bytes_per_pixel();
    out->before = pixels_of(layer);
    out->torso = retexturer.inq_part_rectangle(model, 2).to_z_int_rect(out->height);
    model->inq_photometric_parameters()->set_replace_belly_opacity(1.0);
    model->inq_photometric_parameters()->belly_button_choice = 0;
    retexturer.precompute_tuck_belly_exemplar(model);
    retexturer.update_tuck_belly(model);
    layer = retexturer.inq_p_brushed_image();
    out->after = pixels_of(layer);
    HLXVisionLib::VSetThreadNumber(static_cast<unsigned>(before_threads));
    const bool has_torso = retexturer.inq_has_torso_exemplars();
    if (!has_torso)
        *why = "the torso exemplars are not installed";
    return has_torso;
}

// The person of the photograph's first marked face found as the markup finds
// it, then the tuck on one thread (`one`) and on several (`many`).
bool tuck_photograph(const TuckCase& c, Tucked* one, Tucked* many, std::string* why)
{
    const QJsonObject marks = posepictures::marks_of(c.file);
    if (marks.isEmpty() || !posepictures::picture_installed(marks)) {
        *why = std::string("the sample picture ") + c.file + " is not installed";
        return false;
    }
    const QJsonObject joints =
        marks.value("persons").toArray().at(0).toObject().value("joints").toObject();
    bodyfit::BuiltDataFolder data;
    BodyModelProject project(posepictures::three_layers(VImage(VString(posepictures::picture_path(marks)))));
    BodyModelEstimator estimator(VString(kytest::data_dir()), VString("pe.zsd"), true, 8, 48.0);
    ImageData* image_data = project.inq_image_data();
    const double factor = image_data->inq_scale_factor_vision_to_original();
    const VPoint2D forehead = posepictures::point_of(joints.value("forehead")) / factor;
    const VPoint2D chin = posepictures::point_of(joints.value("chin")) / factor;
    VRect face;
    face.set_by_top_bottom_centers(forehead, chin, forehead.inq_dist(chin));
    estimator.preprocess(image_data->inq_image_for_vision(), face, factor);
    const std::shared_ptr<BodyModel> found = estimator.find_body(c.female, false);
    if (!found || !project.initialize_body_model(found.get())) {
        *why = "no person found";
        return false;
    }
    estimator.fit_curves_to_photograph(&project);
    BodyModel* model = project.inq_body_model(0);
    // The sex as the markup's male/female question gives it.
    if (model->inq_face() != nullptr)
        model->inq_face()->set_female(c.female);
    return tuck_person(&project, model, c.female, 1, one, why) &&
           tuck_person(&project, model, c.female, std::max(4, HLXVisionLib::VInqMaxThreads()), many, why);
}

class ImageRetexturerTuckPictures : public ::testing::TestWithParam<TuckCase>
{
};

TEST_P(ImageRetexturerTuckPictures, TheTuckChangesTheBellyAndNothingOutsideTheTorso)
{
    REQUIRE_POSE_NETWORKS();
    const TuckCase& c = GetParam();
    Tucked one, many;
    std::string why;
    if (!tuck_photograph(c, &one, &many, &why)) {
        KYTEST_REQUIRE(!(why.find("not installed") != std::string::npos && why.find("picture") != std::string::npos), why);
        FAIL() << why;
    }
    ASSERT_FALSE(one.torso.inq_is_empty());
    // Rows of the layer run bottom-up: y = height - 1 - row of the picture.
    const int bx = int(c.belly.x), by = one.height - 1 - int(c.belly.y);
    int near_belly = 0, outside = 0, inside = 0;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            const size_t at = size_t(one.pixel) * (size_t(y) * size_t(one.width) + size_t(x));
            const bool changed = std::memcmp(&one.before[at], &one.after[at], size_t(one.pixel)) != 0;
            if (!changed)
                continue;
            const bool in_torso = x >= one.torso.inq_bottom_left().x &&
                                  x < one.torso.inq_bottom_left().x + one.torso.inq_width() &&
                                  y >= one.torso.inq_bottom_left().y &&
                                  y < one.torso.inq_bottom_left().y + one.torso.inq_height();
            (in_torso ? inside : outside) += 1;
            near_belly += std::abs(x - bx) <= 15 && std::abs(y - by) <= 15;
        }
    std::printf("%s: %d pixels changed in the torso rectangle, %d of them near the belly, %d outside\n", c.file,
                inside, near_belly, outside);
    EXPECT_GT(near_belly, 31 * 31 / 4);
    EXPECT_EQ(outside, 0);

    EXPECT_TRUE(one.before == many.before);
    EXPECT_TRUE(one.after == many.after);
}

// messi5.jpg: a man's front view in a striped shirt, the belly marked above
// the hem; basketball2.png: the front view of the man whose other frame
// (basketball1.png) is the installed male exemplar, in a dark T-shirt, the
// belly marked above the hem.
INSTANTIATE_TEST_SUITE_P(Photographs, ImageRetexturerTuckPictures,
                         ::testing::Values(TuckCase{"messi5.jpg", false, VPoint2D(240, 205, true)},
                                           TuckCase{"basketball2.png", false, VPoint2D(80, 250, true)}),
                         [](const ::testing::TestParamInfo<TuckCase>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
