#include "Source/Sliders/KYBodySliderInit.h"

#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderRoot.h"
#include "Source/Sliders/KYBodySliderSkeleton.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

enum class Kind { curve, skeleton, compound };

struct Made {
    const char* name;
    Kind kind;
};

// The sliders in the order they are made.
const Made made_in_order[] = {
    {"slim", Kind::curve},
    {"curvy", Kind::curve},
    {"lift", Kind::curve},
    {"built", Kind::compound},
    {"tall", Kind::curve},
    {"master torso", Kind::curve},
    {"chest", Kind::curve},
    {"waist", Kind::curve},
    {"hips", Kind::curve},
    {"tummy", Kind::curve},
    {"bottom", Kind::curve},
    {"lift chest", Kind::curve},
    {"lift tummy", Kind::curve},
    {"lift bottom", Kind::curve},
    {"master arms", Kind::curve},
    {"left arm", Kind::curve},
    {"left upper arm", Kind::curve},
    {"lift left arm", Kind::curve},
    {"left lower arm", Kind::curve},
    {"left wrist", Kind::curve},
    {"right arm", Kind::curve},
    {"right upper arm", Kind::curve},
    {"lift right arm", Kind::curve},
    {"right lower arm", Kind::curve},
    {"right wrist", Kind::curve},
    {"master legs", Kind::curve},
    {"left leg", Kind::curve},
    {"left upper leg", Kind::curve},
    {"left thigh", Kind::curve},
    {"left knee", Kind::curve},
    {"left lower leg", Kind::curve},
    {"left ankle", Kind::curve},
    {"right leg", Kind::curve},
    {"right upper leg", Kind::curve},
    {"right thigh", Kind::curve},
    {"right knee", Kind::curve},
    {"right lower leg", Kind::curve},
    {"right ankle", Kind::curve},
    {"widen shoulders", Kind::curve},
    {"stretch torso", Kind::curve},
    {"hip height", Kind::curve},
    {"leg length", Kind::curve},
    {"tilt hips", Kind::curve},
    {"stretch neck", Kind::skeleton},
    {"translate face", Kind::skeleton},
    {"left elbow", Kind::curve},
    {"right elbow", Kind::curve},
};

struct Link {
    const char* parent;
    std::vector<const char*> children;
};

// Each parent's row comes before the rows of its children.
const Link links[] = {
    {"root",
     {"slim", "curvy", "lift", "built", "tall", "master torso", "widen shoulders", "stretch torso", "lift chest",
      "hip height", "tilt hips", "lift bottom", "lift tummy", "translate face", "stretch neck", "left elbow",
      "right elbow", "master arms", "master legs"}},
    {"master torso", {"chest", "waist", "hips", "tummy", "bottom"}},
    {"master arms", {"left arm", "right arm"}},
    {"left arm", {"left upper arm", "lift left arm", "left lower arm", "left wrist"}},
    {"right arm", {"right upper arm", "lift right arm", "right lower arm", "right wrist"}},
    {"master legs", {"left leg", "leg length", "right leg"}},
    {"left leg", {"left upper leg", "left thigh", "left knee", "left lower leg", "left ankle"}},
    {"right leg", {"right upper leg", "right thigh", "right knee", "right lower leg", "right ankle"}},
};

KYBodySliderBase* make(const Made& m, const VStringVector& names, KYBodySliderControlBase* control)
{
    const VString name(m.name);
    switch (m.kind) {
    case Kind::skeleton:
        return create_skeleton_slider(name, names, control);
    case Kind::compound:
        return create_compound_slider(name, names, control);
    default:
        return create_curve_slider(name, names, control);
    }
}

}  // namespace

KYBodySliderInit::KYBodySliderInit(KYBodySliderControlBase* slider_control) : control(slider_control) {}

KYBodySliderBase* KYBodySliderInit::create_sliders()
{
    return create_sliders(VStringVector());
}

KYBodySliderBase* KYBodySliderInit::create_sliders(const VStringVector& names)
{
    auto tree = std::make_unique<KYBodySliderRoot>(VString("root"), control);
    std::map<std::string, std::unique_ptr<KYBodySliderBase>> unlinked;
    for (const Made& m : made_in_order)
        unlinked[m.name].reset(make(m, names, control));
    // The nodes in the tree by name; a name absent here is not in the tree.
    std::map<std::string, KYBodySliderBase*> linked{{"root", tree.get()}};
    for (const Link& link : links) {
        const auto at = linked.find(link.parent);
        KYBodySliderBase* parent = at == linked.end() ? nullptr : at->second;
        for (const char* child : link.children) {
            std::unique_ptr<KYBodySliderBase> node = std::move(unlinked[child]);
            if (node == nullptr || parent == nullptr)
                continue;  // left out, or its parent was: dropped here
            linked[child] = parent->add_child(node.release());
        }
    }
    root = tree.release();
    return root;
}
