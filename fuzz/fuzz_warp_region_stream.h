// Feeds arbitrary bytes to the warp-constraint region readers: the project
// stream record at each of its three versions (the first byte's low bits choose
// 0x2101, 0x2102 or 0x2103, its bit 4 whether a small mesh bounds the image) and
// the legacy file record through a scratch file. A region that reads must
// write a record that reads back to the same bytes and keep its image
// within the bounds; any inconsistency aborts. Shared by the libFuzzer
// harness and the regression test over its corpus.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
            const std::string once = fuzz_warp_region_stream_detail::written(*region);
            ZData again_bytes(reinterpret_cast<const unsigned char*>(once.data()), static_cast<int>(once.size()));
            ZRMemory again(again_bytes);
            std::shared_ptr<VConstrainedWarpRegionBase> back =
                VConstrainedWarpRegionBase::create_constraint_from_stream(again, mesh, 0x2103);
            check(back != nullptr);
            check(fuzz_warp_region_stream_detail::written(*back) == once);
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
