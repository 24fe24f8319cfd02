// RealFaceList: the committed list of real faces the face tools train and
// check on (tools/face-data/real_faces.txt): per line the picture's file
// name, the Debian package it comes with, the face box (x, y, width,
// height), the person and the use ("train"; "train-eyes": every set but the
// face roll's; or "test"), and for a training
// face optionally its pupils as checked by eye, "pupils=<left>,<right>"
// (the picture's left eye first): a pupil-to-iris radius ratio marked by
// eye, "-" where no pupil can be told (the measured one is dropped) or "?"
// (the measured one stands). '#' starts a comment line.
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
    bool orientation = true;  // trains the face-roll set
    // The pupils checked by eye (the picture's left eye first): a ratio,
    // s_no_pupil or s_measured_pupil.
    static constexpr double s_no_pupil = -1;
    static constexpr double s_measured_pupil = -2;
    double pupils[2] = {s_measured_pupil, s_measured_pupil};
};

class RealFaceList
{
public:
    // False with a warning when the file cannot be read or a line is not a
    // whole entry; faces then holds the entries before it.
    bool read(const std::string& path);

    // Where libdlib19.1 puts its example pictures (faces/, johns/).
    static constexpr const char* s_dlib_examples = "/usr/share/doc/libdlib19.1/examples";

    // The picture's path: the skimage folder for python3-skimage, the
    // OpenCV html folder for opencv-doc, the dlib examples folder for
    // libdlib19.1 (the picture's name holds its sub-folder); empty for
    // another package.
    static std::string s_path(const RealFace& face, const std::string& skimage_folder,
                              const std::string& opencv_html_folder,
                              const std::string& dlib_examples_folder = s_dlib_examples);

    // A "pupils=" field into pupils; false when it is not one.
    static bool s_read_pupils(const std::string& field, double pupils[2]);

    std::vector<RealFace> faces;
};

}  // namespace EyeTrees
