#include "Source/Session/KYBodyImageExporter.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VMessageBox.h"
#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZImageWriter.h"
#include "ZLibrary/Image/ZJpgImageWriter.h"
#include "ZLibrary/Image/ZPngImageWriter.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <exception>

#include <sys/stat.h>

using BodySculpting::ImageData;
using BodySculpting::ImageManipulator;

bool KYBodyImageExporter::export_image(const QString& file, ImageData* image_data, ImageManipulator* manipulator,
                                       double jpeg_quality, bool tiff_lzw)
{
    const QString local = QUrl(file).toLocalFile();
    if (local.isEmpty()) {
        report_failure(file, tr("The name is not that of a local file."));
        return false;
    }
    if (!manipulator) {
        report_failure(local, tr("There is no image to export."));
        return false;
    }
    // Known before the render, which takes long for a large photograph.
    if (!new_writer_for(local, jpeg_quality, tiff_lzw)) {
        report_unknown_format(local);
        return false;
    }
    std::unique_ptr<ZGeneralPixelMap> rendered;
    if (!run_step(local, [&] { rendered.reset(render_keeping_retextured(image_data, manipulator)); }))
        return false;
    if (!rendered) {
        report_failure(local, tr("There is no image to export."));
        return false;
    }
    return write_image(local, rendered.get(), image_data ? image_data->inq_original_meta_data() : nullptr,
                       jpeg_quality, tiff_lzw);
}

ZGeneralPixelMap* KYBodyImageExporter::render_keeping_retextured(ImageData* image_data, ImageManipulator* manipulator)
{
    if (!manipulator)
        return nullptr;
    ZGeneralPixelMap* retextured = image_data ? image_data->inq_p_retextured_image() : nullptr;
    if (!retextured)
        return manipulator->render_full_resolution_image();
    const ZGeneralPixelMap kept(*retextured);
    std::unique_ptr<ZGeneralPixelMap> rendered;
    try {
        rendered.reset(manipulator->render_full_resolution_image());
    } catch (...) {
        restore_retextured(image_data, kept);
        throw;
    }
    restore_retextured(image_data, kept);
    return rendered.release();
}

void KYBodyImageExporter::restore_retextured(ImageData* image_data, const ZGeneralPixelMap& kept)
{
    // In place where it can be: the face editor holds the picture itself.
    ZGeneralPixelMap* now = image_data->inq_p_retextured_image();
    if (now && now->inq_width() == kept.inq_width() && now->inq_height() == kept.inq_height() &&
        now->inq_pixelformat() == kept.inq_pixelformat()) {
        now->copy(&kept);
        image_data->update_retextured_image_mipmap();
    } else {
        image_data->set_retextured_image(&kept);
    }
}

bool KYBodyImageExporter::keep_original_if_replaced(const QString& file, ImageData* image_data)
{
    const QString local = QUrl(file).toLocalFile();
    if (!image_data || local.isEmpty() || image_data->inq_original_file_name().inq_is_empty())
        return true;
    // The same file by any name: device and inode.
    struct stat target;
    struct stat original;
    if (::stat(QFile::encodeName(local).constData(), &target) != 0 ||
        ::stat(QFile::encodeName(image_data->inq_original_file_name().to_q_string()).constData(), &original) != 0 ||
        target.st_dev != original.st_dev || target.st_ino != original.st_ino)
        return true;
    if (image_data->keep_original_file_apart())
        return true;
    report_failure(local, tr("The photograph being edited could not be copied aside before it is replaced; "
                             "export to another name."));
    return false;
}

bool KYBodyImageExporter::write_image(const QString& path, const ZGeneralPixelMap* map,
                                      const ZImageMetaData* source, double jpeg_quality, bool tiff_lzw)
{
    if (!map || map->inq_width() <= 0 || map->inq_height() <= 0) {
        report_failure(path, tr("There is no image to export."));
        return false;
    }
    std::unique_ptr<ZImageWriter> writer = new_writer_for(path, jpeg_quality, tiff_lzw);
    if (!writer) {
        report_unknown_format(path);
        return false;
    }
    return run_step(path, [&] {
        writer->set_meta_data(export_meta_data(source, writer->inq_type_name()));
        writer->write_image(ZFileLocation(path, false), map);
    });
}

std::unique_ptr<ZImageWriter> KYBodyImageExporter::new_writer_for(const QString& path, double jpeg_quality,
                                                                  bool tiff_lzw)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
        extension == QLatin1String("jpe")) {
        int quality = s_default_jpeg_quality;
        if (std::isfinite(jpeg_quality))
            quality = static_cast<int>(std::lround(std::min(100.0, std::max(1.0, jpeg_quality))));
        return std::make_unique<ZJpgImageWriter>(quality);
    }
    if (extension == QLatin1String("tif") || extension == QLatin1String("tiff"))
        return std::make_unique<ZTiffImageWriter>(tiff_lzw);
    if (extension == QLatin1String("png"))
        return std::make_unique<ZPngImageWriter>();
    return nullptr;
}

