// The image export as the window and plug-in mode use it: the writer by
// extension, the failure box, and the files themselves checked by outside
// tools (djpeg, cjpeg, tiffinfo, pngcheck, exiftool) and by cv2.imread in
// Python against the render's pixels.
#include "Source/Session/KYBodyImageExporter.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Project/ImageLoader.h"
#include "HLXVisionLib/Base/VMessageBox.h"
#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZJpgImageWriter.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using BodySculpting::BodyModelProject;
using BodySculpting::ImageLoader;
using BodySculpting::ImageManipulator;
using HLXVisionLib::VString;

namespace {

QString url_of(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

// Every test keeps the boxes it causes; none is shown (it would wait for a
// click that never comes).
class ImageExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda captures this, so it may stay installed only as long as the fixture lives. It
        // goes in before the folder check because gtest runs TearDown even when SetUp fails.
        VSetTitledMessageWindowHook([this](const QString& title, const QString& text) {
            boxes.emplace_back(title, text);
        });
        ASSERT_TRUE(dir.isValid());
    }
    // Without this the hook would keep a pointer to a destroyed fixture, and the next box raised
    // by another test would write into it.
    void TearDown() override { VSetTitledMessageWindowHook(nullptr); }

    // The name is joined to the folder without any check that the file exists, so this serves for
    // targets as well as for inputs.
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // A project over the photograph at source, and its manipulator.
    bool open(const QString& source)
    {
        project = std::make_unique<BodyModelProject>();
        if (project->inq_image_data()->set_original_image(VString(source)) != ImageLoader::status_loaded)
            return false;
        manipulator = std::make_unique<ImageManipulator>(project.get());
        return true;
    }

    // The render the export writes, top row first, as the raw samples of
    // its blue, green, red and alpha (16-bit samples little-endian).
    QString write_render_raw(const char* name, int* width, int* height, int* bits)
    {
        // The render comes back as a raw pointer that the caller owns. A null render ends the
        // helper with an empty name before the out parameters are touched.
        std::unique_ptr<ZGeneralPixelMap> render(manipulator->render_full_resolution_image());
        if (!render)
            return QString();
        *width = render->inq_width();
        *height = render->inq_height();
        *bits = render->inq_pixelformat() == zpf_bgra16 ? 16 : 8;
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        // The map keeps row 0 at the bottom, so counting down from the last row puts the top row
        // first, as cv2.imread returns it. The script reshapes the bytes to height x width x 4, so
        // a row must carry no padding: a 342 x 548 render at 8 bits has to give 342 * 4 * 548 =
        // 749664 bytes.
        for (int y = render->inq_height() - 1; y >= 0; --y)
            f.write(reinterpret_cast<const char*>(render->inq_row(y)), render->inq_row_bytes());
        // The name is copied out before f is destroyed, and that destruction closes and flushes
        // the file, so the bytes are on disk when Python opens it. An empty result means failure,
        // and the callers assert on it.
        return f.fileName();
    }

    QTemporaryDir dir;
    // Title first, text second, in the order the boxes were raised. A test that counts them per
    // case has to clear the list itself.
    std::vector<std::pair<QString, QString>> boxes;
    std::unique_ptr<BodyModelProject> project;
    // It is built on a raw pointer to project. Members are destroyed in reverse order of
    // declaration, so it must stay declared after project to go first.
    std::unique_ptr<ImageManipulator> manipulator;
};

visiontest::ProcessResult run_python(const char* script, QStringList arguments)
{
    // The script is prepended before -c, which leaves the order "-c, script, arguments". Python
    // then sets sys.argv[0] to "-c", and the caller's first argument is sys.argv[1].
    arguments.prepend(QString::fromUtf8(script));
    arguments.prepend(QStringLiteral("-c"));
    return visiontest::run_process(visiontest::python_with_numpy(), arguments);
}

