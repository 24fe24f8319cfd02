#include "tools/face_retouch_data/RetouchDataWriter.h"

#include "Beautifier/ModelData/ZbData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZJpgImageWriter.h"
#include "ZLibrary/Image/ZPngImageReader.h"
#include "ZLibrary/Image/ZPngImageWriter.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

const char* const RetouchDataWriter::s_catch_light_names[3] = {"Spot", "Soft", "Ring"};
const char* const RetouchDataWriter::s_lens_names[3] = {"Blue", "Green", "Hazel"};
const char* const RetouchDataWriter::s_paint_names[9] = {"Heart", "Oval", "Round", "Square", "Dimension",
                                                         "Extreme Dimension", "Flat", "Grease", "Highlighter"};

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string sub_folder(const std::string& data_folder, const char* name)
{
    const QString path = QDir(QString::fromStdString(data_folder)).filePath(QString::fromLatin1(name));
    QDir().mkpath(path);
    return path.toStdString();
}

ZFileLocation file_in(const std::string& folder, const QString& name)
{
    return ZFileLocation(QDir(QString::fromStdString(folder)).filePath(name), false);
}

bool write_map(ZImageWriter& writer, const ZFileLocation& location, const ZGeneralPixelMap& map)
{
    try {
        writer.write_image(location, &map);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "face_retouch_data: %ls not written: %s\n", static_cast<const wchar_t*>(location.inq_path()),
                     e.what());
    } catch (...) {
        std::fprintf(stderr, "face_retouch_data: %ls not written\n", static_cast<const wchar_t*>(location.inq_path()));
    }
    return false;
}

bool write_jpeg(const std::string& folder, const QString& name, const ZGeneralPixelMap& map)
{
    ZJpgImageWriter writer(95);
    return write_map(writer, file_in(folder, name), map);
}

bool write_tiff_alpha(const std::string& folder, const QString& name, const ZGeneralPixelMap& map)
{
    ZTiffImageWriter writer(true);
    writer.set_write_alpha(true);
    return write_map(writer, file_in(folder, name), map);
}

unsigned char byte_of(double v)
{
    return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
}

// A small fixed generator, so the drawings repeat exactly.
struct Random
{
    std::uint64_t state;
    double next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return double((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
    }
};

double smoothstep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

bool RetouchDataWriter::s_write_catch_lights(const std::string& data_folder)
{
    const std::string folder = sub_folder(data_folder, "CatchLights");
    const int n = 64;
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        ZGeneralPixelMap map(n, n, zpf_y8);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double r = std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0) / (n / 2.0);
                double v = 0;
                if (k == 0)
                    v = 255 * (1 - smoothstep(0.25, 0.45, r));  // a small sharp spot
                else if (k == 1)
                    v = 255 * std::exp(-r * r / (2 * 0.3 * 0.3));  // a broad soft glow
                else
                    v = 255 * std::exp(-(r - 0.6) * (r - 0.6) / (2 * 0.08 * 0.08));  // a ring light
                map.inq_row(y)[x] = byte_of(v);
            }
        ok = write_jpeg(folder, QString::fromLatin1(s_catch_light_names[k]) + ".jpg", map) && ok;
    }
    return ok;
}

