#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"

#include "HLXFaceLib/Detection/VFaceDetectorPool.h"
#include "HLXFaceLib/FaceFinder/VCascadedRegression.h"
#include "HLXVisionLib/Base/VString.h"

#include <atomic>

namespace HLXFaceLib {

namespace {

std::atomic<bool> s_use_simple_face_finder{false};

}  // namespace

VFaceFinderBase::VFaceFinderBase(const ZUString& data_folder)
    : data_folder(data_folder), detectors(std::make_shared<VFaceDetectorPool>(HLXVisionLib::VString(data_folder)))
{
}

VFaceFinderBase::~VFaceFinderBase() = default;

std::shared_ptr<VFaceFinderBase> VFaceFinderBase::create_face_finder(const ZUString& data_folder)
{
    return std::make_shared<VCascadedRegression>(data_folder);
}

void VFaceFinderBase::set_attribute_prediction_model(std::shared_ptr<VFFInitBase> model)
{
    attribute_prediction_model = std::move(model);
}

void VFaceFinderBase::set_use_simple_face_finder()
{
    s_use_simple_face_finder = true;
}

bool VFaceFinderBase::inq_use_simple_face_finder()
{
    return s_use_simple_face_finder;
}

}  // namespace HLXFaceLib
