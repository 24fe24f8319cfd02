#include "HLXFaceLib/FaceFinder/VFFInitBase.h"

namespace HLXFaceLib {

VFFInitBase::~VFFInitBase() = default;

void VFFInitBase::init() {}

}  // namespace HLXFaceLib