// Compares each exported file with the raw render: "exact" for the
// lossless ones, the PSNR for JPEG beside cjpeg -quality 90 of the same
// pixels (written as PPM, decoded again with djpeg... here through cv2).
const char* compare_script = R"(
import sys, subprocess, numpy as np, cv2
raw, w, h, bits, work = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
dt = np.dtype('<u2') if bits == 16 else np.uint8
ref = np.frombuffer(open(raw, 'rb').read(), dtype=dt).reshape(h, w, 4)[:, :, :3]
def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 10 * np.log10(255.0 ** 2 / mse)
for f in sys.argv[6:]:
    img = cv2.imread(f, cv2.IMREAD_UNCHANGED)
    if img is None:
        print(f, 'unreadable'); continue
    if f.lower().endswith(('.jpg', '.jpeg', '.jpe')):
        ref8 = ref if bits == 8 else (ref.astype(np.uint32) >> 8).astype(np.uint8)
        ppm = work + '/ref.ppm'
        cv2.imwrite(ppm, ref8)
        subprocess.run(['cjpeg', '-quality', '90', '-outfile', work + '/ref.jpg', ppm], check=True)
        theirs = cv2.imread(work + '/ref.jpg')
        print(f, 'psnr', '%.3f' % psnr(img, ref8), '%.3f' % psnr(theirs, ref8))
    else:
        same = img.dtype == ref.dtype and img.shape == ref.shape and np.array_equal(img, ref)
        print(f, 'exact' if same else 'differs %s %s' % (img.dtype, img.shape))
)";

// Runs the script once over all files and returns its verdict for each, keyed by path: {"exact"}
// for a matching lossless file, {"psnr", ours, cjpeg's} for a JPEG, and words starting with
// "differs" or "unreadable" otherwise.
std::map<QString, QStringList> compare_exports(const QString& raw, int w, int h, int bits, const QString& work,
                                               const QStringList& files)
{
    QStringList args{raw, QString::number(w), QString::number(h), QString::number(bits), work};
    args += files;
    const visiontest::ProcessResult r = run_python(compare_script, args);
    // This does not stop the helper. If the script fails, files it did not reach are absent from
    // the map, and looking them up with [] gives an empty list that fails the caller's comparison.
    EXPECT_EQ(r.code, 0) << r.err;
    std::map<QString, QStringList> out;
    for (const QString& line : QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts)) {
        // The line is cut at each space and the first word is taken as the file, so neither the
        // temporary folder nor the file names may contain a space.
        QStringList words = line.split(' ');
        const QString file = words.takeFirst();
        out[file] = words;
    }
    return out;
}

// The tool's standard output, or with both set its standard error after it.
std::string tool_output(const char* tool, const QStringList& args, int* code = nullptr, bool both = true)
{
    const visiontest::ProcessResult r = visiontest::run_process(visiontest::find_tool(tool), args);
    // Callers that read only the text leave code null.
    if (code)
        *code = r.code;
    // JSON callers pass both as false, since a warning on standard error appended to the array
    // would make it unparsable.
    return both ? r.out + r.err : r.out;
}

// Python is required whatever names holds, because the pixel comparison and the 16-bit source both
// go through it. The listed tools must then all be found.
bool have_tools(std::initializer_list<const char*> names)
{
    if (visiontest::python_with_numpy().isEmpty())
        return false;
    for (const char* n : names)
        if (visiontest::find_tool(n).isEmpty())
            return false;
    return true;
}

}  // namespace

