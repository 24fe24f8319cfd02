// A face-finder session over one photograph that finds nothing itself: the
// lip refiners' tests call its lip update and mouth-closed test directly;
// and a fixture that leaves no process-wide lip finder or mouth-closed
// classifier published before or after a test.
#pragma once

#include "HLXFaceLib/FaceFinder/MouthClosedClassifierBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"
#include "HLXFaceLib/FaceFinder/VLipFinderBase.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace liptest {

class PlainSession : public HLXFaceLib::VFaceFinderSessionBase
{
public:
    explicit PlainSession(std::shared_ptr<const HLXVisionLib::VImage> image)
        : HLXFaceLib::VFaceFinderSessionBase(ZUString(kytest::data_dir().c_str()), std::move(image))
    {
    }
    bool find_faces(HLXFaceLib::FaceFinderResults*) override { return false; }
    using HLXFaceLib::VFaceFinderSessionBase::find_face_from_face_det;
    HLXFaceLib::FaceFinderFace* find_face_from_face_det(const HLXFaceLib::VFaceResult&, bool) override
    {
        return nullptr;
    }
};

// How many of the mouth's external points (internal 59-76) moved from
// start to refined; a failure for every other point that moved.
inline unsigned int moved_mouth_points(const HLXFaceLib::VFeaturesResultBase& start,
                                       const HLXFaceLib::VFeaturesResultBase& refined)
{
    unsigned int moved = 0;
    for (unsigned int e = 0; e < start.features.inq_no_points() && e < refined.features.inq_no_points(); ++e) {
        const int i = HLXVisionLib::VFaceFeatures::ky_to_stasm_feature_index(static_cast<int>(e));
        if (i < 59 || i > 76) {
            EXPECT_EQ(refined.features[e], start.features[e]) << "external " << e << " (internal " << i << ")";
        } else {
            moved += refined.features[e] != start.features[e];
        }
    }
    return moved;
}

class UnpublishedRefiners : public testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        HLXFaceLib::VLipFinderBase::set_global(nullptr);
        HLXFaceLib::MouthClosedClassifierBase::set_global(nullptr);
    }
};

}  // namespace liptest
