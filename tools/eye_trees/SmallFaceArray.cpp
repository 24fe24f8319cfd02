#include "tools/eye_trees/SmallFaceArray.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace EyeTrees {

namespace {

std::vector<cv::Mat> refuse(const char* what)
{
    VWarn((std::string("SmallFaceArray::s_read -- ") + what + "\n").c_str());
    return {};
}

}  // namespace

std::vector<cv::Mat> SmallFaceArray::s_read(const std::string& path, int first, int count)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return refuse("cannot read the array file");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0)
        return refuse("not a NumPy array file");
    const int major = static_cast<unsigned char>(bytes[6]);
    std::size_t header_len = 0, offset = 0;
    if (major == 1) {
        header_len = static_cast<unsigned char>(bytes[8]) | (static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8);
        offset = 10;
    } else if (major == 2 && bytes.size() >= 12) {
        for (int i = 0; i < 4; ++i)
            header_len |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[8 + i])) << (8 * i);
        offset = 12;
    } else {
        return refuse("an unknown NumPy file version");
    }
    if (header_len > bytes.size() - offset)
        return refuse("the array header is cut");
    const std::string header = bytes.substr(offset, header_len);
    if (header.find("'descr': '<f8'") == std::string::npos || header.find("'fortran_order': False") == std::string::npos)
        return refuse("not a C-order float64 array");
    const std::size_t shape_at = header.find("'shape': (");
    if (shape_at == std::string::npos)
        return refuse("the array has no shape");
    std::string shape = header.substr(shape_at + 10);
    shape = shape.substr(0, shape.find(')'));
    std::replace(shape.begin(), shape.end(), ',', ' ');
    std::istringstream dims(shape);
    long long n = 0, rows = 0, cols = 0;
    if (!(dims >> n >> rows >> cols) || n < 0 || rows < 1 || cols < 1 || rows > 4096 || cols > 4096)
        return refuse("not an array of pictures");
    const std::size_t data = offset + header_len;
    const std::size_t per_face = static_cast<std::size_t>(rows * cols) * 8;
    if ((bytes.size() - data) / per_face < static_cast<std::size_t>(n))
        return refuse("the array is cut short");
    std::vector<cv::Mat> faces;
    for (long long i = std::max(0, first); i < std::min<long long>(n, static_cast<long long>(first) + count); ++i) {
        cv::Mat face(static_cast<int>(rows), static_cast<int>(cols), CV_8UC1);
        const char* p = bytes.data() + data + static_cast<std::size_t>(i) * per_face;
        for (int r = 0; r < face.rows; ++r)
            for (int c = 0; c < face.cols; ++c, p += 8) {
                double v = 0;
                std::memcpy(&v, p, 8);  // little-endian hosts only, as the build's
                v = std::isfinite(v) ? std::min(1.0, std::max(0.0, v)) : 0;
                face.at<uchar>(r, c) = static_cast<uchar>(std::lround(v * 255));
            }
        faces.push_back(face);
    }
    return faces;
}

}  // namespace EyeTrees