TEST_F(ImageExporterTest, WriterFollowsTheExtensionInAnyCase)
{
    struct Case
    {
        const char* name;
        const char* type;  // null: no writer
    };
    // The last two names fix how the extension is read: "f.png.bak" is judged by its final suffix,
    // and "f.jpgx" shows that a known extension as a mere prefix is not enough.
    const Case cases[] = {{"a.jpg", "JPeg"},  {"a.JPG", "JPeg"},  {"b.Jpeg", "JPeg"}, {"c.jpe", "JPeg"},
                          {"d.tif", "Tiff"},  {"d.TIFF", "Tiff"}, {"e.png", "Png"},   {"e.PnG", "Png"},
                          {"f.gif", nullptr}, {"f", nullptr},     {"f.png.bak", nullptr}, {"f.jpgx", nullptr}};
    for (const Case& c : cases) {
        auto writer = KYBodyImageExporter::new_writer_for(QString("/x/") + c.name, 77.0, false);
        if (!c.type) {
            EXPECT_EQ(writer, nullptr) << c.name;
            continue;
        }
        // A fatal check, because the next line dereferences the writer.
        ASSERT_NE(writer, nullptr) << c.name;
        EXPECT_EQ(writer->inq_type_name(), ZString(c.type)) << c.name;
    }
    // The options reach the writer: the quality rounded into 1 to 100, the
    // LZW flag as given.
    const std::pair<double, int> qualities[] = {{77.0, 77}, {89.6, 90}, {0.0, 1}, {-5.0, 1}, {250.0, 100},
                                                {std::numeric_limits<double>::quiet_NaN(), 90}};
    // 89.6 rounds up to 90 where truncation would give 89. Zero and negative values end at 1 and
    // 250 at 100. NaN compares false with every bound, so clamping alone would not catch it; it
    // has to come out as 90.
    for (const auto& q : qualities) {
        auto writer = KYBodyImageExporter::new_writer_for("/x/a.JPG", q.first, true);
        // The factory returns the general writer type, and the quality can be read only from the
        // JPEG one. The cast gives null if another writer was chosen.
        auto* jpeg = dynamic_cast<ZJpgImageWriter*>(writer.get());
        ASSERT_NE(jpeg, nullptr);
        EXPECT_EQ(jpeg->inq_quality(), q.second) << q.first;
    }
    // Both values are tried so that a writer ignoring the flag fails in one of the two rounds.
    for (bool lzw : {false, true}) {
        auto writer = KYBodyImageExporter::new_writer_for("/x/a.tif", 90.0, lzw);
        auto* tiff = dynamic_cast<ZTiffImageWriter*>(writer.get());
        ASSERT_NE(tiff, nullptr);
        EXPECT_EQ(tiff->inq_lzw(), lzw);
    }
}

