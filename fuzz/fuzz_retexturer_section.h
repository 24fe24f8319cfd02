// Feeds arbitrary bytes to the reader of the retexturer's part of project
// object 0x1701: the first byte picks an 8-bit (even) or 16-bit (odd) 12 x 9
// original, the rest is one person's photometric record followed by the
// retexturer's section. Whatever the bytes, the reader answers and leaves a
// brushed layer of the original's size and format with its mip-map and a
// smoothed layer; a blurred belly it keeps is no larger than the original;
// the state it leaves writes and reads back alike in a second retexturer.
// Bytes after the section are a smoothing record, taken by a third
// retexturer after the same section: it ends with a smoothed layer of the
// original's size and format whatever the record.
// Bytes that are no photometric record end the run. Shared by the libFuzzer
// harness and the regression test over its corpus; any inconsistency aborts.
//
// The seeds come from the writers: fuzz_retexturer_section_seed gives the
// bytes of an unedited or edited layer, with or without a blurred belly or
// a smoothing record.
#pragma once

#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Estimation/PhotometricTargetMakerPart.h"
#include "BodySculpting/Manipulation/BellyButtonReplacer.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "ZLibrary/Image/ZRGBColour.h"
#include "fuzz/fuzz_support.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <opencv2/imgcodecs.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace fuzz_retexturer_section_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;

using fuzz_support::check;

const int kWidth = 12, kHeight = 9, kDeepSide = 300;

// The exemplar files (none holding an exemplar) and the two originals,
// made once.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<BodyModelProject> eight;
    std::unique_ptr<BodyModelProject> sixteen;

    Fixture()
    {
        check(dir.isValid());
        for (const bool female : {true, false}) {
            VFile out(VString(file(PhotometricManipulator::inq_torso_file_name(female))), VFile::WRITE);
            check(PhotometricTargetMakerPart(2).write_to_file(&out));
        }
        {
            VFile out(VString(file(ImageRetexturer::s_belly_button_file_name)), VFile::WRITE);
            check(BellyButtonReplacer().write_to_file(&out));
        }
        VImage picture(kHeight, kWidth, 3);
        for (unsigned int i = 0; i < kWidth * kHeight * 3; ++i)
            picture.inq_data_ptr()[i] = static_cast<unsigned char>(i * 37 + 11);
        eight = std::make_unique<BodyModelProject>(picture);
        // The image loader takes pictures of 300 pixels a side and more.
        cv::Mat deep(kDeepSide, kDeepSide, CV_16UC3);
        for (int r = 0; r < kDeepSide; ++r)
            for (int c = 0; c < kDeepSide * 3; ++c)
                deep.ptr<unsigned short>(r)[c] = static_cast<unsigned short>((r * 977 + c * 4099 + 123) & 0xffff);
        const std::string tiff = file("deep.tiff");
        check(cv::imwrite(tiff, deep));
        sixteen = std::make_unique<BodyModelProject>(VImage());
        sixteen->inq_image_data()->set_original_image(VString(tiff));
        check(sixteen->inq_image_data()->inq_p_original_image_z() != nullptr);
        check(sixteen->inq_image_data()->inq_p_original_image_z()->inq_pixelformat() == zpf_bgra16);
        // Every run reads, writes and reads again a layer of the original's
        // size, so its cost is that size. The loader takes nothing under
        // 300 pixels a side: the loaded map is then replaced by a 16-bit
        // one of the 8-bit original's size.
        ZGeneralPixelMap small(kWidth, kHeight, zpf_bgra16);
        for (int r = 0; r < kHeight; ++r)
            for (int k = 0; k < small.inq_row_bytes(); ++k)
                small.inq_row(r)[k] = static_cast<unsigned char>(r * 131 + k * 29 + 7);
        *sixteen->inq_image_data()->inq_p_original_image_z() = small;
    }

    std::string file(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    VString folder() const { return VString(dir.path().toStdString()); }
    BodyModelProject* project(bool deep) const { return deep ? sixteen.get() : eight.get(); }
};

inline const Fixture& fixture()
{
    static const Fixture f;
    return f;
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

inline std::unique_ptr<ImageRetexturer> new_retexturer(bool deep)
{
    std::unique_ptr<ImageRetexturer> r(
        ImageRetexturer::create(fixture().project(deep), 2.0, true, fixture().folder()));
    check(r != nullptr);
    return r;
}

// The reader's retexturer (role 0) and the one the written state is read
// back into (role 1), per depth, made once per process: making one blurs
// the original, which would cost each run far more than the read. Before
// each use every belly map a read may have left is dropped; the brushed
// layer is replaced by each read. The smoothed layer, which a read makes
// only when there is none, stays the one made from the original.
inline ImageRetexturer* reused_retexturer(bool deep, int role)
{
    static std::unique_ptr<ImageRetexturer> made[2][2];
    std::unique_ptr<ImageRetexturer>& r = made[deep ? 1 : 0][role != 0 ? 1 : 0];
    if (!r) {
        r = new_retexturer(deep);
        r->init(false);
    }
    r->delete_all_precomputed_belly();
    return r.get();
}

}  // namespace fuzz_retexturer_section_detail

