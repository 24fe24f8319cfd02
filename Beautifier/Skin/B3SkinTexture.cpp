#include "Beautifier/Skin/B3SkinTexture.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZFileSystem.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZJpgImageReader.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

B3SkinTexture::B3SkinTexture() = default;
B3SkinTexture::~B3SkinTexture() = default;

ZUString B3SkinTexture::inq_default_skin_texture_filename()
{
    return ZUString("Img0087.jpg");
}

int B3SkinTexture::s_scaled_side(double scale)
{
    if (!(scale > 0.0))
        return 0;
    const double side = std::round(tile_cm * scale);
    if (!(side < double(max_side)))
        return max_side;
    return std::max(1, int(side));
}

void B3SkinTexture::set_skin_texture_path(const ZFileLocation& location)
{
    if (location == path && tile_tried)
        return;
    path = location;
    tile.reset();
    tile_tried = false;
    scaled.clear();
}

void B3SkinTexture::clear_caches()
{
    scaled.clear();
}

bool B3SkinTexture::ensure_tile()
{
    if (tile_tried)
        return tile != nullptr;
    tile_tried = true;
    if (path.inq_filename().inq_nchars() == 0 || !ZFileSystem::inq_exists(path)) {
        VWarn("B3SkinTexture::make_scaled_skin_texture -- no skin texture file %ls\n",
              static_cast<const wchar_t*>(path.inq_path()));
        return false;
    }
    ZJpgImageReader reader(path);
    std::unique_ptr<ZGeneralPixelMap> read(reader.read_image_general(0, 0));
    if (!read || read->inq_is_empty())
        return false;
    if (read->inq_pixelformat() != zpf_bgra8)
        read->convert_y_to_rgba8();
    const int side = std::min(read->inq_width(), read->inq_height());
    const ZIntRect square(ZIntVector2((read->inq_width() - side) / 2, (read->inq_height() - side) / 2), side, side);
    tile = std::make_unique<ZGeneralPixelMap>(*read, square);
    return true;
}

void B3SkinTexture::make_scaled_skin_texture(int level, double scale, const ZGeneralPixelMap* source,
                                             const ZGeneralPixelMap*, bool)
{
    const int bytes = source ? source->inq_bytes_per_sample() : 0;
    Scaled& slot = scaled[level];
    if (slot.map && slot.scale == scale && slot.map->inq_bytes_per_sample() == bytes)
        return;
    slot.map.reset();
    slot.scale = scale;
    const int side = s_scaled_side(scale);
    if (side == 0 || (bytes != 1 && bytes != 2)) {
        VWarn("B3SkinTexture::make_scaled_skin_texture -- scale %g or source of %d bytes a sample makes no texture\n",
              scale, bytes);
        return;
    }
    if (!ensure_tile())
        return;
    const int n = tile->inq_width();
    cv::Mat in(n, n, CV_8UC4);
    for (int y = 0; y < n; ++y)
        std::memcpy(in.ptr(y), tile->inq_row(y), std::size_t(n) * 4);
    cv::Mat out;
    cv::resize(in, out, cv::Size(side, side), 0, 0, side < n ? cv::INTER_AREA : cv::INTER_LINEAR);
    // The skin passes add a sample's difference from 128 as grain: each
    // colour channel is moved so that its mean over the scaled tile is 128,
    // so that the grain carries the tile's detail and not its colour.
    const cv::Scalar mean = cv::mean(out);
    int shift[3];
    for (int c = 0; c < 3; ++c)
        shift[c] = 128 - int(std::lround(mean[c]));
    auto map = std::make_unique<ZGeneralPixelMap>(side, side, bytes == 2 ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < side; ++y) {
        const unsigned char* s = out.ptr(y);
        unsigned char* d8 = map->inq_row(y);
        std::uint16_t* d16 = map->inq_row_as<std::uint16_t>(y);
        for (int i = 0; i < side * 4; ++i) {
            const int v = i % 4 == 3 ? 255 : std::clamp(s[i] + shift[i % 4], 0, 255);
            if (bytes == 1)
                d8[i] = static_cast<unsigned char>(v);
            else
                d16[i] = std::uint16_t(v * 257);
        }
    }
    slot.map = std::move(map);
}

const ZGeneralPixelMap* B3SkinTexture::inq_scaled_skin_texture(int level) const
{
    const auto it = scaled.find(level);
    return it == scaled.end() ? nullptr : it->second.map.get();
}
