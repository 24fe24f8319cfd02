#include "HLXFaceLib/Hair/loss_binary_log_vimage_.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

namespace HLXFaceLib {

unsigned char loss_binary_log_vimage_::probability_byte(float v)
{
    const double p = 255.0 / (1.0 + std::exp(-static_cast<double>(v)));
    if (!(p > 0))
        return 0;
    return static_cast<unsigned char>(std::trunc(std::min(255.0, p)));
}

HLXVisionLib::VImage loss_binary_log_vimage_::sample_image(const dlib::tensor& output, long s)
{
    const long k = output.k(), rows = output.nr(), cols = output.nc();
    HLXVisionLib::VImage image(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols),
                               static_cast<unsigned int>(k));
    const float* v = output.host() + s * k * rows * cols;
    unsigned char* out = image.inq_data_ptr();
    // dlib's sample is channel by channel, row by row: the image's own order.
    const long count = k * rows * cols;
    for (long i = 0; i < count; ++i)
        out[i] = probability_byte(v[i]);
    return image;
}

void serialize(const loss_binary_log_vimage_&, std::ostream& out)
{
    dlib::serialize("loss_binary_log_vimage_", out);
}

void deserialize(loss_binary_log_vimage_&, std::istream& in)
{
    std::string version;
    dlib::deserialize(version, in);
    if (version != "loss_binary_log_vimage_" && version != "loss_binary_log_image_" &&
        version != "loss_binary_log_image_center_") {
        std::cout << "Problem" << std::endl;
        throw dlib::serialization_error("Unexpected version found while deserializing dlib::loss_binary_log_vimage.");
    }
}

std::ostream& operator<<(std::ostream& out, const loss_binary_log_vimage_&)
{
    out << "loss_binary_log_vimage";
    return out;
}

void to_xml(const loss_binary_log_vimage_&, std::ostream& out)
{
    out << "<loss_binary_log_vimage/>\n";
}

}  // namespace HLXFaceLib
