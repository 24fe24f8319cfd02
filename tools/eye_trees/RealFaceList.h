// RealFaceList: the committed list of real faces the face tools train and
// check on (tools/face-data/real_faces.txt): per line the picture's file
// name, the Debian package it comes with, the face box (x, y, width,
// height), the person and the use ("train" or "test"). '#' starts a
// comment line.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace EyeTrees {

struct RealFace {
    std::string picture;
    std::string package;
    cv::Rect2d box;
    std::string person;
    bool test = false;  // never trained on
};

class RealFaceList
{
public:
    // False with a warning when the file cannot be read or a line is not a
    // whole entry; faces then holds the entries before it.
    bool read(const std::string& path);

    // The picture's path: the skimage folder for python3-skimage, the
    // OpenCV html folder for opencv-doc; empty for another package.
    static std::string s_path(const RealFace& face, const std::string& skimage_folder,
                              const std::string& opencv_html_folder);

    std::vector<RealFace> faces;
};

}  // namespace EyeTrees
