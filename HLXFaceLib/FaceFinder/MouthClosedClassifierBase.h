// MouthClosedClassifierBase: decides from a face's landmarks and the image
// whether its mouth is closed, reached through one process-wide instance.
// Without an instance the face-finder sessions count every mouth as open.
//
// set_global and inq_global copy the shared reference atomically; an
// instance replaced while a session uses it stays alive until the session
// drops its copy.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>

namespace HLXFaceLib {

class MouthClosedClassifierBase
{
public:
    MouthClosedClassifierBase() = default;
    MouthClosedClassifierBase(const MouthClosedClassifierBase&) = delete;
    MouthClosedClassifierBase& operator=(const MouthClosedClassifierBase&) = delete;
    virtual ~MouthClosedClassifierBase();

    // Loads the classifier's model from the folder.
    virtual bool init(const HLXVisionLib::VString& folder) = 0;
    // True when the mouth of the face with these 77 internal points is closed.
    virtual bool inq_mouth_closed(const HLXVisionLib::VPoint2DVec& points,
                                  const HLXVisionLib::VImage& image) const = 0;

    // Replaces the process-wide classifier; an empty reference clears it.
    static void set_global(std::shared_ptr<MouthClosedClassifierBase> classifier);
    // A copy of the process-wide reference, empty when none is set.
    static std::shared_ptr<MouthClosedClassifierBase> inq_global();

private:
    static std::shared_ptr<MouthClosedClassifierBase> s_global;
};

}  // namespace HLXFaceLib
