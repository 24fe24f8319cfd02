// KYBodySliderControlBase: the owner of a person's slider tree and the one
// entry through which the shape mode drives it. Every node attached to a
// control tells it of a value change before the value changes; a node read
// from a project has no control and tells nobody.
#pragma once

#include "HLXVisionLib/Base/VString.h"

class KYBodySliderControlBase
{
public:
    KYBodySliderControlBase() = default;
    KYBodySliderControlBase(const KYBodySliderControlBase&) = delete;
    KYBodySliderControlBase& operator=(const KYBodySliderControlBase&) = delete;
    virtual ~KYBodySliderControlBase();

    // Called by a node's set_slider_value with the node's name, the value it
    // is about to take and whether the node is disabled. Does nothing here;
    // the shape mode's control forwards it to the interface.
    virtual void slider_changed(const HLXVisionLib::VString& name, double value, bool disabled);

    // The image warper's moving-least-squares weight exponent, copied in by
    // the shape mode before every build; the slider initialisation warps
    // its proposals with it.
    double mls_weight_parameter = 1.0;
};
