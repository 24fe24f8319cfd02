// VLipFinderBase: a refiner of the mouth landmarks of a face, reached through
// one process-wide instance. The face-finder sessions take that instance
// with inq_global and skip the lip refinement when there is none.
//
// set_global and inq_global copy the shared reference atomically; an
// instance replaced while a session uses it stays alive until the session
// drops its copy. An initialised instance is only read, so several sessions
// may call one instance at once.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>

namespace HLXFaceLib {

class VLipFinderBase
{
public:
    VLipFinderBase() = default;
    VLipFinderBase(const VLipFinderBase&) = delete;
    VLipFinderBase& operator=(const VLipFinderBase&) = delete;
    virtual ~VLipFinderBase();

    // Loads the finder's data files from the folder.
    virtual bool init(const HLXVisionLib::VString& folder) = 0;
    // All 77 internal points of the face with the mouth points replaced.
    virtual HLXVisionLib::VPoint2DVec find_lip_contours(const HLXVisionLib::VImage& image,
                                                        const HLXVisionLib::VPoint2DVec& points,
                                                        bool mouth_open) = 0;

    // Replaces the process-wide lip finder; an empty reference clears it.
    static void set_global(std::shared_ptr<VLipFinderBase> finder);
    // A copy of the process-wide reference, empty when none is set.
    static std::shared_ptr<VLipFinderBase> inq_global();

private:
    static std::shared_ptr<VLipFinderBase> s_global;
};

}  // namespace HLXFaceLib
