// VArray: construction from pixel maps, Qt images and image files, the Qt
// pixmap and viewable byte-image forms, and the direct JPEG reader.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>

#include <exception>
#include <memory>
#include <vector>

namespace HLXVisionLib {

// The base is set up with five dimensions, the number that the file and stream readers also insist
// on.
VArray::VArray(const ZPixelMap& map) : VArrayMatrixBase(5)
{
    from_z_pixel_map(map, true);
}

VArray::VArray(const ZGeneralPixelMap& map) : VArrayMatrixBase(5)
{
    from_z_general_pixel_map(map, true);
}

VArray::VArray(const QImage& image) : VArrayMatrixBase(5)
{
    // A constructor has no return value, so a failed conversion shows as a warning and an empty
    // array, which the caller has to test for.
    if (!from_q_image(image)) {
        VWarn("VArray::VArray - could not initialize image\n");
        clear();
    }
}

VArray::VArray(const QPixmap& pixmap) : VArrayMatrixBase(5)
{
    if (!from_q_pixmap(pixmap)) {
        VWarn("VArray::VArray - could not initialize image\n");
        clear();
    }
}

VArray::VArray(const VString& path) : VArrayMatrixBase(5)
{
    // The dimensions are set to zero before the load, whose outcome is not reported to the caller
    // from here.
    for (int& d : dims)
        d = 0;
    load_image(path);
}

QPixmap VArray::to_q_pixmap(bool scale) const
{
    // The conversion goes by way of a QImage. Qt needs a running QGuiApplication before a pixmap
    // can be made.
    return QPixmap::fromImage(to_q_image(scale));
}

bool VArray::from_q_pixmap(const QPixmap& pixmap)
{
    return from_q_image(pixmap.toImage());
}

VImage VArray::to_viewable_image() const
{
    // Makes a byte image with as many layers as the array. Values are clamped and cut, not scaled:
    // 300 shows as 255, 254.9 as 254 and -3 as 0.
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols(), layers = inq_no_layers();
    if (count == 0)
        return VImage();
    const size_t plane = static_cast<size_t>(rows) * cols;
    std::vector<unsigned char> bytes(plane * layers);
    for (unsigned int l = 0; l < layers; ++l) {
        // Only a three-layer array is read layer by layer; with any other number, each output
        // layer repeats the first one.
        const double* src = data + (layers == 3 ? l * plane : 0);
        unsigned char* dst = bytes.data() + l * plane;
        for (size_t i = 0; i < plane; ++i) {
            const double v = src[i];
            // NaN fails both tests and the truncation: it shows as 0.
            dst[i] = v > 255.0 ? 255 : (v >= 0.0 ? static_cast<unsigned char>(v) : 0);
        }
    }
    return VImage(bytes.data(), rows, cols, layers);
}

// Returns true only after the pixels have been taken over. Each failure before from_z_pixel_map
// leaves the array's earlier contents in place.
bool VArray::load_jpg_image_z(const VString& path)
{
    if (!VFile::inq_is_jpg(path)) {
        VWarn("%s", (VString("VArray::load_jpg_image_z -- failed to load image. ") + path +
                     VString(" is not a .jpg file\n"))
                        .to_std_string()
                        .c_str());
        return false;
    }
    if (!VFile::exists(path)) {
        VWarn("%s", (VString("VArray::load_jpg_image_z -- failed to load image ") + path).to_std_string().c_str());
        return false;
    }
    // Errors thrown as ZException or std::exception end here as a warning and a return of false.
    try {
        ZJpgImageReader reader(path.to_z_file_location());
        // The map belongs to this scope and is freed after the conversion, also when that throws.
        std::unique_ptr<ZPixelMap> map(reader.read_image(0, 0));
        if (!map) {
            VWarn("VArray::load_jpg_image_z -- could not load image\n");
            return false;
        }
        from_z_pixel_map(*map, true);
        return true;
    } catch (const ZException& e) {
        VWarn("VArray::load_jpg_image_z -- %s\n", VString(e.get_description()).to_std_string().c_str());
    } catch (const std::exception& e) {
        VWarn("VArray::load_jpg_image_z -- %s\n", e.what());
    }
    return false;
}

void VArray::print_qt_image_formats()
{
    // These are the formats Qt can write; the list of readable ones can differ. It depends on the
    // image plugins installed.
    for (const QByteArray& f : QImageWriter::supportedImageFormats())
        VPrint("%s\n", f.constData());
}

}  // namespace HLXVisionLib
