// Camera RAW test files: a DNG written with libtiff.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dngtest {

// A DNG of 16-bit samples, width x height: dark (4000), with a bright
// (40000) top-left quadrant as stored, so the converted picture shows where
// its top-left went. A Bayer (RGGB) mosaic, or one plane of linear grey for
// a monochrome camera; the orientation tag as given.
inline bool write_dng(const std::string& path, uint32_t width, uint32_t height, uint16_t orientation, bool monochrome)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    uint8_t version[4] = {1, 4, 0, 0};
    uint8_t backward[4] = {1, 1, 0, 0};
    uint16_t repeat[2] = {2, 2};
    uint8_t pattern[4] = {0, 1, 1, 2};
    float colour_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float neutral[3] = {1, 1, 1};
    uint32_t white = 65535;
    bool ok = TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0) && TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, height) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height) && TIFFSetField(t, TIFFTAG_MAKE, "Kelvary") &&
              TIFFSetField(t, TIFFTAG_MODEL, "Test Camera") && TIFFSetField(t, TIFFTAG_ORIENTATION, orientation) &&
              TIFFSetField(t, TIFFTAG_DNGVERSION, version) && TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, backward) &&
              TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Kelvary Test Camera") &&
              TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21) && TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
    if (monochrome) {
        ok = ok && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 34892) &&   // linear raw
             TIFFSetField(t, TIFFTAG_COLORMATRIX1, 3, colour_matrix);
    } else {
        ok = ok && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 32803) &&   // colour filter array
             TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, repeat) && TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern) &&
             TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, colour_matrix) &&
             TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    }
    std::vector<uint16_t> row(width);
    for (uint32_t y = 0; ok && y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x)
            row[x] = (x < width / 2 && y < height / 2) ? 40000 : 4000;
        ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

}  // namespace dngtest
