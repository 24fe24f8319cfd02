/*
 * Reads numbered pairs of hair images from a folder into three parallel vectors. load_if_needed
 * finds each pair and passes both files through read_bgra8; a null from either drops the pair, and
 * the scan goes on with the next number.
 */
#include "Beautifier/Engine/HairPaletteList.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileSystem.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZImageReader.h"

#include <QString>

HairPaletteList HairPaletteList::s_hair_palette_list;

namespace {

bool has_alpha(zpixelformat_t f)
{
    return f == zpf_bgra8 || f == zpf_bgra16 || f == zpf_bgraf || f == zpf_bgrad;
}

// The image of a file as 8-bit BGRA (alpha 255 when the file had none);
// null when it cannot be read.
std::shared_ptr<ZGeneralPixelMap> read_bgra8(const ZFileLocation& file)
{
    // Takes ownership of the raw pointer the reader returns, so each return below frees the image
    // or hands it on.
    std::unique_ptr<ZGeneralPixelMap> image;
    try {
        ZImageReader reader(file);
        image.reset(reader.read_image_general(0, 0));
    } catch (const ZException&) {
        return nullptr;
    }
    if (!image || image->inq_is_empty())
        return nullptr;
    const zpixelformat_t f = image->inq_pixelformat();
    // Already in the wanted format, so the image changes owner without a pixel copy.
    if (f == zpf_bgra8)
        return std::shared_ptr<ZGeneralPixelMap>(image.release());
    auto out = std::make_shared<ZGeneralPixelMap>(*image, zpf_bgra8);
    if (!has_alpha(f))
        for (int y = 0; y < out->inq_height(); ++y)
            for (int x = 0; x < out->inq_width(); ++x)
                out->inq_pixel(x, y)[3] = 255;
    return out;
}

}  // namespace

void HairPaletteList::load_if_needed(const ZFileLocation& folder)
{
    if (m_loaded)
        return;
    // Set before the scan, so a folder that yields no pair is not read again either.
    m_loaded = true;
    for (int i = 0; i < no_file_numbers; ++i) {
        ZFileLocation swatch_file(folder), texture_file(folder);
        swatch_file.set_filename_q(QString("hair%1_swatch.jpg").arg(i));
        texture_file.set_filename_q(QString("hair%1.tif").arg(i));
        if (!ZFileSystem::inq_exists(swatch_file) || !ZFileSystem::inq_exists(texture_file))
            continue;
        std::shared_ptr<ZGeneralPixelMap> swatch = read_bgra8(swatch_file);
        // The texture is not decoded when its swatch has already failed.
        std::shared_ptr<ZGeneralPixelMap> texture = swatch ? read_bgra8(texture_file) : nullptr;
        if (!swatch || !texture) {
            VWarn("HairPaletteList::load_if_needed -- hair palette pair %d cannot be read\n", i);
            continue;
        }
        swatch->add_border(2);
        // Appended together, and only after both images were read, so the three vectors keep equal
        // lengths and one position serves all of them.
        m_swatches.push_back(swatch);
        m_textures.push_back(texture);
        m_numbers.push_back(i);
    }
}
