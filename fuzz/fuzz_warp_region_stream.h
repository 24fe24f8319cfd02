// Feeds arbitrary bytes to the warp-constraint region readers: the project
// stream record at each of its three versions (the first byte's low bits choose
// 0x2101, 0x2102 or 0x2103, its bit 4 whether a small mesh bounds the image) and
// the legacy file record through a scratch file. A region that reads must
// write a record that reads back to the same bytes and keep its image
// within the bounds. The bytes after the record then edit its line patches
// with doubles no float holds (gaps added at either side, ends moved by
// less than a pixel and never lengthening a patch beyond what was read),
// and the edited region's record must read back to its own bytes too. Any
// inconsistency aborts. Shared by the libFuzzer harness and the regression
// test over its corpus.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_warp_region_stream_detail {

using fuzz_support::check;

inline std::string written(const HLXVisionLib::VConstrainedWarpRegionBase& region)
{
    ZData data;
    {
        ZWMemory sink(&data);
        region.write_to_stream(sink);
    }
    return std::string(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
}

// The record reads back to a region that writes the same bytes.
inline void check_round_trip(const HLXVisionLib::VConstrainedWarpRegionBase& region, const HLXVisionLib::VPoint2DVec& mesh)
{
    const std::string once = written(region);
    ZData again_bytes(reinterpret_cast<const unsigned char*>(once.data()), static_cast<int>(once.size()));
    ZRMemory again(again_bytes);
    std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase> back =
        HLXVisionLib::VConstrainedWarpRegionBase::create_constraint_from_stream(again, mesh, 0x2103);
    check(back != nullptr);
    check(written(*back) == once);
}

// Edits the region's line patches by the bytes given, 17 for each edit: a
// choice byte (low two bits: gap at the end, gap at the front, move the end,
// move the start; bit 2 keep_anchored; the rest the patch) and two doubles.
inline void edit_line_patches(HLXVisionLib::VConstrainedWarpRegionBase* region, const uint8_t* data, size_t size)
{
    using namespace HLXVisionLib;
    ConstraintCompositePatch* composite = region->inq_composite_patch();
    if (!composite || composite->inq_line_patch_count() == 0)
        return;
    const int count = composite->inq_line_patch_count();
    std::vector<double> longest;
    for (int i = 0; i < count; ++i)
        longest.push_back(composite->inq_line_patch(i)->inq_length());
    for (size_t at = 0, edits = 0; at + 17 <= size && edits < 64; at += 17, ++edits) {
        const uint8_t choice = data[at];
        double a = 0.0, b = 0.0;
        std::memcpy(&a, data + at + 1, sizeof a);
        std::memcpy(&b, data + at + 9, sizeof b);
        const int i = (choice >> 3) % count;
        ConstraintLinePatch* line = composite->inq_line_patch(i);
        const bool keep = (choice & 4) != 0;
        switch (choice & 3) {
        case 0:
            line->add_gap(a, b, true);
            break;
        case 1:
            line->add_gap(a, b, false);
            break;
        default: {
            if (!(std::fabs(a) < 1.0) || !(std::fabs(b) < 1.0))
                break;
            const bool end = (choice & 3) == 2;
            const VPoint2D p = end ? line->inq_end() : line->inq_start();
            const VPoint2D q(p.x + a, p.y + b);
            const VPoint2D other = end ? line->inq_start() : line->inq_end();
            if (std::hypot(q.x - other.x, q.y - other.y) > longest[static_cast<size_t>(i)])
                break;
            if (end)
                line->set_end(q, keep);
            else
                line->set_start(q, keep);
            break;
        }
        }
    }
}

}  // namespace fuzz_warp_region_stream_detail

inline void fuzz_warp_region_stream_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// scratch_path: a file the legacy reader may use.
inline void fuzz_warp_region_stream_one(const uint8_t* data, size_t size, const std::string& scratch_path)
{
    using namespace HLXVisionLib;
    using fuzz_warp_region_stream_detail::check;
    if (size == 0 || size > (1u << 20))
        return;
    const uint8_t selector = data[0];
    const unsigned short versions[3] = {0x2101, 0x2102, 0x2103};
    const unsigned short version = versions[(selector & 0x0f) % 3];
    VPoint2DVec mesh;
    if (selector & 0x10) {
        mesh.push_back(VPoint2D(0, 0));
        mesh.push_back(VPoint2D(200, 150));
    }
    const int max_side = (selector & 0x10) ? 201 : VConstrainedWarpRegionBase::MAX_STREAM_IMAGE_SIDE;
    {
        ZData bytes(data + 1, static_cast<int>(size - 1));
        ZRMemory stream(bytes);
        std::shared_ptr<VConstrainedWarpRegionBase> region =
            VConstrainedWarpRegionBase::create_constraint_from_stream(stream, mesh, version);
        if (region) {
            check(region->inq_width() >= 0 && region->inq_width() <= max_side);
            check(region->inq_height() >= 0 && region->inq_height() <= max_side);
            fuzz_warp_region_stream_detail::check_round_trip(*region, mesh);
            const int left = stream.inq_nbytes_left();
            if (left > 0) {
                fuzz_warp_region_stream_detail::edit_line_patches(region.get(), data + size - left,
                                                                  static_cast<size_t>(left));
                fuzz_warp_region_stream_detail::check_round_trip(*region, mesh);
            }
        }
    }
    {
        FILE* f = std::fopen(scratch_path.c_str(), "wb");
        if (!f)
            return;
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
        VFile file(VString(scratch_path.c_str()), VFile::READ);
        const long start = file.inq_pos();
        std::shared_ptr<VConstrainedWarpRegionBase> region = VConstrainedWarpRegionBase::read_constraint(&file);
        if (region) {
            check(region->inq_width() >= 0 && region->inq_width() <= VConstrainedWarpRegionBase::MAX_STREAM_IMAGE_SIDE);
            check(file.inq_pos() > start);
        }
    }
}
