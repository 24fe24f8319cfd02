// input_rgbxy: the hair network's input layer for dlib's deep-network
// module. A record (rgbxy) is an 8-bit colour image (three layers: red,
// green, blue) with the rectangle it covers in the frame of the positional
// channels; the layer turns records into five channels per pixel:
//   0-2  the colour less the mean of the training crops, over 256
//        ((r - 122.782) / 256, (g - 117.001) / 256, (b - 104.298) / 256);
//   3    ((j / W) (x1 - x0) + x0) / 640 - 0.5 for column j of W, j / W in
//        single precision, x0 and x1 the rectangle's least and greatest x;
//   4    the same for row i of H with the rectangle's y extent.
// Channels 3 and 4 place every pixel in one frame 640 units high, so a band
// of a crop is coded like the same pixels of the whole crop when its
// rectangle is the band's place in that frame.
//
// The layer keeps no state; its serialised form is the string "input_rgbxy".
#pragma once

#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <dlib/dnn.h>

#include <iosfwd>
#include <iterator>

namespace HLXFaceLib {

struct rgbxy {
    HLXVisionLib::VImage image;
    HLXVisionLib::VRect rect;
};

class input_rgbxy
{
public:
    typedef rgbxy input_type;

    static constexpr long no_channels = 5;
    static constexpr double mean_red = 122.782;
    static constexpr double mean_green = 117.001;
    static constexpr double mean_blue = 104.298;
    // The height of the positional channels' frame.
    static constexpr double frame_size = 640.0;

    // n = last - first samples of 5 channels of the first image's rows and
    // columns. Throws dlib::error for no record, an image without three
    // layers or pixels, or images of different sizes.
    void to_records(const rgbxy* first, const rgbxy* last, dlib::resizable_tensor& data) const;

    // dlib's entry: records stored one after another (a vector's or an
    // array's iterators).
    template <typename forward_iterator>
    void to_tensor(forward_iterator first, forward_iterator last, dlib::resizable_tensor& data) const
    {
        const auto n = std::distance(first, last);
        if (n <= 0) {
            to_records(nullptr, nullptr, data);
            return;
        }
        const rgbxy* p = &*first;
        to_records(p, p + n, data);
    }

    friend void serialize(const input_rgbxy& item, std::ostream& out);
    // Throws dlib::serialization_error unless the string is "input_rgbxy".
    friend void deserialize(input_rgbxy& item, std::istream& in);
    friend std::ostream& operator<<(std::ostream& out, const input_rgbxy& item);
    friend void to_xml(const input_rgbxy& item, std::ostream& out);
};

}  // namespace HLXFaceLib
