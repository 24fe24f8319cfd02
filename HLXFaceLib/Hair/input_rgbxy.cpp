#include "HLXFaceLib/Hair/input_rgbxy.h"

#include <ostream>
#include <string>

namespace HLXFaceLib {

void input_rgbxy::to_records(const rgbxy* first, const rgbxy* last, dlib::resizable_tensor& data) const
{
    if (!first || last <= first)
        throw dlib::error("input_rgbxy::to_tensor -- no input record");
    const long n = static_cast<long>(last - first);
    const long rows = first->image.inq_no_rows();
    const long cols = first->image.inq_no_cols();
    for (const rgbxy* r = first; r != last; ++r)
        if (r->image.inq_no_layers() != 3 || static_cast<long>(r->image.inq_no_rows()) != rows ||
            static_cast<long>(r->image.inq_no_cols()) != cols || rows == 0 || cols == 0)
            throw dlib::error("input_rgbxy::to_tensor -- the records are not colour images of one size");
    data.set_size(n, no_channels, rows, cols);
    float* out = data.host();
    const long plane = rows * cols;
    for (long s = 0; s < n; ++s) {
        const rgbxy& r = first[s];
        const unsigned char* red = r.image.inq_data_ptr();
        const unsigned char* green = red + plane;
        const unsigned char* blue = green + plane;
        float* c0 = out + s * no_channels * plane;
        float* c1 = c0 + plane;
        float* c2 = c1 + plane;
        float* c3 = c2 + plane;
        float* c4 = c3 + plane;
        const double x0 = r.rect.inq_min_x(), x1 = r.rect.inq_max_x();
        const double y0 = r.rect.inq_min_y(), y1 = r.rect.inq_max_y();
        for (long i = 0; i < rows; ++i) {
            const float fi = static_cast<float>(i) / static_cast<float>(rows);
            const float y = static_cast<float>((fi * (y1 - y0) + y0) / frame_size - 0.5);
            for (long j = 0; j < cols; ++j) {
                const long k = i * cols + j;
                const float fj = static_cast<float>(j) / static_cast<float>(cols);
                c0[k] = static_cast<float>((red[k] - mean_red) / 256);
                c1[k] = static_cast<float>((green[k] - mean_green) / 256);
                c2[k] = static_cast<float>((blue[k] - mean_blue) / 256);
                c3[k] = static_cast<float>((fj * (x1 - x0) + x0) / frame_size - 0.5);
                c4[k] = y;
            }
        }
    }
}

void serialize(const input_rgbxy&, std::ostream& out)
{
    dlib::serialize("input_rgbxy", out);
}

void deserialize(input_rgbxy&, std::istream& in)
{
    std::string version;
    dlib::deserialize(version, in);
    if (version != "input_rgbxy")
        throw dlib::serialization_error("Unexpected version found while deserializing dlib::input_rgbxy.");
}

std::ostream& operator<<(std::ostream& out, const input_rgbxy&)
{
    out << "input_rgbxy";
    return out;
}

void to_xml(const input_rgbxy&, std::ostream& out)
{
    out << "<input_rgbxy/>\n";
}

}  // namespace HLXFaceLib
