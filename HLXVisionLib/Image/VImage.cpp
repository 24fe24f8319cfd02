// VImage: construction, assignment, the array slots, the conversions and the
// vision-file record.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImageBufferCache.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QPixmap>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace HLXVisionLib {

namespace {

// The element count is stored in an int, so this is the largest size an image may have.
constexpr long long k_max_elements = 0x7fffffffLL;

// The low eight bits of a real value truncated toward zero (saturated at
// the int range, NaN as 0).
inline unsigned char low_byte_of_truncated(double v)
{
    // Values outside 0..255 wrap instead of being clamped: 300.9 becomes 300 and then 44, and -1.5
    // becomes -1 and then 255.
    return static_cast<unsigned char>(static_cast<uint32_t>(array_detail::trunc_to_int(v)) & 0xffu);
}

// Reads every channel of every pixel of mat into the layers of out: the
// value function turns one sample into a byte; swap reverses three
// channels.
template <typename In, typename F>
void read_matrix(const cv::Mat& mat, unsigned char* out, bool swap, F value)
{
    const int rows = mat.rows, cols = mat.cols, ch = mat.channels();
    const size_t plane = static_cast<size_t>(rows) * cols;
    for (int l = 0; l < ch; ++l) {
        // With swap, layer 0 reads channel 2 and layer 2 reads channel 0, while layer 1 stays.
        // Matrices with another channel count keep their order.
        const int k = swap && ch == 3 ? 2 - l : l;
        unsigned char* layer = out + static_cast<size_t>(l) * plane;
        for (int r = 0; r < rows; ++r) {
            // The row address is asked for each row, since OpenCV rows may be padded or belong to
            // a larger matrix. Within a row the samples are interleaved, so the pointer advances
            // by the channel count.
            const In* in = mat.ptr<In>(r) + k;
            unsigned char* dst = layer + static_cast<size_t>(r) * cols;
            for (int c = 0; c < cols; ++c, in += ch)
                dst[c] = value(*in);
        }
    }
}

}  // namespace

// --- Construction ---------------------------------------------------------------

VImage::VImage() : VArrayBase(3)
{
    dims = {0, 0, 0};
}

VImage::VImage(const VString& path) : VImage()
{
    load(path);
}

// The colour type is copied from the other image and not derived from the layer count, so a type
// set explicitly survives the copy.
VImage::VImage(const VImage& other) : VImage()
{
    copy_array_into_uchar(this, other);
    color_type = other.color_type;
}

// This image starts out empty and trades all its fields with the other, which therefore ends up
// empty and owns no buffer.
VImage::VImage(VImage&& other) noexcept : VImage()
{
    std::swap(data, other.data);
    std::swap(buffer_bytes, other.buffer_bytes);
    std::swap(dims, other.dims);
    std::swap(count, other.count);
    std::swap(color_type, other.color_type);
}

VImage::VImage(unsigned int rows, unsigned int cols) : VImage()
{
    if (make_zeros(rows, cols, 1, "VImage::VImage"))
        color_type = COLOR_GRAY;
}

VImage::VImage(unsigned int rows, unsigned int cols, unsigned int layers) : VImage()
{
    if (make_zeros(rows, cols, layers, "VImage::VImage"))
        color_type = color_type_by_layers();
}

// The bytes must be planar, layer after layer and row by row, and hold rows * cols * layers
// values. A null pointer leaves the image zero; a size that is too large leaves it empty.
VImage::VImage(const unsigned char* bytes, unsigned int rows, unsigned int cols, unsigned int layers) : VImage()
{
    if (!make_zeros(rows, cols, layers, "VImage::VImage"))
        return;
    color_type = color_type_by_layers();
    if (bytes != nullptr && count > 0)
        std::memcpy(data, bytes, static_cast<size_t>(count));
}

VImage::VImage(const VArrayBase& array) : VImage()
{
    *this = array;
}

VImage::VImage(const cv::Mat& mat, bool swap) : VImage()
{
    from_cv_mat(mat, swap);
}

VImage::VImage(const QImage& image) : VImage()
{
    if (!from_q_image(image)) {
        VWarn("VImage::VImage - could not initialize image\n");
        clear();
    }
}

VImage::VImage(const QPixmap& pixmap) : VImage(pixmap.toImage())
{
}

VImage::VImage(const ZPixelMap& map) : VImage()
{
    from_z_pixel_map(map, true);
}