// Failures are provoked at two levels: write_image with a valid map and a bad target, then
// export_image with a bad URL, no photograph or an unknown format. Each has to return false and
// raise exactly one box.
TEST_F(ImageExporterTest, FailuresShowTheErrorBoxAndReturnFalse)
{
    ZGeneralPixelMap map(320, 310, zpf_bgra8);
    map.fill(static_cast<unsigned char>(200));

    struct Case
    {
        const char* label;
        QString target;     // the path the box names
        QString message;    // part of the text after the first line
    };
    QFile::remove(path("taken.png"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken.png"));  // a folder where the file would go
    // The first two fail for want of a writer, the other three when the file is to be created.
    // Upper-case TIF takes the same failure through a second writer. The message column holds a
    // fragment, so the rest of the wording may change.
    const Case cases[] = {
        {"an extension no writer serves", path("out.gif"), "gif"},
        {"no extension", path("out"), "jpg, tiff or png"},
        {"a folder that does not exist", path("missing/out.png"), "ZImageRWError"},
        {"a folder under the name", path("taken.png"), "taken.png"},
        {"a TIFF in a folder that does not exist", path("missing/out.TIF"), "ZImageRWError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Boxes pile up in the fixture across the loop, so without this the count of one would
        // hold for the first case only.
        boxes.clear();
        EXPECT_FALSE(KYBodyImageExporter::write_image(c.target, &map, nullptr, 90.0, true));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, QString("Error"));
        const QString head = QString("Failed to export image to %1\n").arg(c.target);
        EXPECT_TRUE(boxes[0].second.startsWith(head)) << boxes[0].second.toStdString();
        // The box must give a reason after its first line, not just the heading.
        EXPECT_GT(boxes[0].second.size(), head.size());
        EXPECT_TRUE(boxes[0].second.mid(head.size()).contains(c.message)) << boxes[0].second.toStdString();
        // isFile rather than exists, because in the "taken.png" case a folder of that name is
        // there and is meant to stay.
        EXPECT_FALSE(QFileInfo(c.target).isFile());
    }
    // A failed export must not clear away the folder that was in its way.
    EXPECT_TRUE(QFileInfo(path("taken.png")).isDir());

    // Through the window's entry: a URL that is not a local file, and a
    // project without a photograph.
    BodyModelProject empty;
    // The manipulator refers to the project, so empty is declared first and outlives it.
    ImageManipulator none(&empty);
    boxes.clear();
    EXPECT_FALSE(KYBodyImageExporter::export_image("http://example.org/x.png", empty.inq_image_data(), &none, 90.0,
                                                   true));
    EXPECT_FALSE(KYBodyImageExporter::export_image(url_of(path("empty.png")), empty.inq_image_data(), &none, 90.0,
                                                   true));
    // The format is known to be missing before anything is rendered.
    EXPECT_FALSE(KYBodyImageExporter::export_image(url_of(path("empty.bmp")), empty.inq_image_data(), &none, 90.0,
                                                   true));
    // Three calls, three boxes in call order; the indices below rely on that. A URL that is not
    // local is quoted whole, while a local one is named by its path.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[0].second.startsWith("Failed to export image to http://example.org/x.png\n"));
    EXPECT_TRUE(boxes[1].second.startsWith(QString("Failed to export image to %1\n").arg(path("empty.png"))));
    EXPECT_TRUE(boxes[1].second.endsWith("There is no image to export."));
    // This project has no photograph either, so the text shows which check came first: the format
    // complaint appears instead of "There is no image to export."
    EXPECT_TRUE(boxes[2].second.endsWith("No image format is known for the extension \"bmp\"; use jpg, tiff or png."))
        << boxes[2].second.toStdString();
    EXPECT_FALSE(QFile::exists(path("empty.png")));
}

TEST_F(ImageExporterTest, FailedWriteLeavesTheFileItReplacesAndSuccessShowsNothing)
{
    ZGeneralPixelMap map(320, 310, zpf_bgra8);
    map.fill(static_cast<unsigned char>(90));
    const QString target = path("kept.TIFF");
    // Written without LZW, so the size check below can count on uncompressed samples.
    ASSERT_TRUE(KYBodyImageExporter::write_image(target, &map, nullptr, 90.0, false));
    EXPECT_TRUE(boxes.empty());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // 320 * 310 * 3 = 297600 bytes of RGB samples, and the TIFF header and directory come on top,
    // hence strictly greater. It also rules out comparing two empty files later.
    ASSERT_GT(before.size(), 320 * 310 * 3);

    // A map the writers refuse (16-bit RGB) fails after the target exists.
    ZGeneralPixelMap refused(320, 310, zpf_rgb16);
    EXPECT_FALSE(KYBodyImageExporter::write_image(target, &refused, nullptr, 90.0, false));
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The kept file must be the only one in the folder, so a failed write may not leave a partial
    // or temporary file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.TIFF"});
}

// One digit is swapped for another in place, so every other byte and the total length stay as they
// were. Both ways of writing the property are covered, as an attribute and as an element.
TEST_F(ImageExporterTest, UprightXmpKeepsThePacketLength)
{
    const QByteArray attribute = "<rdf:Description tiff:Orientation=\"6\" tiff:Make='x'/>";
    EXPECT_EQ(KYBodyImageExporter::upright_xmp(attribute),
              QByteArray("<rdf:Description tiff:Orientation=\"1\" tiff:Make='x'/>"));
    // The blanks around the 8 must survive, and so must the two-byte UTF-8 letter after it, which
    // would shift or change if the packet were handled in another encoding.
    const QByteArray element = "<a><tiff:Orientation> 8 </tiff:Orientation><b>caf\xC3\xA9</b></a>";
    EXPECT_EQ(KYBodyImageExporter::upright_xmp(element),
              QByteArray("<a><tiff:Orientation> 1 </tiff:Orientation><b>caf\xC3\xA9</b></a>"));
    // The prefix counts: an Orientation outside tiff: is left alone even though its value is 6.
    const QByteArray none = "<a exif:Orientation=\"6\"/>";
    EXPECT_EQ(KYBodyImageExporter::upright_xmp(none), none);
    // The byte FF cannot occur in UTF-8. Decoding and encoding such a packet would replace it, so
    // the packet has to come back byte for byte, with its 6 still in place.
    const QByteArray not_utf8 = "<a tiff:Orientation=\"6\" b=\"\xFF\"/>";
    EXPECT_EQ(KYBodyImageExporter::upright_xmp(not_utf8), not_utf8);

    // The source's own parts are not changed.
    auto exif = std::make_shared<ZExifData>();
    exif->set_orientation(6);
    ZImageMetaData source;
    source.set_exif_data(exif);
    source.set_xmp_data(std::make_shared<ZData>(QByteArray(attribute)));
    // The source holds its parts by shared pointer, so setting the orientation on the shared EXIF
    // object would change the loaded photograph too. The checks below read both sides: 1 in the
    // result, 6 in the source.
    const std::shared_ptr<ZImageMetaData> out = KYBodyImageExporter::export_meta_data(&source, ZString("JPeg"));
    ASSERT_TRUE(out->inq_exif());
    EXPECT_EQ(out->inq_exif()->get_orientation(), 1);
    EXPECT_EQ(exif->get_orientation(), 6);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(source.inq_xmp_data()->inq_data()),
                         source.inq_xmp_data()->inq_nbytes()),
              attribute);
    EXPECT_EQ(out->inq_xmp_data()->inq_nbytes(), attribute.size());
}