inline void fuzz_retexturer_section_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_retexturer_section_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_retexturer_section_detail;
    if (size < 1)
        return;
    const bool deep = (data[0] & 1) != 0;
    const ZGeneralPixelMap* original = fixture().project(deep)->inq_image_data()->inq_p_original_image_z();
    const ZData bytes(data + 1, static_cast<int>(size - 1));
    ZRMemory in(bytes);
    BodyModel person;
    // Bytes that do not start with a photometric record never reach the
    // retexturer.
    if (!person.inq_photometric_parameters()->read_from_stream(in))
        return;
    ImageRetexturer* r = reused_retexturer(deep, 0);
    r->read_from_stream(in);

    const ZGeneralPixelMap* brushed = r->inq_p_brushed_image();
    check(brushed != nullptr);
    check(brushed->inq_width() == original->inq_width() && brushed->inq_height() == original->inq_height());
    check(brushed->inq_pixelformat() == original->inq_pixelformat());
    check(r->inq_p_brushed_mipmap() != nullptr && r->inq_p_smoothed_image() != nullptr);
    if (const ZGeneralPixelMap* belly = r->inq_p_blurred_belly())
        check(belly->inq_width() <= original->inq_width() && belly->inq_height() <= original->inq_height());
    // What was taken writes and reads back alike.
    ZData again;
    {
        ZWMemory out(&again);
        r->write_to_stream(out, &person);
    }
    ZRMemory back_in(again);
    ImageRetexturer* back = reused_retexturer(deep, 1);
    check(back->read_from_stream(back_in));
    check(same_bytes(back->inq_p_brushed_image(), brushed));

    // Bytes after the section are a smoothing record: a retexturer of its
    // own, which has no smoothed layer yet, takes the section without
    // smoothing and then the record. Whatever the record, it leaves a
    // smoothed layer of the original's size and format; a record it takes
    // is the one it keeps.
    if (in.inq_known_nbytes_left() > 0) {
        ZRMemory section_in(bytes);
        BodyModel other;
        check(other.inq_photometric_parameters()->read_from_stream(section_in));
        std::unique_ptr<ImageRetexturer> fresh = new_retexturer(deep);
        fresh->read_from_stream(section_in, false);
        check(fresh->inq_p_smoothed_image() == nullptr);
        const bool taken = fresh->read_smoothed_from_stream(in);
        const ZGeneralPixelMap* smoothed = fresh->inq_p_smoothed_image();
        check(smoothed != nullptr && smoothed->inq_width() == original->inq_width() &&
              smoothed->inq_height() == original->inq_height());
        check(smoothed->inq_pixelformat() == original->inq_pixelformat());
        if (taken) {
            const auto record = fresh->inq_smoothing_record();
            check(record != nullptr && record->blurred != nullptr);
            check(record->width == original->inq_width() && record->height == original->inq_height());
        }
    }
}

// The writers' bytes: kind 0 an unedited layer, 1 an edited one, 2 an edited
// one with a 5 x 4 blurred belly, 3 an edited one smoothed after the edit
// and followed by its smoothing record; odd depth bits give the 16-bit
// original.
inline ZData fuzz_retexturer_section_seed(int kind, bool deep)
{
    using namespace fuzz_retexturer_section_detail;
    std::unique_ptr<ImageRetexturer> r = new_retexturer(deep);
    if (kind == 3)
        r->initialise_brushed_image();
    else
        r->init(false);
    BodyModel person;
    if (kind >= 1) {
        const ZGeneralPixelMap* o = r->inq_p_brushed_image();
        ZGeneralPixelMap patch(4, 3, o->inq_pixelformat());
        for (int y = 0; y < 3; ++y)
            for (int k = 0; k < patch.inq_row_bytes(); ++k)
                patch.inq_row(y)[k] = static_cast<unsigned char>(y * 50 + k * 7);
        r->set_brushed_rect(&patch, ZIntRect(ZIntVector2(3, 2), 4, 3));
    }
    if (kind == 3)
        r->initialise_smoothed_image(false);
    ZData out;
    {
        ZWMemory w(&out);
        w.put(static_cast<unsigned char>(deep ? 1 : 0));
        person.inq_photometric_parameters()->write_to_stream(w);
        r->write_to_stream(w, &person);
        if (kind == 3) {
            const auto record = r->inq_smoothing_record();
            check(record != nullptr);
            ImageRetexturer::write_smoothing_record(w, *record);
        }
    }
    if (kind == 2) {
        // The flag byte 0 becomes 1 and the belly plane follows.
        ZData tail;
        {
            ZWMemory w(&tail);
            w.put(static_cast<unsigned char>(1));
            ZGeneralPixelMap belly(5, 4, r->inq_p_brushed_image()->inq_pixelformat());
            // A level fill writes grey maps only: the colour fill sets every byte.
            belly.fill(ZRGBColour(77.0 / 255.0));
            w.put(5);
            w.put(4);
            ImageRetexturer::compress_and_write_to_stream(w, &belly);
        }
        ZData joined(out.inq_nbytes() - 1 + tail.inq_nbytes());
        std::memcpy(joined.inq_data(), out.inq_data(), static_cast<size_t>(out.inq_nbytes() - 1));
        std::memcpy(joined.inq_data() + out.inq_nbytes() - 1, tail.inq_data(), static_cast<size_t>(tail.inq_nbytes()));
        return joined;
    }
    return out;
}
