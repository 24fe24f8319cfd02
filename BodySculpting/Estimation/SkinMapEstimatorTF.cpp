/*
 * Produces a photograph's skin mask with the skin network, over the whole picture or limited to
 * one person. The constructor both builds the network and opens its session, so the two mask
 * methods can run it at once. For a person, the face corners and bone polygons shrink to one box,
 * which is handed to the network as the region to work on. An empty box means "no person" on this
 * side but "whole picture" to the network, so it has to be caught between the two.
 */
#include "BodySculpting/Estimation/SkinMapEstimatorTF.h"

#include "BodySculpting/Estimation/VBodySkinDetectionTF.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "HLXVisionLib/Base/VTimer.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <vector>

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace BodySculpting {

SkinMapEstimatorTF::SkinMapEstimatorTF(const VString& folder)
    : network(std::make_unique<VBodySkinDetectionTF>(folder + "sm"))
{
    network->allocate_session();
}

// Defined here because unique_ptr needs the complete network type to delete it, and the header
// only forward-declares that type.
SkinMapEstimatorTF::~SkinMapEstimatorTF() = default;

VRect SkinMapEstimatorTF::inq_person_region(const VImage& image, const BodyModel& model)
{
    std::vector<VPoint2D> points;
    if (const BodyModelFace* face = model.inq_face()) {
        const std::vector<VPoint2D> corners = face->inq_face_rect().inq_corners();
        points.insert(points.end(), corners.begin(), corners.end());
    }
    for (const HLXVisionLib::VContour& polygon : model.inq_bone_polygons(false))
        for (unsigned int i = 0; i < polygon.inq_no_points(); ++i)
            points.push_back(polygon.inq_point(i));

    const VRect box(points, true);
    if (box.inq_is_empty())
        return VRect();
    const VRect picture = VRect::image_rect(image.inq_no_cols(), image.inq_no_rows());
    // A box 200 wide and 400 high grows to 300 by 600 before the cut. The cut can still leave
    // nothing, so callers must test the result for emptiness.
    return box.inq_rescale_height_width(1.5).inq_intersection(picture);
}

VImage SkinMapEstimatorTF::compute_skin_map(const VImage& image, BodyModel* model) const
{
    HLXVisionLib::VTimer timer;
    // A null model yields an empty region and so ends in the same warning and zero mask as a
    // person outside the picture.
    const VRect region = model != nullptr ? inq_person_region(image, *model) : VRect();
    // An empty rectangle asks the network for the whole picture: a person
    // without a region on it must not get everybody's skin.
    if (region.inq_is_empty()) {
        VWarn("SkinMapEstimatorTF::compute_skin_map -- the person has no region on the picture\n");
        return VImage(image.inq_no_rows(), image.inq_no_cols(), 1);
    }
    VImage mask = network->compute_skin_mask(image, region);
    timer.print_time("tensorflow skin");
    return mask;
}

VImage SkinMapEstimatorTF::compute_skin_map(const VImage& image) const
{
    HLXVisionLib::VTimer timer;
    VImage mask = network->compute_skin_mask(image, VRect());
    timer.print_time("tensorflow skin");
    return mask;
}

}  // namespace BodySculpting