VImage::VImage(const ZGeneralPixelMap& map) : VImage()
{
    from_z_general_pixel_map(map, true);
}

// Only the size of the rectangle counts, not its position. The sides are truncated and negative
// ones become 0: width 10.9 and height 5.2 give 5 rows and 10 columns.
VImage::VImage(const VRect& rect) : VImage()
{
    const int rows = std::max(0, array_detail::trunc_to_int(rect.height));
    const int cols = std::max(0, array_detail::trunc_to_int(rect.width));
    if (make_zeros(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), 1, "VImage::VImage"))
        color_type = COLOR_GRAY;
}

VImage::~VImage()
{
    // Buffers go back to the cache together with their size and are not deleted here, so
    // buffer_bytes must match the allocation behind data at all times.
    VImageBufferCache::give_back(data, buffer_bytes);
    data = nullptr;
}

VImage& VImage::operator=(const VImage& other)
{
    if (this != &other) {
        copy_array_into_uchar(this, other);
        color_type = other.color_type;
    }
    return *this;
}

// The own buffer is given back before the other's is taken over. The other must then be reset
// completely, or both destructors would hand the same buffer to the cache.
VImage& VImage::operator=(VImage&& other) noexcept
{
    if (this != &other) {
        VImageBufferCache::give_back(data, buffer_bytes);
        data = other.data;
        buffer_bytes = other.buffer_bytes;
        dims = other.dims;
        count = other.count;
        color_type = other.color_type;
        other.data = nullptr;
        other.buffer_bytes = 0;
        other.dims = {0, 0, 0};
        other.count = 0;
        other.color_type = COLOR_NOT_SET;
    }
    return *this;
}

VImage& VImage::operator=(const VArrayBase& array)
{
    if (this == &array)
        return *this;
    const char type = array.inq_type();
    // An array of any other element type leaves this image as it was, without a warning; the
    // constructor from an array then yields an empty image.
    if (type != 'c' && type != 'd' && type != 'f' && type != 'i')
        return *this;
    copy_array_into_uchar(this, array);
    color_type = color_type_by_layers();
    return *this;
}

// Any count other than 1 or 3, such as 2 or 4, has no colour type.
unsigned int VImage::color_type_by_layers() const
{
    const unsigned int layers = inq_no_layers();
    return layers == 1 ? COLOR_GRAY : (layers == 3 ? COLOR_RGB : COLOR_NOT_SET);
}

// Puts a * b * c in n and returns false when it exceeds the limit, with n left at 0. A zero factor
// gives true and 0, however large the others are.
bool VImage::element_count(unsigned long long a, unsigned long long b, unsigned long long c, long long* n)
{
    *n = 0;
    if (a == 0 || b == 0 || c == 0)
        return true;
    // Bounding each factor first keeps every product below 2^62, so the 64-bit multiplications
    // cannot wrap. For example 65536 x 65536 x 1 passes here and is refused at the product, 2^32.
    if (a > static_cast<unsigned long long>(k_max_elements) || b > static_cast<unsigned long long>(k_max_elements) ||
        c > static_cast<unsigned long long>(k_max_elements))
        return false;
    const unsigned long long ab = a * b;
    if (ab > static_cast<unsigned long long>(k_max_elements))
        return false;
    const unsigned long long abc = ab * c;
    if (abc > static_cast<unsigned long long>(k_max_elements))
        return false;
    *n = static_cast<long long>(abc);
    return true;
}

// Gives the image its shape and clears the pixels, or empties the image when the size is refused.
// On success the colour type is not touched, so callers set it.
bool VImage::make_zeros(unsigned int rows, unsigned int cols, unsigned int layers, const char* who)
{
    long long n = 0;
    if (!element_count(rows, cols, layers, &n)) {
        VWarn("%s -- image of %u x %u x %u is too large\n", who, rows, cols, layers);
        clear();
        return false;
    }
    create(rows, cols, layers);
    // The buffer may be kept from the previous shape or come uninitialised from new, so the zeros
    // have to be written explicitly.
    if (count > 0)
        std::memset(data, 0, static_cast<size_t>(count));
    return true;
}

// --- The array slots ------------------------------------------------------------------

