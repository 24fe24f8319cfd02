/*
 * Runs the inherited cascade on a single face region and puts the refined points back into the
 * full set. refiner_type selects both the indices of the region and the rule that builds its
 * square from a few landmarks. Types 3 and 4 have indices but no such rule, so update_face_result
 * turns them away. Refinement starts from points that are already there, so no start shape can be
 * made from a detection.
 */
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelRefiner.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <algorithm>
#include <initializer_list>

namespace HLXFaceLib {

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VFaceFeatures;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

VPoint2D mid(const VPoint2D& a, const VPoint2D& b) { return VPoint2D(0.5 * (a.x + b.x), 0.5 * (a.y + b.y)); }

// The radius around c that reaches every listed point, 0 for an empty list. The indices are not
// checked here; the caller makes sure that p is long enough.
double farthest(const VPoint2D& c, const VPoint2DVec& p, std::initializer_list<unsigned> idx)
{
    double d = 0.0;
    for (unsigned i : idx)
        d = std::max(d, c.inq_dist(p[i]));
    return d;
}

// An empty index list fits any set. For n = 49, index 48 passes and 49 fails.
bool indices_fit(const VArrayInt& idx, unsigned n)
{
    for (unsigned k = 0; k < idx.inq_no_elements(); ++k) {
        const int i = idx.inq_data_ptr()[k];
        if (i < 0 || unsigned(i) >= n)
            return false;
    }
    return true;
}

}  // namespace

VCascadedRegressionModelRefiner::VCascadedRegressionModelRefiner() = default;
VCascadedRegressionModelRefiner::~VCascadedRegressionModelRefiner() = default;

// An unknown type gives an empty list, with which overwite_refined_indices accepts only an empty
// refined set.
VArrayInt VCascadedRegressionModelRefiner::inq_feature_indices() const
{
    switch (refiner_type) {
    case 0:
        return VFaceFeatures::inq_eye_indices(true, false);
    case 1:
        return VFaceFeatures::inq_eye_indices(false, false);
    case 2:
        return VFaceFeatures::inq_mouth_indices(false);
    case 3:
        return VFaceFeatures::inq_eyebrow_indices(true);
    case 4:
        return VFaceFeatures::inq_eyebrow_indices(false);
    case 5:
        return VFaceFeatures::inq_jaw_indices(false);
    case 6:
        return VFaceFeatures::inq_nose_indices(false);
    default:
        return VArrayInt();
    }
}

// Keep this in step with the switch in inq_rect_from_features: its default branch is the rule of
// type 6, so a type allowed here without a case of its own there would get that rectangle.
bool VCascadedRegressionModelRefiner::inq_has_rect_rule() const
{
    return refiner_type == 0 || refiner_type == 1 || refiner_type == 2 || refiner_type == 5 || refiner_type == 6;
}

void VCascadedRegressionModelRefiner::overwite_refined_indices(VPoint2DVec* points, const VPoint2DVec& refined) const
{
    const VArrayInt idx = inq_feature_indices();
    // Everything is checked before the first point is written, so a mismatch leaves the whole set
    // unchanged.
    if (!points || refined.inq_no_points() != idx.inq_no_elements() || !indices_fit(idx, points->inq_no_points())) {
        VWarn("VCascadedRegressionModelRefiner::overwite_refined_indices -- the points do not fit the region\n");
        return;
    }
    points->set_by_indices(refined, idx);
}

std::shared_ptr<VPoseIndexedFeaturesStateBase>
VCascadedRegressionModelRefiner::update_face_result(ResultPtr result, const VImage& crop, unsigned no_itr,
                                                    VArray* update_out) const
{
    if (!result)
        return nullptr;
    if (!inq_has_rect_rule()) {
        VWarn("VCascadedRegressionModelRefiner::update_face_result -- refiner type %d has no rectangle: the points "
              "are left\n",
              refiner_type);
        return nullptr;
    }
    const VArrayInt idx = inq_feature_indices();
    const unsigned n = result->features.inq_no_points();
    const bool subset = idx.inq_no_elements() != n;
    // The indices address the full set, so they are checked before points are picked out by them;
    // a set that is too short comes back unchanged with a null state.
    if (subset && !indices_fit(idx, n)) {
        VWarn("VCascadedRegressionModelRefiner::update_face_result -- %u points do not hold the region\n", n);
        return nullptr;
    }
    auto sub = std::make_shared<VCascadedRegressionResult>(*result);
    if (subset)
        sub->features = result->features.inq_by_indices(idx);
    auto state = VCascadedRegressionModelBase::update_face_result(sub, crop, no_itr, update_out);
    if (subset)
        result->features.set_by_indices(sub->features, idx);
    return state;
}

