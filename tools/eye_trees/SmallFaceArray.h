// SmallFaceArray: the small grey faces of a NumPy array file as
// python3-skimage ships lfw_subset.npy: a version 1 or 2 ".npy" of
// little-endian float64 values in [0, 1], C order, shape (n, rows, cols).
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace EyeTrees {

class SmallFaceArray
{
public:
    // Faces first .. first + count - 1 (as many as the file holds) as 8-bit
    // grey pictures; empty with a warning for a file that is missing, not
    // such an array or cut short.
    static std::vector<cv::Mat> s_read(const std::string& path, int first, int count);
};

}  // namespace EyeTrees