bool VImage::zeros(unsigned int rows, unsigned int cols, unsigned int layers)
{
    if (!make_zeros(rows, cols, layers, "VImage::zeros"))
        return false;
    // With another layer count the colour type keeps its earlier value.
    if (layers == 1 || layers == 3)
        color_type = color_type_by_layers();
    return true;
}

bool VImage::ones(unsigned int rows, unsigned int cols, unsigned int layers)
{
    if (!zeros(rows, cols, layers))
        return false;
    // Sets each byte to the value 1, not to full white.
    if (count > 0)
        std::memset(data, 1, static_cast<size_t>(count));
    return true;
}

// Replaces the buffer by one of n uninitialised bytes; the old pixels are lost. It sets neither
// shape nor count. For n of 0 or less it only releases the buffer and reports success.
bool VImage::create_memory(int n)
{
    delete_memory();
    if (n > 0) {
        data = new unsigned char[static_cast<size_t>(n)];
        buffer_bytes = static_cast<size_t>(n);
        array_detail::advise_large_buffer(data, buffer_bytes);
    }
    return n <= 0 || data != nullptr;
}

// Shapes the image without clearing it, for callers that write every pixel themselves. The
// contents are unspecified afterwards: going from 100 x 200 to 200 x 100 keeps the same buffer and
// its old bytes. The colour type is kept in that case but reset when the count changes, so the
// caller should set it.
bool VImage::create_for_overwrite(unsigned int rows, unsigned int cols, unsigned int layers)
{
    long long n = 0;
    if (!element_count(rows, cols, layers, &n)) {
        VWarn("VImage::create_for_overwrite -- image of %u x %u x %u is too large\n", rows, cols, layers);
        clear();
        return false;
    }
    if (n != count) {
        clear();
        if (n > 0) {
            data = VImageBufferCache::take(static_cast<size_t>(n));
            buffer_bytes = static_cast<size_t>(n);
            // The count has to be set before create runs, since create would otherwise see a
            // different count and allocate again.
            count = static_cast<int>(n);
            array_detail::advise_large_buffer(data, buffer_bytes);
        }
    }
    // The element count is n now: create only sets the shape.
    return create(rows, cols, layers);
}

// Releases the pixels only; dims and count still describe the old shape, and clear resets those as
// well. The size is zeroed after the call because the cache needs it.
void VImage::delete_memory()
{
    VImageBufferCache::give_back(data, buffer_bytes);
    data = nullptr;
    buffer_bytes = 0;
}

void VImage::clear()
{
    delete_memory();
    std::fill(dims.begin(), dims.end(), 0);
    count = 0;
    color_type = COLOR_NOT_SET;
}

// Reverses three-channel matrices by default, which turns OpenCV's usual BGR order into RGB
// layers.
void VImage::from_cv_mat(const cv::Mat& mat)
{
    from_cv_mat(mat, true);
}