TEST_F(ImageExporterTest, IptcTakesTheFormOfTheTargetFormat)
{
    // A Photoshop block as a JPEG's APP13 holds it: a resource with an
    // odd-length name and odd-length data before the IPTC records.
    const QByteArray records("\x1c\x02\x19\x00\x04" "body", 9);
    // The length is given because the header ends in a zero byte, at which a plain C string would
    // stop.
    QByteArray block("Photoshop 3.0\0", 14);
    // The 18 bytes are 4 signature, 2 identifier, 4 name with its length byte, 4 size, 3 data and
    // 1 padding. A reader that forgets the padding lands one byte off and misses the next
    // resource. The literal is split before "abc" because those letters would otherwise be read as
    // part of the hex escape.
    block.append("8BIM\x03\xed\x03" "abc" "\x00\x00\x00\x03" "xyz" "\x00", 18);
    block.append("8BIM\x04\x04\x00\x00\x00\x00\x00\x09", 12);
    block.append(records);
    // The records are 9 bytes, an odd number, so the resource ends with a padding byte. The whole
    // block is 14 + 18 + 12 + 9 + 1 = 54 bytes.
    block.append('\0');

    // The four combinations of input and target: a block is cut down to its records for TIFF and
    // passed on whole for JPEG, while bare records pass unchanged for TIFF and are wrapped for
    // JPEG.
    EXPECT_EQ(KYBodyImageExporter::iptc_for(block, false), records);
    EXPECT_EQ(KYBodyImageExporter::iptc_for(block, true), block);
    EXPECT_EQ(KYBodyImageExporter::iptc_for(records, false), records);
    // Records wrapped for a JPEG read back to themselves.
    const QByteArray wrapped = KYBodyImageExporter::iptc_for(records, true);
    EXPECT_TRUE(wrapped.startsWith(QByteArray("Photoshop 3.0\0", 14)));
    // Nine bytes of records are odd, so the wrapper must add the padding byte itself.
    EXPECT_EQ(wrapped.size() % 2, 0);
    EXPECT_EQ(KYBodyImageExporter::iptc_for(wrapped, false), records);

    // Blocks with nothing to carry, or that run out of bytes: nothing.
    struct Bad
    {
        const char* label;
        QByteArray bytes;
    };
    // The cuts follow the 54-byte layout. 32 bytes end before the IPTC resource, 50 leave 6 of the
    // 9 bytes its size announces, and 39 stop 7 bytes into its 12-byte header. The 8BIX case is
    // complete apart from its signature.
    const Bad bad[] = {
        {"no IPTC resource", block.left(14 + 18)},
        {"IPTC size past the end", block.left(block.size() - 4)},
        {"cut inside a resource header", block.left(14 + 18 + 7)},
        {"not a resource", QByteArray("Photoshop 3.0\0" "8BIX\x04\x04\x00\x00\x00\x00\x00\x01" "z", 27)},
        {"only the header", QByteArray("Photoshop 3.0\0", 14)},
        {"empty", QByteArray()},
    };
    for (const Bad& b : bad)
        EXPECT_TRUE(KYBodyImageExporter::iptc_for(b.bytes, false).isEmpty()) << b.label;

    // Through the metadata: TIFF gets the records, the source keeps its block.
    ZImageMetaData source;
    source.set_iptc_data(std::make_shared<ZData>(block));
    const auto tiff = KYBodyImageExporter::export_meta_data(&source, ZString("Tiff"));
    ASSERT_TRUE(tiff->inq_iptc_data());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(tiff->inq_iptc_data()->inq_data()),
                         tiff->inq_iptc_data()->inq_nbytes()),
              records);
    EXPECT_EQ(source.inq_iptc_data()->inq_nbytes(), block.size());
    ZImageMetaData empty_block;
    empty_block.set_iptc_data(std::make_shared<ZData>(block.left(14 + 18)));
    // With no records to carry, the part must be absent altogether, not present with zero bytes.
    EXPECT_FALSE(KYBodyImageExporter::export_meta_data(&empty_block, ZString("Tiff"))->inq_iptc_data());
}

