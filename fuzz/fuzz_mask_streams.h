// Feeds arbitrary bytes to the mask's core-stream record and to run-length
// data stored as the session packet stores it (a big-endian width and
// height, then the image record of the runs). Shared by the libFuzzer
// harness and the regression test over its corpus. Any inconsistency
// aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImageRunLengthCompressor.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz_mask_streams_detail {

// Aborts, naming the line of the check that failed.
using fuzz_support::check;

}  // namespace fuzz_mask_streams_detail

inline void fuzz_mask_streams_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_mask_streams_one(const uint8_t* bytes, size_t size)
{
    using fuzz_mask_streams_detail::check;
    using HLXVisionLib::VCharCompressedArray;
    using HLXVisionLib::VImage;
    using HLXVisionLib::VImageRunLengthCompressor;
    using HLXVisionLib::VPoint2D;
    if (size > (1u << 20))
        return;
    const ZData data(bytes, static_cast<int>(size));
    // The mask record: a read keeps no more pixels than the bytes held,
    // every position of its ROI reads inside the crop, and it writes back
    // to the bytes it came from.
    {
        ZRMemory stream(data);
        VCharCompressedArray mask;
        if (mask.read_from_stream(stream)) {
            const VImage& crop = mask.inq_image_roi();
            check(crop.inq_no_elements() + 58 <= size);
            const VPoint2D o = mask.inq_offset();
            if (crop.inq_no_elements() > 0 && o.x >= 0 && o.y >= 0 && o.x < 1e6 && o.y < 1e6) {
                const unsigned int r = static_cast<unsigned int>(o.y) + crop.inq_no_rows() - 1;
                const unsigned int c = static_cast<unsigned int>(o.x) + crop.inq_no_cols() - 1;
                volatile unsigned char v = mask.inq(r, c, crop.inq_no_layers() - 1);
                (void)v;
            }
            ZData out;
            {
                ZWMemory w(&out);
                mask.write_to_stream(w);
            }
            // Flags stored as other bytes than 0 and 1 come back as 1: the
            // record written reads back to the same mask and bytes.
            check(static_cast<size_t>(out.inq_nbytes()) <= size);
            ZRMemory again(out);
            VCharCompressedArray reread;
            check(reread.read_from_stream(again) && reread == mask);
            ZData out2;
            {
                ZWMemory w(&out2);
                reread.write_to_stream(w);
            }
            check(out2.inq_nbytes() == out.inq_nbytes() &&
                  std::memcmp(out2.inq_data(), out.inq_data(), out.inq_nbytes()) == 0);
            // Operations over what was read stay inside the crops.
            VCharCompressedArray other = mask;
            other.compress();
            mask -= other;
            other.add(mask, false);
            // The full map is as large as the stored box says, in every layer
            // of the crop: only small ones. Every position of it reads what
            // the mask reads there.
            const unsigned long long layers = std::max(1u, mask.inq_no_layers());
            const unsigned long long elements = static_cast<unsigned long long>(mask.inq_size()) * layers;
            if (elements <= (1u << 22)) {
                // Without a positive original width both maps are empty.
                const HLXVisionLib::VArray full = mask.reconstruct_array();
                const VImage map = mask.reconstruct_image();
                check(full.inq_no_elements() == 0 || full.inq_no_layers() == layers);
                // A map of no columns has no position to compare, however
                // many rows a width under one pixel and a great height give.
                if (elements <= (1u << 16) && full.inq_no_cols() > 0)
                    for (unsigned int l = 0; l < mask.inq_no_layers(); ++l)
                        for (unsigned int r = 0; r < full.inq_no_rows(); ++r)
                            for (unsigned int c = 0; c < full.inq_no_cols(); ++c) {
                                const unsigned char v = mask.inq(r, c, l);
                                check(*full.inq_data_ptr(r, c, l) == v);
                                if (r < map.inq_no_rows() && c < map.inq_no_cols() && l < map.inq_no_layers())
                                    check(map.inq(r, c, l) == v);
                            }
            }
        } else {
            check(mask == VCharCompressedArray());
        }
    }
    // Run-length data after a width and height.
    {
        ZRMemory stream(data);
        int w = 0, h = 0;
        VImage runs;
        if (stream.get(&w) && stream.get(&h) && runs.read_from_stream(stream)) {
            // At most what the packet's own bytes can describe is decoded.
            if (w > 0 && h > 0 && static_cast<long long>(w) * h <= (1LL << 22)) {
                const VImage map = VImageRunLengthCompressor::decompress(runs, w, h);
                check(map.inq_no_rows() == static_cast<unsigned int>(h) &&
                      map.inq_no_cols() == static_cast<unsigned int>(w) && map.inq_no_layers() == 1);
                const VImage again = VImageRunLengthCompressor::compress(map);
                check(VImageRunLengthCompressor::decompress(again, w, h) == map);
            } else if (w <= 0 || h <= 0) {
                check(VImageRunLengthCompressor::decompress(runs, w, h).inq_is_empty());
            }
        }
    }
}