bool RetouchDataWriter::s_write_contact_lenses(const std::string& data_folder)
{
    const std::string folder = sub_folder(data_folder, "ContactLens");
    // Inner and outer colours (blue, green, red) of each lens.
    const double colours[3][2][3] = {{{200, 150, 60}, {120, 60, 20}},
                                     {{90, 170, 80}, {40, 90, 30}},
                                     {{40, 120, 150}, {20, 60, 90}}};
    const int n = 128;
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        Random random{std::uint64_t(101 + k)};
        std::vector<double> streaks(72);
        for (double& s : streaks)
            s = 0.75 + 0.5 * random.next();
        ZGeneralPixelMap map(n, n, zpf_bgra8);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
                const double r = std::hypot(dx, dy) / (n / 2.0 - 2);
                const double angle = std::atan2(dy, dx) + kPi;
                const double streak = streaks[std::size_t(angle / (2 * kPi) * 72) % 72];
                const double t = std::clamp((r - 0.3) / 0.7, 0.0, 1.0);
                unsigned char* p = map.inq_pixel(x, y);
                for (int c = 0; c < 3; ++c)
                    p[c] = byte_of(((1 - t) * colours[k][0][c] + t * colours[k][1][c]) * streak);
                // The ring: clear pupil, soft outer edge.
                const double alpha = smoothstep(0.26, 0.34, r) * (1 - smoothstep(0.92, 1.0, r));
                p[3] = byte_of(255 * alpha);
            }
        ok = write_tiff_alpha(folder, QString::fromLatin1(s_lens_names[k]) + ".tif", map) && ok;
    }
    return ok;
}

bool RetouchDataWriter::s_write_skin_texture(const std::string& data_folder, const std::string& skin_patch_png)
{
    const std::string folder = sub_folder(data_folder, "SkinTextures");
    std::unique_ptr<ZGeneralPixelMap> tile;
    try {
        ZPngImageReader reader(ZFileLocation(QString::fromStdString(skin_patch_png), false));
        tile.reset(reader.read_image_general(0, 0));
    } catch (...) {
        tile.reset();
    }
    if (!tile || tile->inq_is_empty()) {
        std::fprintf(stderr, "face_retouch_data: the skin patch %s cannot be read\n", skin_patch_png.c_str());
        return false;
    }
    if (tile->inq_bytes_per_sample() == 2)
        tile->convert_to_8bps();
    tile->fill_opaque();
    return write_jpeg(folder, QStringLiteral("Img0087.jpg"), *tile);
}

bool RetouchDataWriter::s_write_hair_textures(const std::string& data_folder)
{
    const std::string folder = sub_folder(data_folder, "HairTextures");
    // Black, dark brown, brown, auburn, blonde, grey (blue, green, red).
    const double colours[no_hair_colours][3] = {{20, 22, 26},   {30, 45, 70},    {45, 75, 115},
                                                {35, 60, 140}, {110, 170, 215}, {165, 165, 170}};
    bool ok = true;
    for (int k = 0; k < no_hair_colours; ++k) {
        Random random{std::uint64_t(7 + k)};
        std::vector<double> shade(64), phase(64);
        for (int i = 0; i < 64; ++i) {
            shade[std::size_t(i)] = 0.7 + 0.6 * random.next();
            phase[std::size_t(i)] = 2 * kPi * random.next();
        }
        ZGeneralPixelMap swatch(48, 48, zpf_bgra8);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const double s = shade[std::size_t(x)] * (0.9 + 0.1 * std::sin(y * 0.4 + phase[std::size_t(x)]));
                unsigned char* p = swatch.inq_pixel(x, y);
                for (int c = 0; c < 3; ++c)
                    p[c] = byte_of(colours[k][c] * s);
                p[3] = 255;
            }
        ok = write_jpeg(folder, QString("hair%1_swatch.jpg").arg(k), swatch) && ok;
        ZGeneralPixelMap strands(64, 256, zpf_bgra8);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 64; ++x) {
                // Strands wave slightly along their length.
                const double u = x + 1.5 * std::sin(y * 0.05 + phase[std::size_t(x)]);
                const int i = std::clamp(int(std::floor(u)), 0, 63);
                const double s = shade[std::size_t(i)];
                unsigned char* p = strands.inq_pixel(x, y);
                for (int c = 0; c < 3; ++c)
                    p[c] = byte_of(colours[k][c] * s);
                const double across = std::fabs(u - std::floor(u) - 0.5) * 2;  // 0 at a strand's middle
                const double ends = smoothstep(0, 24, y) * smoothstep(0, 24, 255 - y);
                p[3] = byte_of(255 * (1 - 0.6 * across) * ends);
            }
        ok = write_tiff_alpha(folder, QString("hair%1.tif").arg(k), strands) && ok;
    }
    return ok;
}

