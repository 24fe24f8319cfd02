// The shape model on real faces: a model made by the face model data tool
// from the harvested faces without astronaut.png (and its mirror image)
// completes the astronaut's 51 feature points (the face mesh's points of
// the facial point scheme) to the whole markup, and the completed points lie
// near the mesh's own points for those names: within 6 % of the iris
// distance on average, and nearer than the model's mean shape put onto the
// 51 points by a least-squares similarity. On the completed face the face
// section's controls move the features they name.
#include "Beautifier/Shape/B3ShapeModel.h"

#include "Beautifier/Makeup/FindPointName.h"
#include "Beautifier/MarkupData.h"
#include "Beautifier/ModelData/ZbData.h"
#include "tests/Beautifier/Shape/ShapeTestSupport.h"
#include "tests/TestSupport.h"
#include "tools/face_model_data/FaceModelBuilder.h"
#include "tools/face_model_data/FaceModelTemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using FaceModelData::FaceModelBuilder;
using FaceModelData::FaceModelTemplate;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

TEST(B3ShapeModelRealData, ModelWithoutTheAstronautCompletesHerMarkup)
{
    const std::string table = kytest::data_dir() + "/data/face_model_faces.txt";
    SHAPETEST_REQUIRE(std::ifstream(table).good(),
                      "no face model faces' table in " + kytest::data_dir() + " (the face networks are not installed)");
    const auto rows = FaceModelBuilder::s_read_faces(table);
    ASSERT_GE(rows.size(), 100u);
    const int top = FaceModelTemplate::s_head_top_index();
    auto face_of = [top](const VPoint2DVec& s) {
        FaceModelBuilder::Face f;
        const unsigned int k = s.inq_no_points();
        for (unsigned int i = 0; i + 2 < k; ++i) {
            if (static_cast<int>(f.points.inq_no_points()) == top)
                f.points.push_back(VPoint2D());
            f.points.push_back(s[i]);
        }
        f.iris_right = s[k - 2];
        f.iris_left = s[k - 1];
        return f;
    };
    std::vector<FaceModelBuilder::Face> others;
    const VPoint2DVec* astronaut = nullptr;
    for (const auto& r : rows) {
        if (r.first == "astronaut.png")
            astronaut = &r.second;
        if (r.first.compare(0, 13, "astronaut.png") != 0)
            others.push_back(face_of(r.second));
    }
    ASSERT_NE(astronaut, nullptr);
    ASSERT_EQ(others.size() + 2, rows.size()) << "the astronaut and her mirror image";
    FaceModelBuilder builder;
    ASSERT_TRUE(builder.build(others));
    const ZbData& model = *builder.inq_model();

    B3ShapeModel shape;
    shape.load_shape_data1(model);
    shape.load_meshdata(model);
    shape.set_face_places_size(768, 960);
    // astronaut.png is 512 x 512.
    const int width = 512, height = 512;
    const FaceModelBuilder::Face her = face_of(*astronaut);
    VPoint2DVec features;
    std::vector<bool> is_feature(static_cast<size_t>(FaceModelTemplate::s_no_points()), false);
    for (int id = 0; id < no_feature_ids; ++id) {
        const int i = FaceModelTemplate::s_index(find_point_name(id, FEATURE_SET_ALL));
        ASSERT_GE(i, 0);
        features.push_back(her.points[static_cast<unsigned int>(i)]);
        is_feature[static_cast<size_t>(i)] = true;
    }
    shape.set_shape_from_vpoints(features, width, height);
    const ZVector completed = shape.inq_markup_shape();
    ASSERT_EQ(completed.inq_size(), 2 * FaceModelTemplate::s_no_points());
    const ZVector placed = completed;

    // The mean shape put onto the 51 points (least-squares similarity, y up).
    const ZVector& mean = model.inq_mean_shape();
    double sx = 0, sy = 0, tx = 0, ty = 0;
    int n = 0;
    for (int i = 0; i < FaceModelTemplate::s_no_points(); ++i)
        if (is_feature[static_cast<size_t>(i)]) {
            sx += mean[2 * i];
            sy += mean[2 * i + 1];
            tx += her.points[static_cast<unsigned int>(i)].x;
            ty += height - her.points[static_cast<unsigned int>(i)].y;
            ++n;
        }
    sx /= n, sy /= n, tx /= n, ty /= n;
    double a = 0, b = 0, norm = 0;
    for (int i = 0; i < FaceModelTemplate::s_no_points(); ++i)
        if (is_feature[static_cast<size_t>(i)]) {
            const double mx = mean[2 * i] - sx, my = mean[2 * i + 1] - sy;
            const double px = her.points[static_cast<unsigned int>(i)].x - tx;
            const double py = height - her.points[static_cast<unsigned int>(i)].y - ty;
            a += mx * px + my * py;
            b += mx * py - my * px;
            norm += mx * mx + my * my;
        }
    a /= norm, b /= norm;

    const double iris = her.iris_right.inq_dist(her.iris_left);
    double sum_completed = 0, sum_mean = 0;
    int others_count = 0;
    for (int i = 0; i < FaceModelTemplate::s_no_points(); ++i) {
        if (is_feature[static_cast<size_t>(i)] || i == top)
            continue;
        const double hx = her.points[static_cast<unsigned int>(i)].x;
        const double hy = height - her.points[static_cast<unsigned int>(i)].y;
        sum_completed += std::hypot(completed[2 * i] - hx, completed[2 * i + 1] - hy);
        const double mx = mean[2 * i] - sx, my = mean[2 * i + 1] - sy;
        sum_mean += std::hypot(tx + a * mx - b * my - hx, ty + b * mx + a * my - hy);
        ++others_count;
    }
    ASSERT_GE(others_count, 60);
    const double completed_error = sum_completed / others_count / iris;
    const double mean_error = sum_mean / others_count / iris;
    std::printf("[ figures  ] %d completed points: mean gap %.4f of the iris distance (aligned mean shape %.4f)\n",
                others_count, completed_error, mean_error);
    EXPECT_LT(completed_error, 0.06);
    EXPECT_LT(completed_error, mean_error);
    // The face section's controls through their parameters move their
    // features on her face: widen eyes (p11, p12) the upper lids up, jaw
    // (p17) the jaw points outwards, forehead (p19) the brows and the
    // forehead up, smile (p20) the outer lip line beside the corners up.
    shape.set_shape_data(completed, true);
    auto moved = [&](int parameter) {
        double p[25] = {};
        p[parameter] = 1.0;
        bool changed = false;
        shape.set_params(false, p, changed, true, false, false);
        EXPECT_TRUE(changed);
        return shape.inq_current_shape() - completed;
    };
    auto index = [](int number) { return FaceModelTemplate::s_index("##00" + std::to_string(number)); };
    struct Control {
        const char* what;
        int parameter;
        std::vector<int> numbers;
        double dx, dy;  // the direction the points go (y up)
    };
    const Control controls[] = {
        {"widen eyes, first eye", 11, {429, 427, 430}, 0, 1},
        {"widen eyes, second eye", 12, {433, 434, 437}, 0, 1},
        {"jaw, image-left side", 17, {343}, -1, 0},
        {"jaw, image-right side", 17, {347}, 1, 0},
        {"forehead", 19, {450, 461, 496}, 0, 1},
        {"smile", 20, {396, 392, 367, 366}, 0, 1},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.what);
        const ZVector d = moved(c.parameter);
        ASSERT_EQ(d.inq_size(), completed.inq_size());
        for (int n : c.numbers) {
            const int i = index(n);
            const double along = c.dx * d[2 * i] + c.dy * d[2 * i + 1];
            std::printf("[ figures  ] %s: ##00%d moves %.4f of the iris distance\n", c.what, n, along / iris);
            EXPECT_GT(along, 0.01 * iris) << n;
        }
    }

    // The placed points stay where they were put.
    for (int id = 0; id < no_feature_ids; ++id) {
        const int i = FaceModelTemplate::s_index(find_point_name(id, FEATURE_SET_ALL));
        EXPECT_NEAR(placed[2 * i], her.points[static_cast<unsigned int>(i)].x, 1e-9) << id;
        EXPECT_NEAR(placed[2 * i + 1], height - her.points[static_cast<unsigned int>(i)].y, 1e-9) << id;
    }
}
