// Feeds arbitrary bytes to the readers of the skin-texture data: the first
// byte picks the reader, the rest is the input.
//   even  a target-maker file (part, count, exemplar records), read through
//         a temporary vision file
//   odd   the 27-byte photometric record of a person, from a memory stream
// A refused maker file throws the vision file's exception and leaves the
// maker as it was; an accepted one holds no more exemplars than the bytes
// could carry, no image larger than its compressed bytes can inflate to,
// reads back from its own writing, which then writes the same bytes, and
// answers a target request. A record
// read in full holds finite values in range and reads back from its own
// writing. Shared by the libFuzzer harness and the regression test over its
// corpus; any inconsistency aborts.
#pragma once

#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Estimation/PhotometricTargetMakerPart.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzz_photometric_exemplars_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;

using fuzz_support::check;

inline std::vector<unsigned char> read_all(const std::string& path)
{
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    unsigned char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

inline void maker_file(const uint8_t* data, size_t size, const std::string& path)
{
    fuzz_support::write_file(path, data, size);
    PhotometricTargetMakerPart maker(7);
    maker.add_exemplar(std::make_unique<PhotometricExemplarPart>());
    try {
        VFile f(VString(path.c_str()), VFile::READ);
        maker.read_from_file(&f);
    } catch (const VException&) {
        check(maker.inq_part() == 7 && maker.inq_no_exemplars() == 1);
        return;
    }
    check(8 + maker.inq_no_exemplars() * static_cast<size_t>(PhotometricTargetMakerPart::s_min_record_bytes) <= size);
    for (unsigned int i = 0; i < maker.inq_no_exemplars(); ++i) {
        const PhotometricExemplarPart* e = maker.inq_exemplar(i);
        const VImage& t = e->inq_texture();
        const VImage& m = e->inq_mask();
        check(static_cast<double>(t.inq_no_rows()) * t.inq_no_cols() * t.inq_no_layers() <= 1032.0 * size + 64.0);
        check(m.inq_no_rows() == t.inq_no_rows() && m.inq_no_cols() == t.inq_no_cols());
        check(std::isfinite(e->inq_angle()));
    }
    // The zlib blocks of the input may come from another compressor, so
    // the maker's own writing is the form that must read back unchanged.
    const std::string again = path + ".again", third = path + ".third";
    {
        VFile out(VString(again.c_str()), VFile::WRITE);
        check(maker.write_to_file(&out));
    }
    PhotometricTargetMakerPart back(VString(again.c_str()));
    check(back.inq_part() == maker.inq_part() && back.inq_no_exemplars() == maker.inq_no_exemplars());
    {
        VFile out(VString(third.c_str()), VFile::WRITE);
        check(back.write_to_file(&out));
    }
    check(read_all(again) == read_all(third));
    std::remove(again.c_str());
    std::remove(third.c_str());
    VArray weights;
    const VImage target = maker.inq_warped_target(nullptr, VRect(VPoint2D(0, 0), VPoint2D(6, 5)), &weights, 12.5);
    check(target.inq_no_rows() == 5 && target.inq_no_cols() == 6);
    check(weights.inq_no_rows() == 5 && weights.inq_no_cols() == 6);
}

inline void record(const uint8_t* data, size_t size)
{
    const ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    PhotometricParameters p;
    const bool ok = p.read_from_stream(in);
    check(ok == (size >= static_cast<size_t>(PhotometricParameters::s_record_bytes)));
    if (!ok)
        return;
    check(in.inq_offset() == PhotometricParameters::s_record_bytes);
    check(std::isfinite(p.left_leg_angle) && std::isfinite(p.right_leg_angle));
    check(p.replace_belly_opacity >= 0.0 && p.replace_belly_opacity <= 1.0);
    check(p.skin_smooth_weight >= 0.0 && p.skin_smooth_weight <= 1.0);
    check(p.belly_button_choice >= 0 && p.belly_button_choice <= 5);
    ZData again;
    {
        ZWMemory out(&again);
        p.write_to_stream(out);
    }
    check(again.inq_nbytes() == PhotometricParameters::s_record_bytes);
    ZRMemory back(again);
    PhotometricParameters q;
    check(q.read_from_stream(back));
    check(q.left_leg_angle == p.left_leg_angle && q.right_leg_angle == p.right_leg_angle &&
          q.replace_belly_flag == p.replace_belly_flag && q.replace_left_leg_flag == p.replace_left_leg_flag &&
          q.replace_right_leg_flag == p.replace_right_leg_flag &&
          q.replace_belly_opacity == p.replace_belly_opacity && q.skin_smooth_weight == p.skin_smooth_weight &&
          q.spare_flag == p.spare_flag && q.belly_button_choice == p.belly_button_choice);
}

}  // namespace fuzz_photometric_exemplars_detail

inline void fuzz_photometric_exemplars_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_photometric_exemplars_one(const uint8_t* data, size_t size, const std::string& path)
{
    if (size < 1 || size > (1u << 20))
        return;
    if (data[0] % 2 == 0)
        fuzz_photometric_exemplars_detail::maker_file(data + 1, size - 1, path);
    else
        fuzz_photometric_exemplars_detail::record(data + 1, size - 1);
}
