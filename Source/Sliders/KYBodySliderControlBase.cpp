#include "Source/Sliders/KYBodySliderControlBase.h"

KYBodySliderControlBase::~KYBodySliderControlBase() = default;

void KYBodySliderControlBase::slider_changed(const HLXVisionLib::VString&, double, bool) {}
