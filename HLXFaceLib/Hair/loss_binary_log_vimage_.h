// loss_binary_log_vimage_: the hair network's loss layer for dlib's
// deep-network module, used for running only. Its output for each input is
// an 8-bit image of the network output's rows, columns and channels whose
// pixels are the logistic probability of each output value v scaled to
// 0..255 and truncated: trunc(min(255, 255 / (1 + exp(-v)))), so 0 gives
// 127, large values 255 and small ones 0 (a value that is not a number
// gives 0).
//
// Serialised as the string "loss_binary_log_vimage_"; reading also accepts
// the tags of the two earlier loss kinds of the same output,
// "loss_binary_log_image_" and "loss_binary_log_image_center_".
#pragma once

#include "HLXVisionLib/Image/VImage.h"

#include <dlib/dnn.h>

#include <iosfwd>

namespace HLXFaceLib {

class loss_binary_log_vimage_
{
public:
    typedef HLXVisionLib::VImage output_label_type;

    // One image per sample of the network's output into out, out + 1, ...
    template <typename SUB_TYPE, typename label_iterator>
    void to_label(const dlib::tensor& input_tensor, const SUB_TYPE& sub, label_iterator iter) const
    {
        const dlib::tensor& output = sub.get_output();
        for (long s = 0; s < output.num_samples(); ++s, ++iter)
            *iter = sample_image(output, s);
        (void)input_tensor;
    }

    // The probability image of sample s of an output tensor.
    static HLXVisionLib::VImage sample_image(const dlib::tensor& output, long s);
    // One output value's byte.
    static unsigned char probability_byte(float v);

    friend void serialize(const loss_binary_log_vimage_& item, std::ostream& out);
    // Any other tag prints "Problem" on the standard output and throws
    // dlib::serialization_error.
    friend void deserialize(loss_binary_log_vimage_& item, std::istream& in);
    friend std::ostream& operator<<(std::ostream& out, const loss_binary_log_vimage_& item);
    friend void to_xml(const loss_binary_log_vimage_& item, std::ostream& out);
};

template <typename SUBNET>
using loss_binary_log_vimage = dlib::add_loss_layer<loss_binary_log_vimage_, SUBNET>;

}  // namespace HLXFaceLib