TEST_F(ImageExporterTest, ExportsOfMessiMatchTheRenderAndPassTheFormatTools)
{
    const std::string messi = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!messi.empty() && have_tools({"djpeg", "cjpeg", "tiffinfo", "pngcheck"}),
                   "messi5.jpg (opencv-doc) or a format tool is missing");
    ASSERT_TRUE(open(QString::fromStdString(messi)));
    int w = 0, h = 0, bits = 0;
    const QString raw = write_render_raw("render.raw", &w, &h, &bits);
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_EQ(bits, 8);

    const QStringList names{"m.png", "m.TIF", "m_plain.tiff", "m.JPG"};
    for (const QString& name : names) {
        // The flag matters for TIFF alone; the PNG and JPEG exports receive true as well and must
        // not mind it.
        const bool lzw = name != "m_plain.tiff";
        EXPECT_TRUE(KYBodyImageExporter::export_image(url_of(dir.filePath(name)), project->inq_image_data(),
                                                      manipulator.get(), 90.0, lzw))
            << name.toStdString();
    }
    EXPECT_TRUE(boxes.empty());

    // Kept in the order of names, since the checks below go by index: 0 PNG, 1 LZW TIFF, 2 plain
    // TIFF, 3 JPEG.
    QStringList files;
    for (const QString& name : names)
        files << dir.filePath(name);
    auto results = compare_exports(raw, w, h, bits, dir.path(), files);
    EXPECT_EQ(results[files[0]], QStringList{"exact"});
    EXPECT_EQ(results[files[1]], QStringList{"exact"});
    EXPECT_EQ(results[files[2]], QStringList{"exact"});
    const QStringList jpeg = results[files[3]];
    // Anything but three words means the script could not read or compare the file, and the
    // indexing below would run past the end.
    ASSERT_EQ(jpeg.size(), 3) << jpeg.join(' ').toStdString();
    // Both figures are measured against the same render, so half a decibel bounds the gap to
    // cjpeg. The floor of 30 then catches the case where both are poor.
    EXPECT_NEAR(jpeg[1].toDouble(), jpeg[2].toDouble(), 0.5) << "ours against cjpeg -quality 90";
    EXPECT_GT(jpeg[1].toDouble(), 30.0);

    int code = -1;
    const std::string png = tool_output("pngcheck", {files[0]}, &code);
    EXPECT_EQ(code, 0) << png;
    EXPECT_NE(png.find("OK"), std::string::npos) << png;
    // 24-bit RGB also shows that the render's fourth channel, alpha, is not written.
    EXPECT_NE(png.find(QString("(%1x%2, 24-bit RGB").arg(w).arg(h).toStdString()), std::string::npos) << png;
    const std::string lzw = tool_output("tiffinfo", {files[1]});
    EXPECT_NE(lzw.find("Compression Scheme: LZW"), std::string::npos) << lzw;
    EXPECT_NE(lzw.find("Bits/Sample: 8"), std::string::npos) << lzw;
    const std::string plain = tool_output("tiffinfo", {files[2]});
    EXPECT_NE(plain.find("Compression Scheme: None"), std::string::npos) << plain;
    tool_output("djpeg", {"-outfile", dir.filePath("back.ppm"), files[3]}, &code);
    EXPECT_EQ(code, 0);
    QFile ppm(dir.filePath("back.ppm"));
    ASSERT_TRUE(ppm.open(QIODevice::ReadOnly));
    // A binary PPM from djpeg starts with the line P6, followed by a line with width and height,
    // so two reads are enough to check the decoded size.
    EXPECT_TRUE(ppm.readLine().startsWith("P6"));
    EXPECT_EQ(ppm.readLine().trimmed(), QString("%1 %2").arg(w).arg(h).toUtf8());
}