void VImage::from_cv_mat(const cv::Mat& mat, bool swap)
{
    // A cv::Mat with more than two dimensions reports -1 for rows and cols, so it is turned away
    // before they are used.
    if (mat.dims > 2) {
        VWarn(VString("VArrayIOFunctions:convert_from_cv_mat -- cannot interpret this type of opencv array:") +
              VOpenCVTypeToString(mat.type()) + VString("\n"));
        clear();
        return;
    }
    const int channels = mat.channels();
    long long n = 0;
    // The signs are tested first, because a negative count cast to unsigned would become a huge
    // one.
    if (mat.rows < 0 || mat.cols < 0 || !element_count(static_cast<unsigned long long>(mat.rows),
                                                       static_cast<unsigned long long>(mat.cols),
                                                       static_cast<unsigned long long>(channels), &n)) {
        VWarn("VImage::from_cv_mat -- the matrix is too large\n");
        clear();
        return;
    }
    create(static_cast<unsigned int>(mat.rows), static_cast<unsigned int>(mat.cols),
           static_cast<unsigned int>(channels));
    // Scales 16-bit samples down to bytes; the product is then truncated, not rounded: 1000 gives
    // 3.89 and is stored as 3.
    const double k = 0.0038910505836575876;
    switch (mat.type()) {
    case CV_8UC1:
    case CV_8UC3: {
        if (count == 0)
            break;
        // OpenCV's own de-interleaving, straight into the planes.
        std::vector<cv::Mat> planes = to_cv_mat_uchar_vec();
        // The planes are headers over this image's layers, so exchanging two headers sends channel
        // 0 to layer 2 and channel 2 to layer 0 without moving any pixels.
        if (planes.size() == 3 && swap)
            std::swap(planes[0], planes[2]);
        // copyTo and split reuse a destination that already has the right size and type. That is
        // what makes them write into this image's buffer and not into new matrices.
        if (channels == 1)
            mat.copyTo(planes[0]);
        else
            cv::split(mat, planes);
        break;
    }
    case CV_16UC1:
    case CV_16UC3:
        VWarn("VArrayIOFunctions::convert_from_cv_mat_internal_ushort -- May provide inaccurate results!");
        read_matrix<unsigned short>(mat, data, swap,
                                    [k](unsigned short v) { return static_cast<unsigned char>(static_cast<int>(v * k)); });
        break;
    case CV_16SC1:
    case CV_16SC3:
    case CV_16SC(6):
        // Negative samples wrap: -1000 scales to -3.89, truncates to -3 and is stored as 253.
        read_matrix<short>(mat, data, swap, [k](short v) { return low_byte_of_truncated(v * k); });
        break;
    case CV_32FC1:
    case CV_32FC2:
    case CV_32FC3:
        // Floating-point samples are not scaled, so they are expected on the 0..255 scale already;
        // 0.9 becomes 0.
        read_matrix<float>(mat, data, swap, [](float v) { return low_byte_of_truncated(v); });
        break;
    default:
        VWarn(VString("VArrayIOFunctions:convert_from_cv_mat -- cannot interpret this type of opencv array:") +
              VOpenCVTypeToString(mat.type()) + VString("\n"));
        // An unsupported type keeps the matrix's shape with zero pixels, unlike a matrix of more
        // than two dimensions, which leaves the image empty. Without the fill, bytes of an earlier
        // image could show through.
        if (count > 0)
            std::memset(data, 0, static_cast<size_t>(count));
        break;
    }
    color_type = channels == 1 ? COLOR_GRAY : (channels == 3 ? COLOR_RGB : COLOR_NOT_SET);
}

// --- Conversions ------------------------------------------------------------------------

bool VImage::load(const VString& path)
{
    return load_image(path);
}

bool VImage::save(const VString& path) const
{
    return save_image(path, false);
}

bool VImage::from_q_pixmap(const QPixmap& pixmap)
{
    return from_q_image(pixmap.toImage());
}

// Returns an interleaved matrix that owns its pixels. Only 1 or 3 layers are accepted, so an empty
// image also warns and gives an empty matrix.
cv::Mat VImage::to_cv_mat_uchar(bool swap) const
{
    const unsigned int layers = inq_no_layers();
    if (layers != 1 && layers != 3) {
        VWarn("VImage::to_cv_mat_uchar -- size of the image is not appropriate\n");
        return cv::Mat();
    }
    const int rows = static_cast<int>(inq_no_rows()), cols = static_cast<int>(inq_no_cols());
    // The temporary matrix only refers to this image's buffer; clone makes the result independent
    // of the image's lifetime.
    if (layers == 1)
        return cv::Mat(rows, cols, CV_8UC1, data).clone();
    std::vector<cv::Mat> planes = to_cv_mat_uchar_vec();
    if (swap)
        std::swap(planes[0], planes[2]);
    cv::Mat out;
    cv::merge(planes, out);
    return out;
}

// Unlike the 8-bit form, this one always reverses three layers, giving BGR order.
cv::Mat VImage::to_cv_mat_16bit() const
{
    const unsigned int layers = inq_no_layers();
    if (layers != 1 && layers != 3) {
        VWarn("VImage::to_cv_mat_uchar -- size of the image is not appropriate\n");
        return cv::Mat();
    }
    std::vector<cv::Mat> planes = to_cv_mat_uchar_vec();
    for (cv::Mat& p : planes) {
        cv::Mat wide;
        // Multiplying by 257 spreads bytes over the whole 16-bit range: 255 becomes 65535 and 128
        // becomes 32896. Assigning to p replaces only the header in the vector, so this image
        // keeps its bytes.
        p.convertTo(wide, CV_16U, 257.0);
        p = wide;
    }
    if (layers == 1)
        return planes[0];
    std::swap(planes[0], planes[2]);
    cv::Mat out;
    cv::merge(planes, out);
    return out;
}

