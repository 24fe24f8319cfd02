// VFaceLandmarkHarvest: faces with landmark targets and detection
// rectangles, for training and measuring the landmark cascade. The targets
// are the face networks' meshes of the sample pictures (their 49 external
// points as seen, each picture also mirrored), harvested once by
// face_mean_shapes and kept in the face tests' data (face_points_turned.txt,
// "seen" lines; a name ending in "_mirrored" is the mirrored picture). A
// face's rectangle is that of the multi-view detector's frontal search
// (find_faces_dlib, threshold 0) nearest the targets' centre; a face the
// detector misses is dropped. Turned copies rotate the picture, the targets
// and the rectangle about the picture's centre.
//
// Needs the detector bank in the data folder. An object is not shared
// between threads; the static functions may run on several at once.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/core.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace HLXFaceLib {

class VMultiViewFaceDLib;

class VFaceLandmarkHarvest
{
public:
    struct Sample {
        std::string name;
        std::shared_ptr<const HLXVisionLib::VImage> image;  // grey
        HLXVisionLib::VPoint2DVec target;                   // 49 external points
        HLXVisionLib::VRect detection;
    };
    // Where the sample pictures are.
    struct Folders {
        std::string skimage_data, opencv_html, opencv_samples;
    };

    explicit VFaceLandmarkHarvest(const HLXVisionLib::VString& data_folder);
    ~VFaceLandmarkHarvest();
    VFaceLandmarkHarvest(const VFaceLandmarkHarvest&) = delete;
    VFaceLandmarkHarvest& operator=(const VFaceLandmarkHarvest&) = delete;

    // The face networks whose meshes gave the targets are installed.
    static bool s_networks_installed(const HLXVisionLib::VString& data_folder);
    // Picture name (with "_mirrored" when mirrored) to its faces' targets.
    static std::map<std::string, std::vector<HLXVisionLib::VPoint2DVec>> s_read_targets(const std::string& path);
    // The BGR picture of a target name, mirrored for "_mirrored" names;
    // empty when it cannot be read. Any thread.
    static cv::Mat s_picture(const std::string& name, const Folders& folders);

    // The faces of the picture with their targets, each also turned by
    // every angle of turns (degrees); the number of samples added.
    int add_picture(const cv::Mat& bgr, const std::string& name, const std::vector<HLXVisionLib::VPoint2DVec>& targets,
                    const std::vector<double>& turns);
    const std::vector<Sample>& inq_samples() const { return samples; }

private:
    std::unique_ptr<VMultiViewFaceDLib> detector;
    std::vector<Sample> samples;
};

}  // namespace HLXFaceLib
