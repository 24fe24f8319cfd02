// Small body projects for the stream tests and the seeds of the project
// stream harness: a picture with blocks of colour, and projects of
// skeleton-only persons or of one person with curves.
#pragma once

#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"

#include <cstring>
#include <memory>
#include <string>

namespace bodytest {

// A width x height PNG of 16 x 16 blocks of colour.
inline bool write_block_picture(const std::string& path, unsigned int width, unsigned int height)
{
    HLXVisionLib::VImage image(height, width, 3);
    unsigned char* px = image.inq_data_ptr();
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < height; ++r)
            for (unsigned int c = 0; c < width; ++c)
                px[(l * height + r) * width + c] = static_cast<unsigned char>((r / 16 * 37 + c / 16 * 11 + l * 80) % 256);
    return image.save(HLXVisionLib::VString(path.c_str()));
}

// The picture (when a path is given), two persons with only their
// skeletons (as a detected face adds them), points on the first face, a
// skin map of the picture's size on the first original person and bulges
// on the second warped one.
inline std::unique_ptr<BodySculpting::BodyModelProject> skeleton_project(const std::string& picture)
{
    using namespace BodySculpting;
    auto p = std::make_unique<BodyModelProject>(HLXVisionLib::VImage());
    if (!picture.empty()) {
        p->set_image_status(static_cast<unsigned int>(
            p->inq_image_data()->set_original_image(HLXVisionLib::VString(picture.c_str()))));
    }
    for (double dx : {0.0, 260.0}) {
        const auto full = standing_model_at(dx, 0.5, false);
        const BodyModel person(*full->inq_skeleton(), nullptr);
        p->add_new_body(&person);
    }
    p->inq_bone_priorities()->initialise_spines_to_back(true);
    BodyModel* m0 = p->inq_body_model(0);
    m0->set_face_feature_points(HLXVisionLib::VPoint2DVec(
        std::vector<HLXVisionLib::VPoint2D>{HLXVisionLib::VPoint2D(95, 55), HLXVisionLib::VPoint2D(105, 58)}));
    const int w = p->inq_image_data()->inq_original_image_width(), h = p->inq_image_data()->inq_original_image_height();
    if (w > 0 && h > 0) {
        HLXVisionLib::VImage probability(static_cast<unsigned int>(h), static_cast<unsigned int>(w), 1);
        for (int i = 0; i < w * h; ++i)
            probability.inq_data_ptr()[i] = static_cast<unsigned char>(i / w);
        SkinMap skin;
        skin.set_skin_probability(probability);
        m0->set_skin_map(&skin);
    }
    p->initialise_warped_body_models(true);
    *p->inq_warped_body_model(1)->inq_bulges() = two_bulges();
    return p;
}

// One standing person with the table's sets under the unit prior, no
// picture.
inline std::unique_ptr<BodySculpting::BodyModelProject> one_person_project()
{
    using namespace BodySculpting;
    auto p = std::make_unique<BodyModelProject>(HLXVisionLib::VImage());
    p->add_new_body(standing_model_at(0).get());
    p->inq_bone_priorities()->initialise_spines_to_back(true);
    p->initialise_warped_body_models(true);
    return p;
}

}  // namespace bodytest
