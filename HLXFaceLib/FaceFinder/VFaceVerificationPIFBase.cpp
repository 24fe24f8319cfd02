/*
 * Defines out of line the virtual destructor that each derived verifier's destructor calls.
 */
#include "HLXFaceLib/FaceFinder/VFaceVerificationPIFBase.h"

namespace HLXFaceLib {

VFaceVerificationPIFBase::~VFaceVerificationPIFBase() = default;

}  // namespace HLXFaceLib