bool RetouchDataWriter::s_write_makeup_paints(const std::string& data_folder)
{
    const QString model_file = QDir(QString::fromStdString(data_folder)).filePath("data/female.zb");
    ZbData model;
    try {
        if (!QFile::exists(model_file))
            throw 0;
        model.load(ZFileLocation(model_file, false), 0);
    } catch (...) {
        std::fprintf(stderr, "face_retouch_data: no face model data (%s): no skin paints\n",
                     model_file.toUtf8().constData());
        return false;
    }
    const ZVector& points = model.aux_shape_a;
    if (!model.cheeks || model.cheeks->inq_is_empty() || points.inq_size() < 4) {
        std::fprintf(stderr, "face_retouch_data: the face model has no template frame: no skin paints\n");
        return false;
    }
    const int w = model.cheeks->inq_width(), h = model.cheeks->inq_height();
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int i = 0; i + 1 < points.inq_size(); i += 2) {
        x0 = std::min(x0, points[i]);
        x1 = std::max(x1, points[i]);
        y0 = std::min(y0, points[i + 1]);
        y1 = std::max(y1, points[i + 1]);
    }
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, a = std::max(1.0, (x1 - x0) / 2), b = std::max(1.0, (y1 - y0) / 2);
    // Each paint: soft blobs at face-box positions (u across, -1 to 1; v up,
    // -1 chin to 1 top), their spreads and strengths; mirrored blobs in pairs.
    struct Blob { double u, v, su, sv, amount; bool mirrored; };
    const std::vector<Blob> paints[9] = {
        {{0.85, 0.55, 0.2, 0.25, 1.0, true}, {0.45, -0.8, 0.25, 0.15, 0.8, true}},    // Heart: temples, jaw sides
        {{0.95, 0.0, 0.15, 0.6, 1.0, true}},                                         // Oval: the sides
        {{0.9, -0.1, 0.2, 0.35, 1.0, true}},                                         // Round: cheeks' outer sides
        {{0.85, 0.6, 0.18, 0.2, 0.9, true}, {0.75, -0.7, 0.2, 0.2, 1.0, true}},       // Square: temples, jaw corners
        {{0.6, -0.15, 0.3, 0.08, 0.8, true}},                                        // Dimension: under cheekbones
        {{0.6, -0.15, 0.35, 0.12, 1.0, true}, {0.1, 0.15, 0.05, 0.25, 0.5, true}},    // Extreme: and the nose sides
        {},                                                                          // Flat: nothing
        {{0.0, 0.6, 0.45, 0.15, 1.0, false}, {0.0, 0.1, 0.1, 0.35, 0.9, false}},      // Grease: the T-zone
        {{0.5, 0.05, 0.2, 0.08, 1.0, true}, {0.0, 0.25, 0.05, 0.25, 0.8, false},
         {0.0, -0.85, 0.1, 0.06, 0.6, false}},                                        // Highlighter: cheekbones, nose, chin
    };
    const std::string folder = sub_folder(data_folder, "Makeup");
    bool ok = true;
    for (int k = 0; k < 9; ++k) {
        ZGeneralPixelMap map(w, h, zpf_y8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double u = (x + 0.5 - cx) / a, v = (y + 0.5 - cy) / b;
                double sum = 0;
                for (const Blob& blob : paints[k])
                    for (int side = 0; side < (blob.mirrored ? 2 : 1); ++side) {
                        const double du = (side ? -blob.u : blob.u) - u, dv = blob.v - v;
                        sum += blob.amount * std::exp(-0.5 * (du * du / (blob.su * blob.su) + dv * dv / (blob.sv * blob.sv)));
                    }
                map.inq_row(y)[x] = byte_of(255 * std::min(1.0, sum));
            }
        ZPngImageWriter writer;
        ok = write_map(writer, file_in(folder, QString::fromLatin1(s_paint_names[k]) + ".png"), map) && ok;
    }
    return ok;
}
