/*
 * Maps the family name stored in a component element to a function that builds a member of that
 * family. create_instance reads the two name properties, looks the family up in a constant table
 * and hands the sub type to that row's creator, which either forwards to the family's new_instance
 * or makes its single kind directly. An empty pointer from a creator and an unmatched name end in
 * the same warning. Supporting a further family takes a creator and a table row.
 */
#include "HLXVisionLib/Models/VPipelineComponentFactory.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VImageAlignBase.h"
#include "HLXVisionLib/Features/VKProcrustes.h"
#include "HLXVisionLib/Features/VKeypointBase.h"
#include "HLXVisionLib/Features/VKeypointDescriptorBase.h"
#include "HLXVisionLib/Features/VKeypointMatcher.h"
#include "HLXVisionLib/Features/VPointTrack.h"
#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/Features/VRegionDescriptorBase.h"
#include "HLXVisionLib/Features/VTopoBase.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"
#include "HLXVisionLib/Learning/VClassifyOAABase.h"
#include "HLXVisionLib/Learning/VRegressBase.h"
#include "HLXVisionLib/Learning/VRegressMultiPredBase.h"
#include "HLXVisionLib/Models/VDimRedBase.h"
#include "HLXVisionLib/Models/VShapeBase.h"
#include "HLXVisionLib/Processing/VPreProcChain.h"
#include "HLXVisionLib/Processing/VUnsharpMask.h"

namespace HLXVisionLib {

namespace {

using Creator = std::shared_ptr<VPipelineComponentBase> (*)(const VString& sub_type);

// One table row. A creator is a plain function pointer, so it must be a free function or a lambda
// without captures.
struct Family {
    const char* name;
    Creator create;
};

// The forwarding creators give each family's new_instance one common signature; the returned
// pointer converts to the base type, and an empty one stays empty and reaches the check in
// create_instance.
std::shared_ptr<VPipelineComponentBase> create_dim_red(const VString& sub_type)
{
    return VDimRedBase::new_instance(sub_type);
}

// The table knows this family as VRegressSinglePredBase although the class is VRegressBase. The
// table's string is what is compared with the file, so renaming it would stop elements that carry
// it from loading.
std::shared_ptr<VPipelineComponentBase> create_regress_single(const VString& sub_type)
{
    return VRegressBase::new_instance(sub_type);
}

std::shared_ptr<VPipelineComponentBase> create_regress_multi(const VString& sub_type)
{
    return VRegressMultiPredBase::new_instance(sub_type);
}

std::shared_ptr<VPipelineComponentBase> create_classify_binary(const VString& sub_type)
{
    return VClassifyBinaryBase::new_instance(sub_type);
}

std::shared_ptr<VPipelineComponentBase> create_classify_multi(const VString& sub_type)
{
    return VClassifyMultiClassBase::new_instance(sub_type);
}

std::shared_ptr<VPipelineComponentBase> create_classify_oaa(const VString& sub_type)
{
    return VClassifyOAABase::new_instance(sub_type);
}

std::shared_ptr<VPipelineComponentBase> create_shape(const VString& sub_type)
{
    return VShapeBase::new_instance(sub_type);
}

// Any sub-type: the chain has one kind.
std::shared_ptr<VPipelineComponentBase> create_preproc_chain(const VString&)
{
    // Shared ownership from the start is what lets inq_opt_object call shared_from_this on the new
    // component.
    return std::make_shared<VPreProcChain>();
}

// Any sub-type: the aligner and the unsharp mask have one kind each.
std::shared_ptr<VPipelineComponentBase> create_procrustes(const VString&)
{
    return std::make_shared<VProcrustes>();
}

std::shared_ptr<VPipelineComponentBase> create_unsharp_mask(const VString&)
{
    return std::make_shared<VUnsharpMask>();
}

// The clustered aligner is a family of one kind of the same name.

std::shared_ptr<VPipelineComponentBase> create_k_procrustes(const VString& sub_type)
{
    // Unlike in the other directly made kinds, the sub type is checked: "VKProcrustes" gives an
    // object, while "VProcrustes" falls through to the empty pointer and ends in the warning.
    if (sub_type == "VKProcrustes")
        return std::make_shared<VKProcrustes>();
    return nullptr;
}

// Any sub-type: the tracker has one kind.
std::shared_ptr<VPipelineComponentBase> create_point_track(const VString&)
{
    return std::make_shared<VPointTrack>();
}

std::shared_ptr<VPipelineComponentBase> create_region_descriptor(const VString& sub_type)
{
    return VRegionDescriptorBase::new_instance(sub_type);
}

std::shared_ptr<VPipelineComponentBase> create_topo(const VString& sub_type)
{
    return VTopoBase::new_instance(sub_type);
}

std::shared_ptr<VPipelineComponentBase> create_keypoint(const VString& sub_type)
{
    return VKeypointBase::new_instance(sub_type);
}

std::shared_ptr<VPipelineComponentBase> create_keypoint_descriptor(const VString& sub_type)
{
    return VKeypointDescriptorBase::new_instance(sub_type);
}

// Any sub-type: the matcher has one kind.
std::shared_ptr<VPipelineComponentBase> create_keypoint_matcher(const VString&)
{
    return std::make_shared<VKeypointMatcher>();
}

std::shared_ptr<VPipelineComponentBase> create_image_align(const VString& sub_type)
{
    return VImageAlignBase::new_instance(sub_type);
}

// Every row is tried; the names are distinct.
const Family s_families[] = {
    {"VPreProcChain", create_preproc_chain},
    {"VRegressSinglePredBase", create_regress_single},
    {"VRegressMultiPredBase", create_regress_multi},
    {"VPointTrack", create_point_track},
    {"VUnsharpMask", create_unsharp_mask},
    {"VClassifyBinaryBase", create_classify_binary},
    {"VClassifyMultiClassBase", create_classify_multi},
    {"VClassifyOAABase", create_classify_oaa},
    {"VShapeBase", create_shape},
    {"VProcrustes", create_procrustes},
    {"VKProcrustes", create_k_procrustes},
    {"VDimRedBase", create_dim_red},
    {"VRegionDescriptorBase", create_region_descriptor},
    {"VKeypointBase", create_keypoint},
    {"VKeypointDescriptorBase", create_keypoint_descriptor},
    {"VKeypointMatcher", create_keypoint_matcher},
    {"VTopoBase", create_topo},
    {"VImageAlignBase", create_image_align},
};

}  // namespace

VPipelineComponentFactory::VPipelineComponentFactory() = default;

VPipelineComponentFactory::~VPipelineComponentFactory() = default;

std::shared_ptr<VPipelineComponentBase> VPipelineComponentFactory::create_instance(const VXmlNode& node) const
{
    VString name;
    VString sub_type;
    node.inq_prop_val("component_name", &name);
    node.inq_prop_val("component_sub_type", &sub_type);
    std::shared_ptr<VPipelineComponentBase> component;
    // The loop does not stop at a match, so a repeated name would run both creators and keep the
    // result of the later row, even an empty one.
    for (const Family& family : s_families)
        if (name == family.name)
            component = family.create(sub_type);
    // The pointer is empty both when no row matched and when the matched creator refused the sub
    // type; the message gives only the family name, so check the sub type when that name is in the
    // table.
    if (!component)
        VWarn(VString("VPipelineComponentBase::read_component_from_xml -- cannot read object ") + name
              + VString(" from the Xml file\n"));
    return component;
}

}  // namespace HLXVisionLib
