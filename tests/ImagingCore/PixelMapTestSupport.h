// Pictures and reference runs shared by the pixel-operation tests.
#pragma once

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace imagingtest {

// A picture with edges: a few flat blobs of different colours over a
// gradient, with a little noise, so that blurs meet edges and flat parts.
inline void draw_picture(ZGeneralPixelMap* map, unsigned seed)
{
    std::mt19937 rng(seed);
    const int w = map->inq_width(), h = map->inq_height();
    const int spp = ZGeneralPixelMap::inq_samples_per_pixel(map->inq_pixelformat());
    const bool wide = map->inq_bytes_per_sample() == 2;
    const int cx = static_cast<int>(rng() % static_cast<unsigned>(w)), cy = static_cast<int>(rng() % static_cast<unsigned>(h));
    const int rad = 2 + static_cast<int>(rng() % static_cast<unsigned>(std::max(3, std::min(w, h) / 2)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in_blob = (x - cx) * (x - cx) + (y - cy) * (y - cy) < rad * rad;
            const bool in_bar = (x / 5) % 3 == 0 && y > h / 3;
            for (int s = 0; s < spp; ++s) {
                int v = (x * 7 + y * 3 + s * 40) % 200;
                if (in_blob)
                    v = 230 - s * 30;
                else if (in_bar)
                    v = 20 + s * 15;
                v += static_cast<int>(rng() % 9) - 4;
                v = std::clamp(v, 0, 255);
                if (s == 3)
                    v = static_cast<int>(rng() % 256);  // an alpha that must survive
                if (wide)
                    map->inq_row_as<std::uint16_t>(y)[x * spp + s] =
                        static_cast<std::uint16_t>(v * 257 + static_cast<int>(rng() % 200));
                else
                    map->inq_row(y)[x * spp + s] = static_cast<unsigned char>(v);
            }
        }
}

// The samples of a map, row by row, packed.
inline std::vector<unsigned char> bytes_of(const ZGeneralPixelMap& map)
{
    std::vector<unsigned char> out;
    const int n = map.inq_width() * map.inq_bytes_per_pixel();
    for (int y = 0; y < map.inq_height(); ++y)
        out.insert(out.end(), map.inq_row(y), map.inq_row(y) + n);
    return out;
}

inline void append_i32(std::vector<unsigned char>* out, std::int32_t v)
{
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    out->insert(out->end(), b, b + 4);
}

inline void append_f64(std::vector<unsigned char>* out, double v)
{
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    out->insert(out->end(), b, b + 8);
}

// Runs the script (a path from the source tree's root) on the input bytes, answering the output
// file's bytes; empty (with a message in *error) when Python is missing or
// the script fails.
inline std::vector<unsigned char> run_reference(const char* script, const std::vector<unsigned char>& input,
                                                std::string* error)
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty()) {
        *error = "no Python with numpy";
        return {};
    }
    QTemporaryDir dir;
    const QString in = dir.filePath("in.bin"), out = dir.filePath("out.bin");
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = "cannot write the input file";
        return {};
    }
    f.write(reinterpret_cast<const char*>(input.data()), static_cast<qint64>(input.size()));
    f.close();
    const QString path = QString::fromStdString(kytest::source_dir() + "/" + script);
    const visiontest::ProcessResult r = visiontest::run_process(python, QStringList{path, in, out});
    if (r.code != 0) {
        *error = "reference failed: " + r.err;
        return {};
    }
    QFile g(out);
    if (!g.open(QIODevice::ReadOnly)) {
        *error = "no reference output";
        return {};
    }
    const QByteArray all = g.readAll();
    return std::vector<unsigned char>(all.begin(), all.end());
}

}  // namespace imagingtest
