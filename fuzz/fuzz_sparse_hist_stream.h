// Feeds arbitrary bytes to the sparse colour histogram's 8-bit stream form
// (the colour histogram of the session-data packet). Shared by the libFuzzer
// harness and the regression test over its corpus. Any inconsistency
// aborts.
#pragma once

#include "HLXVisionLib/Features/VColorModelSparseHist.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

inline void fuzz_sparse_hist_stream_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_sparse_hist_stream_one(const uint8_t* bytes, size_t size)
{
    using fuzz_support::check;
    using HLXVisionLib::VColorModelSparseHist;
    if (size > (1u << 20))
        return;
    const ZData data(bytes, static_cast<int>(size));
    ZRMemory stream(data);
    VColorModelSparseHist hist(5);
    if (!hist.read_from_stream_8bit(stream)) {
        // A refused stream leaves nothing behind.
        check(hist.inq_no_bins() == 0 && hist.inq_total() == 0);
        return;
    }
    // A read keeps no more bins than records the bytes held, and counts of
    // one byte each.
    check(hist.inq_bits() >= 1 && hist.inq_bits() <= 8);
    check(static_cast<size_t>(hist.inq_no_bins()) * 5 + 8 <= size);
    long long sum = 0;
    for (const auto& kv : hist.inq_bins()) {
        check(kv.second >= 0 && kv.second <= 255);
        sum += kv.second;
    }
    check(sum <= hist.inq_total());
    // Written again and read back, the histogram writes the same bytes.
    ZData once, twice;
    {
        ZWMemory out(&once);
        check(hist.write_to_stream_8bit(out));
    }
    VColorModelSparseHist again(5);
    ZRMemory back(once);
    check(again.read_from_stream_8bit(back));
    // Bins read with a count of 0 are not written; the others come back.
    std::map<int, int> kept;
    for (const auto& kv : hist.inq_bins())
        if (kv.second > 0)
            kept.insert(kv);
    check(again.inq_bins() == kept);
    {
        ZWMemory out(&twice);
        check(again.write_to_stream_8bit(out));
    }
    check(once.inq_nbytes() == twice.inq_nbytes());
    check(once.inq_nbytes() == 0 || std::memcmp(once.inq_data(), twice.inq_data(), once.inq_nbytes()) == 0);
    // The samplers never walk past the last bin.
    (void)hist.inq_sample();
    check(hist.inq_samples(3).size() == (sum > 0 ? 3u : 0u));
    check(hist.inq_top_representative_indices(2).size() == (hist.inq_no_bins() == 0 ? 2u : 0u));
}
