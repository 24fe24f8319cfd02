// KYBodyImageExporter: writes the edited photograph, rendered at full
// resolution, to an ordinary image file for the window's export command and
// for plug-in mode. The format follows the file name's extension, in any
// case: "jpg", "jpeg" and "jpe" are JPEG at the given quality, "tif" and
// "tiff" TIFF with or without LZW, "png" PNG.
//
// The photograph's metadata travels along (EXIF, XMP, IPTC, ICC profile, as
// far as the format keeps them) with its orientation set to upright, since
// the pixels were turned upright on loading; the pixels are written as they
// are, without a colour conversion, and 16-bit pictures stay 16-bit in TIFF
// and PNG (JPEG takes 8 bits).
//
// A failed export tells the user: an "Error" box naming the file, followed
// by the writer's own message, and the result false. An existing file
// under the name is left as it was (the writers replace it only once the
// new one is complete).
//
//   KYBodyImageExporter::export_image(url, project->inq_image_data(), manipulator, 90.0, true);
//
// No state; GUI thread.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>

class ZGeneralPixelMap;
class ZImageMetaData;
class ZImageWriter;
class ZString;

namespace BodySculpting {
class ImageData;
class ImageManipulator;
}

class KYBodyImageExporter
{
    Q_DECLARE_TR_FUNCTIONS(KYBodyImageExporter)

public:
    // The JPEG quality used when the given one is not a number.
    static constexpr int s_default_jpeg_quality = 90;

    // file: the target as a file URL text. Renders the manipulator's full
    // resolution image and writes it with the image data's metadata; true
    // when the file was written. The retextured picture the canvases draw
    // from is left as it was before the render.
    static bool export_image(const QString& file, BodySculpting::ImageData* image_data,
                             BodySculpting::ImageManipulator* manipulator, double jpeg_quality, bool tiff_lzw);

    // The manipulator's full-resolution render (null when there is none).
    // The render runs the whole photometric pipeline into the image data's
    // retextured picture, adjustments included; the open edit section may
    // hold that picture in another state (the picture section keeps it
    // without the adjustments and adds them for display), so its pixels
    // and mip-map are put back afterwards.
    static ZGeneralPixelMap* render_keeping_retextured(BodySculpting::ImageData* image_data,
                                                       BodySculpting::ImageManipulator* manipulator);

    // Before an export to file: when file names the file image_data's
    // original was read from (by that name or another, a link), the
    // original's bytes are kept apart (ImageData::keep_original_file_apart),
    // so that the export does not become the original of later project
    // saves. False, after the error box, when they cannot be; the export
    // must not go on then.
    static bool keep_original_if_replaced(const QString& file, BodySculpting::ImageData* image_data);

    // The write itself: map to the local path with source's metadata (may be
    // null). Failures show the error box and give false.
    static bool write_image(const QString& path, const ZGeneralPixelMap* map, const ZImageMetaData* source,
                            double jpeg_quality, bool tiff_lzw);

    // The writer for the path's extension, any case; null for an extension
    // no writer serves. The quality is rounded and kept within 1 to 100.
    static std::unique_ptr<ZImageWriter> new_writer_for(const QString& path, double jpeg_quality, bool tiff_lzw);

    // What goes into a file of the writer type (ZImageWriter::inq_type_name):
    // the source's parts (shared, or copies where they change) with the EXIF
    // orientation and any XMP tiff:Orientation set to 1, and the IPTC data
    // in the form the format keeps (iptc_for). Empty metadata for a null
    // source.
    static std::shared_ptr<ZImageMetaData> export_meta_data(const ZImageMetaData* source, const ZString& type);

    // The IPTC data as a JPEG keeps it (a "Photoshop 3.0" resource block,
    // photoshop_block set) or a TIFF does (the bare IPTC records). A JPEG
    // reader gives the block, a TIFF reader the records; either is turned
    // into the other as needed. Empty when there is nothing to carry (a
    // block without IPTC records, or a malformed one).
    static QByteArray iptc_for(const QByteArray& iptc, bool photoshop_block);

    // The XMP packet with every tiff:Orientation value (attribute or
    // element) set to 1; the packet keeps its length.
    static QByteArray upright_xmp(const QByteArray& xmp);

private:
    static void restore_retextured(BodySculpting::ImageData* image_data, const ZGeneralPixelMap& kept);
    static void report_failure(const QString& target, const QString& message);
    static void report_unknown_format(const QString& target);
    // Runs step; a core-library or standard exception out of it becomes the
    // error box for target and the result false.
    static bool run_step(const QString& target, const std::function<void()>& step);
};