// Returns one header per layer, sharing this image's memory. They are valid only while the image
// keeps its buffer, and writing through them changes the image even though the method is const;
// from_cv_mat fills its pixels that way.
std::vector<cv::Mat> VImage::to_cv_mat_uchar_vec() const
{
    std::vector<cv::Mat> planes;
    const unsigned int layers = inq_no_layers();
    const int rows = static_cast<int>(inq_no_rows()), cols = static_cast<int>(inq_no_cols());
    for (unsigned int l = 0; l < layers; ++l)
        planes.emplace_back(rows, cols, CV_8UC1, count > 0 ? data + l * inq_plane() : nullptr);
    return planes;
}

cv::Mat VImage::z_general_pixel_map_to_cv_mat_uchar(const ZGeneralPixelMap* map)
{
    if (map == nullptr || map->inq_data() == nullptr)
        return cv::Mat();
    const int w = map->inq_width(), h = map->inq_height();
    const zpixelformat_t format = map->inq_pixelformat();
    if (format == zpf_y8) {
        cv::Mat out(h, w, CV_8UC1);
        // Rows are taken in reverse order, so the picture is flipped vertically: with h = 3,
        // output row 0 comes from map row 2.
        for (int i = 0; i < h; ++i)
            std::memcpy(out.ptr(i), map->inq_row(h - 1 - i), static_cast<size_t>(w));
        return out;
    }
    if (format == zpf_bgra8 || format == zpf_bgrx8) {
        cv::Mat out(h, w, CV_8UC3);
        for (int i = 0; i < h; ++i) {
            const unsigned char* src = map->inq_row(h - 1 - i);
            unsigned char* dst = out.ptr(i);
            // The fourth byte of each pixel is dropped and the other three keep their order, so
            // the matrix is BGR.
            for (int c = 0; c < w; ++c) {
                dst[3 * c] = src[4 * c];
                dst[3 * c + 1] = src[4 * c + 1];
                dst[3 * c + 2] = src[4 * c + 2];
            }
        }
        return out;
    }
    VWarn("VImage::z_general_pixel_map_to_cv_mat_uchar -- unsupported pixel format\n");
    return cv::Mat();
}

QPixmap VImage::to_q_pixmap() const
{
    return QPixmap::fromImage(to_q_image(false));
}

void VImage::print_qt_image_formats()
{
    VPrint("Qt reads:\n");
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        VPrint("%s\n", f.constData());
    VPrint("Qt writes:\n");
    for (const QByteArray& f : QImageWriter::supportedImageFormats())
        VPrint("%s\n", f.constData());
}

// --- Vision-file record -------------------------------------------------------------------

bool VImage::write(VFile* file) const
{
    if (file == nullptr)
        return false;
    // Columns are stored before rows, the reverse of the argument order of create; read has to
    // match this.
    const uint32_t shape[3] = {inq_no_cols(), inq_no_rows(), inq_no_layers()};
    if (!file->write(shape, 4, 3))
        return false;
    if (!file->write(data, 1, static_cast<unsigned int>(count)))
        return false;
    return file->write(static_cast<unsigned int>(color_type));
}

// Clears the image first, so every failure leaves it empty and not with its earlier contents.
bool VImage::read(VFile* file)
{
    clear();
    if (file == nullptr)
        return false;
    uint32_t shape[3] = {0, 0, 0};
    if (file->inq_nbytes_left() < 12 || !file->read(shape, 4, 3))
        return false;
    long long n = 0;
    // The bytes and the colour type must still be in the file.
    const long long left = file->inq_nbytes_left();
    // The stored size is checked against the remaining bytes before anything is allocated, so a
    // damaged header cannot demand a huge buffer. A 10 x 10 x 3 image needs 300 bytes plus 4 for
    // the colour type, so at least 304 must be left. Testing left < 4 first keeps the subtraction
    // from going negative.
    if (!element_count(shape[0], shape[1], shape[2], &n) || left < 4 || n > left - 4) {
        VWarn("VImage::read -- the stored size is larger than the file\n");
        return false;
    }
    create(shape[1], shape[0], shape[2]);
    unsigned int type = 0;
    // The pixels are already allocated here, so a failed read must clear them to avoid leaving a
    // half-filled image.
    if (!file->read(data, 1, static_cast<unsigned int>(count)) || !file->read(&type)) {
        clear();
        return false;
    }
    // The stored colour type is taken as it is, without comparing it with the layer count.
    color_type = type;
    return true;
}

}  // namespace HLXVisionLib
