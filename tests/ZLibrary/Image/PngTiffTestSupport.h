// Helpers for the PNG and TIFF file tests: pictures written as PPM/PGM/PAM
// text for outside tools, tool runs through QProcess, a test ICC profile
// made with LittleCMS, and raw file access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <gtest/gtest.h>
#include <QString>
#include <QStringList>

#include <lcms2.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

namespace pngtifftest {

using exiftest::Bytes;
using exiftest::have_tool;
using exiftest::read_bytes;
using exiftest::run_tool;
using exiftest::write_bytes;

inline ZFileLocation loc(std::string const& path)
{
    return ZFileLocation(QString::fromStdString(path), false);
}

inline bool exists(std::string const& path)
{
    return QFile::exists(QString::fromStdString(path));
}

// A PAM file (P7) of a picture given top row first, samples per pixel in
// file order (grey; grey, alpha; red, green, blue; red, green, blue, alpha).
inline bool write_pam(std::string const& path, std::vector<std::vector<std::vector<unsigned>>> const& rows,
                      unsigned maxval)
{
    const size_t h = rows.size();
    const size_t w = h ? rows[0].size() : 0;
    const size_t depth = (h && w) ? rows[0][0].size() : 1;
    static const char* tuple[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
    std::string head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) + "\nDEPTH " +
                       std::to_string(depth) + "\nMAXVAL " + std::to_string(maxval) + "\nTUPLTYPE " +
                       tuple[depth] + "\nENDHDR\n";
    Bytes b(head.begin(), head.end());
    for (auto const& row : rows)
        for (auto const& px : row)
            for (unsigned v : px) {
                if (maxval > 255)
                    b.push_back(uint8_t(v >> 8));
                b.push_back(uint8_t(v));
            }
    return write_bytes(path, b);
}

// convert with the arguments given; the skip reason when the tool is
// missing is left to the caller.
inline bool convert(QStringList const& args)
{
    return run_tool("convert", args);
}

// Raw samples of a file as ImageMagick decodes it: map "RGBA", "RGB" or
// "GRAY"; 8 or 16 bits (16 little-endian); top row first.
inline std::vector<unsigned> magick_samples(std::string const& file, std::string const& map, int depth)
{
    std::string out;
    QStringList args{QString::fromStdString(file), "-depth", QString::number(depth), "-endian", "LSB",
                     QString::fromStdString(map + ":-")};
    std::vector<unsigned> v;
    if (!run_tool("convert", args, &out))
        return v;
    if (depth == 16)
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            v.push_back(unsigned(uint8_t(out[i])) | (unsigned(uint8_t(out[i + 1])) << 8));
    else
        for (char c : out)
            v.push_back(uint8_t(c));
    return v;
}

// An RGB (sRGB primaries) or grey ICC profile with the given description.
inline ZData make_profile(std::string const& description, bool grey = false)
{
    cmsHPROFILE p;
    if (grey) {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
    } else {
        p = cmsCreate_sRGBProfile();
    }
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description.c_str());
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::vector<unsigned char> bytes(n);
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return ZData(bytes.data(), int(n));
}

inline std::shared_ptr<const ZICC> profile(std::string const& description, bool grey = false)
{
    return std::make_shared<const ZICC>(make_profile(description, grey));
}

// Fixture of the writer tests: a scratch folder, a write that reports the
// framework's error code (0 on success), and a read back through Reader.
template <class Writer, class Reader>
class WriterTestBase : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    int write_code(Writer& w, std::string const& path, const ZGeneralPixelMap& m)
    {
        try {
            w.write_image(loc(path), &m);
        } catch (const ZImageRWError& e) {
            return int(e.inq_code());
        }
        return 0;
    }

    std::unique_ptr<ZGeneralPixelMap> read_back(std::string const& path)
    {
        Reader r(loc(path));
        return std::unique_ptr<ZGeneralPixelMap>(r.read_image_general(0, 0));
    }

    kytest::ScratchDir dir;
};

}  // namespace pngtifftest
