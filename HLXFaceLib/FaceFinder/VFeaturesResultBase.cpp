#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"

namespace HLXFaceLib {

VFeaturesResultBase::VFeaturesResultBase() = default;

VFeaturesResultBase::~VFeaturesResultBase() = default;

}  // namespace HLXFaceLib
