// Fixtures of the image retexturer tests: a folder of exemplar files with
// no exemplars, small random pictures at 8 and 16 bits, byte comparisons of
// pixel maps and the retexturer's stream section in memory.
#pragma once

#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Estimation/PhotometricTargetMakerPart.h"
#include "BodySculpting/Manipulation/BellyButtonReplacer.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace retexturetest {

// Torso makers of both genders and a belly-button file, none holding an
// exemplar, and no skin patch (the smoothed layer then gets no texture).
class ExemplarFolder
{
public:
    ExemplarFolder()
    {
        using namespace HLXVisionLib;
        for (const bool female : {true, false}) {
            VFile out(VString(file(BodySculpting::PhotometricManipulator::inq_torso_file_name(female))), VFile::WRITE);
            BodySculpting::PhotometricTargetMakerPart(2).write_to_file(&out);
        }
        VFile out(VString(file(BodySculpting::ImageRetexturer::s_belly_button_file_name)), VFile::WRITE);
        BodySculpting::BellyButtonReplacer().write_to_file(&out);
    }
    std::string file(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    HLXVisionLib::VString path() const { return HLXVisionLib::VString(dir.path().toStdString()); }

private:
    QTemporaryDir dir;
};

// rows x cols x 3 bytes of seeded noise.
inline HLXVisionLib::VImage noise_picture(unsigned int rows, unsigned int cols, unsigned int seed)
{
    HLXVisionLib::VImage im(rows, cols, 3);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < static_cast<size_t>(rows) * cols * 3; ++i)
        im.inq_data_ptr()[i] = static_cast<unsigned char>(rng() & 0xff);
    return im;
}

// A project over a picture of seeded noise; with sixteen_bits the picture is
// a 16-bit TIFF of full-range samples written into dir and loaded, at least
// 300 pixels a side as the image loader requires.
inline std::unique_ptr<BodySculpting::BodyModelProject> noise_project(int width, int height, bool sixteen_bits,
                                                                      unsigned int seed, const QTemporaryDir& dir)
{
    using namespace BodySculpting;
    if (!sixteen_bits)
        return std::make_unique<BodyModelProject>(
            noise_picture(static_cast<unsigned int>(height), static_cast<unsigned int>(width), seed));
    width = std::max(width, 300);
    height = std::max(height, 300);
    cv::Mat deep(height, width, CV_16UC3);
    std::mt19937 rng(seed);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width * 3; ++c)
            deep.ptr<unsigned short>(r)[c] = static_cast<unsigned short>(rng() & 0xffff);
    const std::string path = (dir.path() + "/deep.tiff").toStdString();
    cv::imwrite(path, deep);
    auto p = std::make_unique<BodyModelProject>(HLXVisionLib::VImage());
    if (p->inq_image_data()->set_original_image(HLXVisionLib::VString(path)) != 0)
        return nullptr;
    return p;
}

inline bool same_bytes(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b)
{
    if (!a || !b || a->inq_width() != b->inq_width() || a->inq_height() != b->inq_height() ||
        a->inq_pixelformat() != b->inq_pixelformat())
        return false;
    for (int r = 0; r < a->inq_height(); ++r)
        if (std::memcmp(a->inq_row(r), b->inq_row(r), static_cast<size_t>(a->inq_row_bytes())) != 0)
            return false;
    return true;
}

// The packed bytes of a map, rows in storage order.
inline QByteArray packed(const ZGeneralPixelMap* m)
{
    QByteArray out;
    for (int r = 0; r < m->inq_height(); ++r)
        out.append(reinterpret_cast<const char*>(m->inq_row(r)), m->inq_row_bytes());
    return out;
}

inline QByteArray bytes_of(const ZData& d)
{
    return QByteArray(reinterpret_cast<const char*>(d.inq_data()), d.inq_nbytes());
}

inline ZData section_of(BodySculpting::ImageRetexturer& r, BodySculpting::BodyModel* model)
{
    ZData data;
    ZWMemory out(&data);
    r.write_to_stream(out, model);
    return data;
}

inline bool read_section(BodySculpting::ImageRetexturer& r, const QByteArray& bytes)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory in(data);
    return r.read_from_stream(in);
}

}  // namespace retexturetest