VCascadedRegressionModelBase::ResultPtr
VCascadedRegressionModelRefiner::init_average_face_points_from_face_detection(const VFaceResult&) const
{
    VWarn("VCascadedRegressionModelRefiner::init_average_face_points_from_face_detection - function not implemented "
          "for this model\n");
    // Callers that start a cascade through the base interface have to expect this null.
    return nullptr;
}

VString VCascadedRegressionModelRefiner::inq_modelname() const { return VString("refiner"); }

// | type | centre                        | side                                   | angle     |
// | 0    | mid p0, p1                    | 1.2 |p0 p1|                            | p0 to p1  |
// | 1    | mid p6, p7                    | 1.2 |p7 p6|                            | p7 to p6  |
// | 2    | mid p26, p27                  | 2 max dist to p23, p24, p25, p28       | p23 to p24|
// | 5    | 0.25 p41 + 0.25 p42 + 0.5 p37 | 2 max dist to p41, p42, p37            | p41 to p42|
// | 6    | mean p20, p21, p22            | 2 max(0, dist to p20, p21, p22)        | p20 to p21|
VRect VCascadedRegressionModelRefiner::inq_rect_from_features(const VCascadedRegressionResult& result) const
{
    const VPoint2DVec& p = result.features;
    // The count covers the fixed indices used below, the largest of which is 42. The type test
    // keeps types without a rule out of the default branch.
    if (!inq_has_rect_rule() || p.inq_no_points() < 49) {
        VWarn("VCascadedRegressionModelRefiner::inq_rect_from_features -- no rectangle for type %d from %u points\n",
              refiner_type, p.inq_no_points());
        return VRect();
    }
    VPoint2D c;
    double side = 0.0, angle = 0.0;
    switch (refiner_type) {
    case 0:
        // For p0 = (10, 20) and p1 = (40, 20) the centre is (25, 20) and the side 1.2 * 30 = 36,
        // which leaves a margin of 3 beyond each point.
        c = mid(p[0], p[1]);
        side = 1.2 * p[0].inq_dist(p[1]);
        angle = p[0].inq_angle_to_point(p[1]);
        break;
    case 1:
        c = mid(p[6], p[7]);
        side = 1.2 * p[7].inq_dist(p[6]);
        // The order of the two points does not matter for the distance but does for the angle:
        // swapping them would turn the square by half a turn.
        angle = p[7].inq_angle_to_point(p[6]);
        break;
    case 2:
        c = mid(p[26], p[27]);
        // The farthest distance is half the side, so the listed points lie inside the square
        // whatever its angle: a farthest point 25 away gives a side of 50.
        side = 2 * farthest(c, p, {23, 24, 25, 28});
        angle = p[23].inq_angle_to_point(p[24]);
        break;
    case 5:
        // The weights add up to 1, half of it on p37. With p41 = (0, 0), p42 = (40, 0) and p37 =
        // (20, 60) the centre is (20, 30); p41 and p42 are farthest at about 36.1, so the side is
        // about 72.1.
        c = VPoint2D(0.25 * p[41].x + 0.25 * p[42].x + 0.5 * p[37].x, 0.25 * p[41].y + 0.25 * p[42].y + 0.5 * p[37].y);
        side = 2 * farthest(c, p, {41, 42, 37});
        angle = p[41].inq_angle_to_point(p[42]);
        break;
    // Only type 6 gets here, as the test at the top has returned for the types without a rule.
    default:
        c = VPoint2D((p[20].x + p[21].x + p[22].x) / 3, (p[20].y + p[21].y + p[22].y) / 3);
        side = 2 * farthest(c, p, {20, 21, 22});
        angle = p[20].inq_angle_to_point(p[21]);
        break;
    }
    return VRect(c, side, side, angle);
}

bool VCascadedRegressionModelRefiner::read(VFile* file)
{
    // The type follows the frontal body and is not range-checked here; a value without a rectangle
    // rule is met with a warning when the model is used.
    return read_frontal(file) && file->read(&refiner_type);
}

bool VCascadedRegressionModelRefiner::write_body(VFile* file) const
{
    return write_frontal(file) && file->write(refiner_type);
}

}  // namespace HLXFaceLib
