/*
 * Keeps a face's feature locations in a fixed array with a presence flag beside each, so that a
 * point stored at (0, 0) can be told from one never set.
 */
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"

#include "HLXVisionLib/Base/VWarn.h"

namespace HLXFaceLib {

FaceFinderFace::FaceFinderFace(const ZIntRect& bounds) : bounds_(bounds) {}

FaceFinderFace::~FaceFinderFace() = default;

void FaceFinderFace::set_location(int feature_id, const ZVector2& location)
{
    if (feature_id < 0 || feature_id >= no_feature_ids) {
        VWarn("FaceFinderFace::set_location -- feature id %d outside 0..%d\n", feature_id, no_feature_ids - 1);
        return;
    }
    // Setting an id again overwrites its point and does not raise the count of locations.
    locations_[feature_id] = location;
    present_[feature_id] = true;
}

bool FaceFinderFace::inq_has_location(int feature_id) const
{
    return feature_id >= 0 && feature_id < no_feature_ids && present_[feature_id];
}

ZVector2 FaceFinderFace::inq_location(int feature_id) const
{
    // Ask inq_has_location first where (0, 0) could be a real point.
    return inq_has_location(feature_id) ? locations_[feature_id] : ZVector2();
}

int FaceFinderFace::inq_no_locations() const
{
    int n = 0;
    for (bool p : present_)
        n += p ? 1 : 0;
    return n;
}

}  // namespace HLXFaceLib