std::shared_ptr<ZImageMetaData> KYBodyImageExporter::export_meta_data(const ZImageMetaData* source,
                                                                      const ZString& type)
{
    if (!source)
        return std::make_shared<ZImageMetaData>();
    auto meta = std::make_shared<ZImageMetaData>(*source);
    // The parts are shared with the photograph's: the ones that change are
    // replaced by changed copies.
    if (const std::shared_ptr<ZExifData>& exif = source->inq_exif()) {
        auto upright = std::make_shared<ZExifData>(*exif);
        if (upright->inq_any_tags())
            upright->set_orientation(1);
        meta->set_exif_data(upright);
    }
    if (const std::shared_ptr<ZData>& iptc = source->inq_iptc_data()) {
        const QByteArray given(reinterpret_cast<const char*>(iptc->inq_data()), iptc->inq_nbytes());
        const QByteArray kept = iptc_for(given, type != ZString("Tiff"));
        if (kept.isEmpty())
            meta->set_iptc_data(nullptr);
        else if (kept != given)
            meta->set_iptc_data(std::make_shared<ZData>(kept));
    }
    if (const std::shared_ptr<ZData>& xmp = source->inq_xmp_data()) {
        const QByteArray packet(reinterpret_cast<const char*>(xmp->inq_data()), xmp->inq_nbytes());
        const QByteArray upright = upright_xmp(packet);
        if (upright != packet)
            meta->set_xmp_data(std::make_shared<ZData>(upright));
    }
    return meta;
}

QByteArray KYBodyImageExporter::upright_xmp(const QByteArray& xmp)
{
    // tiff:Orientation="6" and <tiff:Orientation>6</tiff:Orientation>: the
    // one digit becomes 1, so the packet's padding stays as it is.
    static const QRegularExpression attribute(QStringLiteral("(tiff:Orientation\\s*=\\s*[\"'])[0-9]([\"'])"));
    static const QRegularExpression element(QStringLiteral("(<tiff:Orientation>\\s*)[0-9](\\s*</tiff:Orientation>)"));
    QString text = QString::fromUtf8(xmp);
    if (text.toUtf8() != xmp)
        return xmp;  // not UTF-8: left alone rather than re-encoded
    for (const QRegularExpression* re : {&attribute, &element}) {
        QRegularExpressionMatchIterator it = re->globalMatch(text);
        while (it.hasNext())
            text[it.next().capturedEnd(1)] = QLatin1Char('1');
    }
    return text.toUtf8();
}

namespace {

const char photoshop_header[] = "Photoshop 3.0";  // and its terminating zero
constexpr int photoshop_header_bytes = sizeof photoshop_header;
constexpr unsigned iptc_resource = 0x0404;

unsigned read_be(const QByteArray& b, int at, int bytes)
{
    unsigned v = 0;
    for (int k = 0; k < bytes; ++k)
        v = (v << 8) | static_cast<unsigned char>(b[at + k]);
    return v;
}

void append_be(QByteArray* b, unsigned v, int bytes)
{
    for (int k = bytes - 1; k >= 0; --k)
        b->append(static_cast<char>((v >> (8 * k)) & 0xFF));
}

bool is_photoshop_block(const QByteArray& b)
{
    return b.size() >= photoshop_header_bytes &&
           std::memcmp(b.constData(), photoshop_header, photoshop_header_bytes) == 0;
}

// The data of the IPTC resource of a Photoshop block; empty when the block
// has none or runs out of bytes before it.
QByteArray iptc_records_of(const QByteArray& block)
{
    long long at = photoshop_header_bytes;
    const long long end = block.size();
    while (at + 4 + 2 + 1 <= end) {
        if (std::memcmp(block.constData() + at, "8BIM", 4) != 0)
            return QByteArray();
        const unsigned id = read_be(block, static_cast<int>(at + 4), 2);
        at += 6;
        // The name: a Pascal string padded to an even length.
        const long long name = 1 + static_cast<unsigned char>(block[static_cast<int>(at)]);
        at += name + (name & 1);
        if (at + 4 > end)
            return QByteArray();
        const long long size = read_be(block, static_cast<int>(at), 4);
        at += 4;
        if (size > end - at)
            return QByteArray();
        if (id == iptc_resource)
            return block.mid(static_cast<int>(at), static_cast<int>(size));
        at += size + (size & 1);
    }
    return QByteArray();
}

// A Photoshop block of one IPTC resource with an empty name.
QByteArray photoshop_block_of(const QByteArray& records)
{
    QByteArray block(photoshop_header, photoshop_header_bytes);
    block.append("8BIM", 4);
    append_be(&block, iptc_resource, 2);
    block.append(2, '\0');
    append_be(&block, static_cast<unsigned>(records.size()), 4);
    block.append(records);
    if (records.size() & 1)
        block.append('\0');
    return block;
}

}  // namespace

QByteArray KYBodyImageExporter::iptc_for(const QByteArray& iptc, bool photoshop_block)
{
    if (iptc.isEmpty())
        return QByteArray();
    const bool block = is_photoshop_block(iptc);
    if (block == photoshop_block)
        return iptc;
    return block ? iptc_records_of(iptc) : photoshop_block_of(iptc);
}

void KYBodyImageExporter::report_failure(const QString& target, const QString& message)
{
    VTitledMessageWindow(HLXVisionLib::VString(tr("Error")),
                         HLXVisionLib::VString(tr("Failed to export image to %1\n").arg(target) + message));
}

void KYBodyImageExporter::report_unknown_format(const QString& target)
{
    report_failure(target, tr("No image format is known for the extension \"%1\"; use jpg, tiff or png.")
                               .arg(QFileInfo(target).suffix()));
}

bool KYBodyImageExporter::run_step(const QString& target, const std::function<void()>& step)
{
    try {
        step();
    } catch (const ZException& e) {
        report_failure(target, ZStringQt(e.get_description()));
        return false;
    } catch (const std::exception& e) {
        report_failure(target, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}
