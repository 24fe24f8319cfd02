/*
 * Copies its arguments into a point that has no position yet.
 */
#include "Source/Canvas/FaceFeaturePoint.h"

FaceFeaturePoint::FaceFeaturePoint(bool e, const HLXVisionLib::VString& l, bool o) : editable(e), outline(o), label(l)
{
}
