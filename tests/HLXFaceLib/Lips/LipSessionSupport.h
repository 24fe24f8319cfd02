// A face-finder session over one photograph that finds nothing itself: the
// lip refiners' tests call its lip update and mouth-closed test directly.
#pragma once

#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "tests/TestSupport.h"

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

}  // namespace liptest