TEST_F(ImageExporterTest, SixteenBitPhotographStaysSixteenBitInTiffAndPng)
{
    const std::string messi = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!messi.empty() && have_tools({"tiffinfo", "pngcheck"}),
                   "messi5.jpg (opencv-doc) or a format tool is missing");
    // Every 16-bit sample differs from the 8-bit one scaled: the low byte
    // carries a ramp, so a write through 8 bits would show.
    const QString source = path("deep.tif");
    // Each sample becomes value * 256 plus (column * 7) % 256: a value of 200 in column 10 gives
    // 51200 + 70 = 51270. The largest, 255 * 256 + 255 = 65535, still fits 16 bits.
    const visiontest::ProcessResult made = run_python(R"(
import sys, numpy as np, cv2
img = cv2.imread(sys.argv[1]).astype(np.uint16) * 256
ramp = (np.arange(img.shape[1], dtype=np.uint16) * 7 % 256)[None, :, None]
cv2.imwrite(sys.argv[2], img + ramp)
)",
                                                      {QString::fromStdString(messi), source});
    ASSERT_EQ(made.code, 0) << made.err;
    ASSERT_TRUE(open(source));
    int w = 0, h = 0, bits = 0;
    const QString raw = write_render_raw("render16.raw", &w, &h, &bits);
    ASSERT_FALSE(raw.isEmpty());
    // Must hold before comparing, since bits tells the script how to read the raw file.
    ASSERT_EQ(bits, 16);

    const QStringList files{path("deep_out.tiff"), path("deep_out.png"), path("deep_out.jpg")};
    for (const QString& f : files)
        EXPECT_TRUE(KYBodyImageExporter::export_image(url_of(f), project->inq_image_data(), manipulator.get(),
                                                      90.0, true));
    EXPECT_TRUE(boxes.empty());
    auto results = compare_exports(raw, w, h, bits, dir.path(), files);
    EXPECT_EQ(results[files[0]], QStringList{"exact"});
    EXPECT_EQ(results[files[1]], QStringList{"exact"});
    // JPEG takes the high bytes, as well as cjpeg does from the same.
    const QStringList jpeg = results[files[2]];
    ASSERT_EQ(jpeg.size(), 3) << jpeg.join(' ').toStdString();
    // The script shifts the reference right by 8 before comparing, so 51270 counts as 200.
    EXPECT_NEAR(jpeg[1].toDouble(), jpeg[2].toDouble(), 0.5);
    const std::string tiff = tool_output("tiffinfo", {files[0]});
    EXPECT_NE(tiff.find("Bits/Sample: 16"), std::string::npos) << tiff;
    EXPECT_NE(tiff.find("Compression Scheme: LZW"), std::string::npos) << tiff;
    int code = -1;
    const std::string png = tool_output("pngcheck", {files[1]}, &code);
    EXPECT_EQ(code, 0) << png;
    // Three channels of 16 bits, again without alpha.
    EXPECT_NE(png.find("48-bit RGB"), std::string::npos) << png;
}

