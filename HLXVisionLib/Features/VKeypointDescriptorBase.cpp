/*
 * Creates descriptor extractors by name and runs the steps they share. describe prepares the grey
 * matrix and OpenCV keypoints, lets the extractor's compute function thin them out, and has wrap
 * join the surviving keypoints with their descriptor rows.
 */
#include "HLXVisionLib/Features/VKeypointDescriptorBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VKeypointDescriptorBRIEF.h"
#include "HLXVisionLib/Features/VKeypointDescriptorFREAK.h"
#include "HLXVisionLib/Features/VKeypointDescriptorORB.h"

#include <opencv2/core.hpp>

namespace HLXVisionLib {

VKeypointDescriptorBase::VKeypointDescriptorBase() = default;

VKeypointDescriptorBase::~VKeypointDescriptorBase() = default;

std::vector<VString> VKeypointDescriptorBase::inq_object_types()
{
    return {"VKeypointDescriptorBRIEF", "VKeypointDescriptorFREAK", "VKeypointDescriptorORB"};
}

std::shared_ptr<VKeypointDescriptorBase> VKeypointDescriptorBase::new_instance(const VString& type)
{
    if (type == "VKeypointDescriptorBRIEF")
        return std::make_shared<VKeypointDescriptorBRIEF>();
    if (type == "VKeypointDescriptorFREAK")
        return std::make_shared<VKeypointDescriptorFREAK>();
    if (type == "VKeypointDescriptorORB")
        return std::make_shared<VKeypointDescriptorORB>();
    VWarn("VKeypointDescriptorBase:: new instance -- proposed type is not valid\n");
    return nullptr;
}

// The result points at the caller's image or at working_image, which the next colour image
// overwrites.
const VImage* VKeypointDescriptorBase::check_and_prepare_image(const VImage& image)
{
    if (image.inq_no_layers() == 1)
        return &image;
    working_image = image.inq_rgb_to_gray();
    return &working_image;
}

// Earlier contents of cv_keys are discarded; the new entries follow the input order.
cv::Mat VKeypointDescriptorBase::prepare(const VImage& image, const std::vector<VKeypoint>& keypoints,
                                         std::vector<cv::KeyPoint>* cv_keys)
{
    const VImage* grey = check_and_prepare_image(image);
    cv_keys->clear();
    cv_keys->reserve(keypoints.size());
    for (const VKeypoint& k : keypoints)
        cv_keys->push_back(k.to_cv_keypoint());
    return grey->to_cv_mat_uchar(true);
}

std::vector<VKeypointDescriptor> VKeypointDescriptorBase::describe(
    const VImage& image, const std::vector<VKeypoint>& keypoints,
    const std::function<cv::Mat(const cv::Mat&, std::vector<cv::KeyPoint>*)>& compute)
{
    std::vector<cv::KeyPoint> keys;
    const cv::Mat grey = prepare(image, keypoints, &keys);
    // Nothing to describe, so compute is never called with an empty picture or list.
    if (grey.empty() || keys.empty())
        return {};
    // compute may remove entries from keys, but must leave one per returned row, in the same
    // order, because wrap pairs them by index.
    const cv::Mat descriptors = compute(grey, &keys);
    return wrap(keys, descriptors);
}

std::vector<VKeypointDescriptor> VKeypointDescriptorBase::wrap(const std::vector<cv::KeyPoint>& kept,
                                                               const cv::Mat& descriptors)
{
    std::vector<VKeypointDescriptor> out;
    // Without one row per keypoint the pairing would be meaningless, so the result is empty.
    if (descriptors.empty() || descriptors.rows != static_cast<int>(kept.size()))
        return out;
    cv::Mat columns;
    // Descriptors arrive as rows but are read by column: 5 keypoints of 32 bytes go from 5 x 32 to
    // 32 x 5.
    cv::transpose(descriptors, columns);
    const VImage bytes(columns, true);
    out.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        out.emplace_back(VKeypoint(kept[i]), bytes.inq_col(static_cast<unsigned int>(i)));
        // Set explicitly, so the flag does not depend on the array type inq_col returns.
        out.back().hamming_flag = true;
    }
    return out;
}

}  // namespace HLXVisionLib
