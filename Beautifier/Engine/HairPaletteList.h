// HairPaletteList: the hair colours the engine can give a face's hair, each
// a small swatch image and a hair texture image, read once per process from
// the data folder's "HairTextures" folder. Entry k of the three vectors
// belongs to one file pair; the file numbers may have gaps (files 0, 1 and 3
// give three entries, position 2 being file 3).
//
// load_if_needed reads, on its first call only, the pairs "hair<i>_swatch.jpg"
// and "hair<i>.tif" for i = 0 .. 49 (later numbers are ignored): a pair
// counts when both files exist and both read; a missing, truncated or
// unreadable file skips its pair. Images arrive as 8-bit BGRA: other
// formats are converted, with alpha 255 where they had none. The swatch
// gets a border of 2 pixels. Later calls, with any folder, change nothing.
//
// s_hair_palette_list is the process's palette, filled by the engine's
// set-up. Not locked: the engine's controlling thread fills it before any
// render reads it.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <memory>
#include <vector>

class HairPaletteList
{
public:
    enum { no_file_numbers = 50 };

    HairPaletteList() = default;

    void load_if_needed(const ZFileLocation& folder);

    bool inq_loaded() const { return m_loaded; }
    int no_entries() const { return int(m_numbers.size()); }
    const std::vector<std::shared_ptr<ZGeneralPixelMap>>& inq_swatches() const { return m_swatches; }
    const std::vector<std::shared_ptr<ZGeneralPixelMap>>& inq_textures() const { return m_textures; }
    const std::vector<int>& inq_numbers() const { return m_numbers; }

    static HairPaletteList s_hair_palette_list;

private:
    bool m_loaded = false;
    std::vector<std::shared_ptr<ZGeneralPixelMap>> m_swatches;
    std::vector<std::shared_ptr<ZGeneralPixelMap>> m_textures;
    std::vector<int> m_numbers;
};