TEST_F(ImageExporterTest, MetadataOfATurnedPhotographGoesAlongUpright)
{
    const std::string messi = visiontest::opencv_sample("messi5.jpg");
    const QString profile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
    KYTEST_REQUIRE(!messi.empty() && QFile::exists(profile) && have_tools({"exiftool", "pngcheck"}),
                   "messi5.jpg (opencv-doc), colord-data or exiftool is missing");
    // exiftool rewrites the file in place, so it works on a copy and the installed sample stays
    // untouched.
    const QString source = path("turned.jpg");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(messi), source));
    int code = -1;
    // The # after a tag name passes the raw number 6 instead of its description, and <= loads the
    // profile from the named file.
    const std::string tagged = tool_output(
        "exiftool", {"-q", "-overwrite_original", "-EXIF:Orientation#=6", "-XMP-tiff:Orientation#=6",
                     "-EXIF:Make=Kelvary Test", "-EXIF:DateTimeOriginal=2020:05:04 03:02:01",
                     "-IPTC:Keywords=body", "-XMP-dc:Subject=shoulder", "-ICC_Profile<=" + profile, source},
        &code);
    ASSERT_EQ(code, 0) << tagged;

    ASSERT_TRUE(open(source));
    // Turned upright on loading: 548 x 342 stored, 342 x 548 seen.
    EXPECT_EQ(project->inq_image_data()->inq_original_image_width(), 342);
    EXPECT_EQ(project->inq_image_data()->inq_original_image_height(), 548);
    int w = 0, h = 0, bits = 0;
    const QString raw = write_render_raw("turned.raw", &w, &h, &bits);
    ASSERT_FALSE(raw.isEmpty());

    const QStringList files{path("t.jpg"), path("t.tif"), path("t.png")};
    for (const QString& f : files)
        EXPECT_TRUE(KYBodyImageExporter::export_image(url_of(f), project->inq_image_data(), manipulator.get(),
                                                      90.0, true));
    EXPECT_TRUE(boxes.empty());
    // No colour conversion: the lossless files hold the render's pixels.
    auto results = compare_exports(raw, w, h, bits, dir.path(), {files[1], files[2]});
    EXPECT_EQ(results[files[1]], QStringList{"exact"});
    EXPECT_EQ(results[files[2]], QStringList{"exact"});

    // -G1 prefixes each key with its group, -a keeps duplicates that would otherwise be dropped,
    // and -n gives orientations as numbers. Standard error is left out so that the text stays
    // valid JSON.
    const std::string json = tool_output("exiftool", {"-j", "-a", "-G1", "-n", "-Orientation", "-Make",
                                                      "-DateTimeOriginal", "-Keywords", "-Subject",
                                                      "-ProfileDescription", "-ImageWidth", "-ImageHeight",
                                                      source, files[0], files[1], files[2]},
                                         nullptr, false);
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(json)).array();
    // One object per file in argument order: 0 source, 1 JPEG, 2 TIFF, 3 PNG. The loop and the
    // later lookups depend on it.
    ASSERT_EQ(all.size(), 4) << json;
    const QJsonObject src = all[0].toObject();
    EXPECT_EQ(src.value("IFD0:Orientation").toInt(), 6) << json;
    const QString description = src.value("ICC-header:ProfileDescription").toString() +
                                src.value("ICC_Profile:ProfileDescription").toString();
    // A missing key reads as an empty string, so with an empty description here an export that
    // lost its profile would still compare equal below.
    ASSERT_FALSE(description.isEmpty()) << json;

    for (int k = 1; k <= 3; ++k) {
        const QJsonObject out = all[k].toObject();
        SCOPED_TRACE(out.value("SourceFile").toString().toStdString());
        // Whatever orientation is written is upright.
        for (auto it = out.begin(); it != out.end(); ++it) {
            // The key is matched by its ending because the group differs by format. A file with no
            // orientation passes this loop.
            if (it.key().endsWith(":Orientation")) {
                EXPECT_EQ(it.value().toInt(), 1) << it.key().toStdString();
            }
        }
        EXPECT_EQ(out.value("ICC_Profile:ProfileDescription").toString(), description) << json;
        bool width_seen = false;
        for (auto it = out.begin(); it != out.end(); ++it)
            if (it.key().endsWith(":ImageWidth")) {
                width_seen = true;
                EXPECT_EQ(it.value().toInt(), 342) << it.key().toStdString();
            }
        // The width loop checks nothing when no key matches, so the flag makes sure at least one
        // width was compared.
        EXPECT_TRUE(width_seen);
        if (k == 3)
            continue;  // PNG keeps the profile only
        EXPECT_EQ(out.value("IFD0:Make").toString(), QString("Kelvary Test")) << json;
        EXPECT_EQ(out.value("ExifIFD:DateTimeOriginal").toString(), QString("2020:05:04 03:02:01")) << json;
        EXPECT_EQ(out.value("IPTC:Keywords").toString(), QString("body")) << json;
        EXPECT_EQ(out.value("XMP-dc:Subject").toString(), QString("shoulder")) << json;
        EXPECT_EQ(out.value("XMP-tiff:Orientation").toInt(), 1) << json;
    }
    // The TIFF says so in its own directory too.
    EXPECT_EQ(all[2].toObject().value("IFD0:Orientation").toInt(), 1) << json;

    // And the TIFF exported again as JPEG: its IPTC records go back into a
    // Photoshop block, still readable.
    ASSERT_TRUE(open(files[1]));
    const QString again = path("again.jpeg");
    EXPECT_TRUE(KYBodyImageExporter::export_image(url_of(again), project->inq_image_data(), manipulator.get(), 90.0,
                                                  true));
    const QJsonArray back = QJsonDocument::fromJson(QByteArray::fromStdString(tool_output(
                                                        "exiftool", {"-j", "-G1", "-Keywords", "-Make", again},
                                                        nullptr, false)))
                                .array();
    ASSERT_EQ(back.size(), 1);
    // The keyword has now gone from a JPEG block to bare TIFF records and back into a block.
    EXPECT_EQ(back[0].toObject().value("IPTC:Keywords").toString(), QString("body"));
    EXPECT_EQ(back[0].toObject().value("IFD0:Make").toString(), QString("Kelvary Test"));
}
