// KYBodySliderInit: builds the fixed, named tree of shape sliders that the
// shape section shows (the interface names its sliders the same) for the
// person being edited, then initialises it.
//
// The tree: 47 sliders below the root "root", 44 curve sliders, the
// skeleton sliders "stretch neck" and "translate face" and the compound
// "built", linked so that the pre-order (which fixes the order of the
// offset vector and of the name and value lists) is
//
//   root: slim, curvy, lift, built, tall, master torso, widen shoulders,
//         stretch torso, lift chest, hip height, tilt hips, lift bottom,
//         lift tummy, translate face, stretch neck, left elbow, right elbow,
//         master arms, master legs
//   master torso: chest, waist, hips, tummy, bottom
//   master arms: left arm, right arm
//   left arm: left upper arm, lift left arm, left lower arm, left wrist
//   right arm: right upper arm, lift right arm, right lower arm, right wrist
//   master legs: left leg, leg length, right leg
//   left leg: left upper leg, left thigh, left knee, left lower leg,
//             left ankle
//   right leg: right upper leg, right thigh, right knee, right lower leg,
//              right ankle
//
// A list of allowed names restricts the tree to the listed sliders; a
// listed slider whose parent is left out has nowhere to go and is dropped
// (with its subtree).
#pragma once

#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VRect.h"

class BodyModelVectoriser;
class KYBodySliderBase;
class KYBodySliderControlBase;

namespace BodySculpting {
class BodyModel;
}

class KYBodySliderInit
{
public:
    // Every slider made is given the control; the other members stay null
    // until the sliders are initialised.
    explicit KYBodySliderInit(KYBodySliderControlBase* control);
    KYBodySliderInit(const KYBodySliderInit&) = delete;
    KYBodySliderInit& operator=(const KYBodySliderInit&) = delete;
    // Frees nothing of the tree, which the control owns.
    ~KYBodySliderInit() = default;

    // Every slider.
    KYBodySliderBase* create_sliders();
    // Only the listed sliders (all of them for an empty list). The root is
    // returned and kept in root; the caller owns the tree.
    KYBodySliderBase* create_sliders(const HLXVisionLib::VStringVector& names);

    // The person's two models, not owned.
    BodySculpting::BodyModel* original_model = nullptr;
    BodySculpting::BodyModel* warped_model = nullptr;
    HLXVisionLib::VRect body_bounds;
    // Not owned.
    BodyModelVectoriser* vectoriser = nullptr;
    // The last tree made, owned by the control once handed over.
    KYBodySliderBase* root = nullptr;
    KYBodySliderControlBase* control = nullptr;
};
