// KYBodySliderControl: the shape mode's slider control. Every value change
// of a slider of the tree goes out through the signal hub's setSlider, which
// moves (and enables or disables) the interface slider of that name; the
// components of a compound slider are not in the tree and send nothing.
#pragma once

#include "Source/Sliders/KYBodySliderControlBase.h"

class KYBodyMain;

class KYBodySliderControl : public KYBodySliderControlBase
{
public:
    // main is not owned; null sends nothing.
    explicit KYBodySliderControl(KYBodyMain* main);

    void slider_changed(const HLXVisionLib::VString& name, double value, bool disabled) override;

    KYBodyMain* main = nullptr;
};
