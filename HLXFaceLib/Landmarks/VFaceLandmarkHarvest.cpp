#include "HLXFaceLib/Landmarks/VFaceLandmarkHarvest.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/Landmarks/VFaceMeanShapeBuilder.h"
#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXFaceLib/Networks/FaceNetworkGraph.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

namespace HLXFaceLib {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

VPoint2D mapped(const cv::Mat& M, const VPoint2D& p)
{
    return VPoint2D(M.at<double>(0, 0) * p.x + M.at<double>(0, 1) * p.y + M.at<double>(0, 2),
                    M.at<double>(1, 0) * p.x + M.at<double>(1, 1) * p.y + M.at<double>(1, 2));
}

std::shared_ptr<const VImage> grey_of(const cv::Mat& bgr)
{
    cv::Mat g;
    cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
    return std::make_shared<VImage>(g, false);
}

const std::string kMirrored = "_mirrored";

}  // namespace

VFaceLandmarkHarvest::VFaceLandmarkHarvest(const HLXVisionLib::VString& data_folder)
    : detector(std::make_unique<VMultiViewFaceDLib>(data_folder))
{
}

VFaceLandmarkHarvest::~VFaceLandmarkHarvest() = default;

bool VFaceLandmarkHarvest::s_networks_installed(const HLXVisionLib::VString& data_folder)
{
    for (const char* g : {FaceNetworkFiles::face_box_graph, FaceNetworkFiles::face_mesh_graph})
        if (!FaceNetworkGraph::s_inq_installed(data_folder, g))
            return false;
    return true;
}

std::map<std::string, std::vector<VPoint2DVec>> VFaceLandmarkHarvest::s_read_targets(const std::string& path)
{
    std::map<std::string, std::vector<VPoint2DVec>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, view;
        fields >> name >> view;
        if (view != "seen")
            continue;
        VPoint2DVec p;
        double x = 0, y = 0;
        while (fields >> x >> y)
            p.push_back(VPoint2D(x, y));
        if (p.inq_no_points() == 49)
            out[name].push_back(p);
    }
    return out;
}

cv::Mat VFaceLandmarkHarvest::s_picture(const std::string& name, const Folders& folders)
{
    const bool mirrored = name.size() > kMirrored.size() &&
        name.compare(name.size() - kMirrored.size(), kMirrored.size(), kMirrored) == 0;
    const std::string base = mirrored ? name.substr(0, name.size() - kMirrored.size()) : name;
    cv::Mat bgr;
    const std::string lfw = "lfw_subset_";
    if (base.compare(0, lfw.size(), lfw) == 0) {
        // The faces are read once per folder; callers on several threads
        // share the cache under its lock.
        static std::mutex cache_mutex;
        static std::map<std::string, std::vector<cv::Mat>> cache;
        std::lock_guard<std::mutex> lock(cache_mutex);
        auto& faces = cache[folders.skimage_data];
        if (faces.empty())
            faces = HLXVisionLib::VFaceMeanShapeBuilder::s_lfw_faces(folders.skimage_data + "/lfw_subset.npy");
        const size_t k = size_t(std::atoi(base.c_str() + lfw.size()));
        if (k < faces.size())
            bgr = faces[k].clone();
    } else {
        for (const std::string& folder : {folders.skimage_data, folders.opencv_html, folders.opencv_samples}) {
            if (folder.empty() || !std::ifstream(folder + "/" + base).good())
                continue;
            bgr = cv::imread(folder + "/" + base, cv::IMREAD_COLOR);
            if (!bgr.empty())
                break;
        }
    }
    if (mirrored && !bgr.empty())
        cv::flip(bgr, bgr, 1);
    return bgr;
}

int VFaceLandmarkHarvest::add_picture(const cv::Mat& bgr, const std::string& name, const std::vector<VPoint2DVec>& targets,
                                      const std::vector<double>& turns)
{
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return 0;
    const std::vector<VFaceResult> found = detector->find_faces_dlib(VImage(bgr, true), 0.0);
    const std::shared_ptr<const VImage> grey = grey_of(bgr);
    int added = 0;
    for (const VPoint2DVec& target : targets) {
        const VPoint2D centre = target.inq_mean();
        const VFaceResult* best = nullptr;
        for (const VFaceResult& d : found)
            if (d.rect.center.inq_dist(centre) < 0.5 * d.rect.width &&
                (!best || d.rect.center.inq_dist(centre) < best->rect.center.inq_dist(centre)))
                best = &d;
        if (!best)
            continue;
        Sample s;
        s.name = name;
        s.image = grey;
        s.target = target;
        s.detection = best->rect;
        samples.push_back(s);
        ++added;
        for (double deg : turns) {
            const cv::Point2f c(0.5f * (bgr.cols - 1), 0.5f * (bgr.rows - 1));
            const cv::Mat M = cv::getRotationMatrix2D(c, deg, 1.0);
            cv::Mat turned;
            cv::warpAffine(bgr, turned, M, bgr.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            Sample t;
            t.name = name + " turned " + std::to_string(int(deg));
            t.image = grey_of(turned);
            for (unsigned i = 0; i < target.inq_no_points(); ++i)
                t.target.push_back(mapped(M, target[i]));
            const VPoint2D axis = mapped(M, VPoint2D(std::cos(s.detection.angle), std::sin(s.detection.angle))) -
                mapped(M, VPoint2D(0, 0));
            t.detection = VRect(mapped(M, s.detection.center), s.detection.width, s.detection.height,
                                std::atan2(axis.y, axis.x));
            samples.push_back(t);
            ++added;
        }
    }
    return added;
}

}  // namespace HLXFaceLib
