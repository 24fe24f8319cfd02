/*
 * Anchors the edge's virtual destructor in one source file; the behaviour is inherited or inline.
 */
#include "HLXVisionLib/Models/VFactorGraphEdge.h"

namespace HLXVisionLib {

VFactorGraphEdge::~VFactorGraphEdge() = default;

}  // namespace HLXVisionLib
