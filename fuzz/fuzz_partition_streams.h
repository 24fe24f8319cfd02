// Feeds arbitrary bytes to the readers of the interval partition and the
// priority order: as a memory stream, as a vision file and as an XML
// document, then puts each value read through one query. A partition
// accepted by a reader is well formed (an even number of finite, strictly
// ascending change points); a refused one is left as it was; nothing holds
// more than the bytes could carry. Shared by the libFuzzer harness and the
// regression test over its corpus; any inconsistency aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "HLXVisionLib/Graphs/VPriority.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

namespace fuzz_partition_streams_detail {

using namespace HLXVisionLib;

using fuzz_support::check;

inline VPartition seed_partition()
{
    VPartition p(true);
    p.set_negative_region(-2.0, 3.5);
    return p;
}

inline bool same(const VPartition& a, const VPartition& b)
{
    return a.inq_start_state() == b.inq_start_state() && a.inq_change_points() == b.inq_change_points();
}

inline void well_formed(const VPartition& p)
{
    const std::list<double>& c = p.inq_change_points();
    check(c.size() % 2 == 0);
    double previous = -HUGE_VAL;
    for (double x : c) {
        check(std::isfinite(x));
        check(previous < x);
        previous = x;
    }
}

// One query of each kind on a partition that a reader accepted.
inline void query(const VPartition& p)
{
    well_formed(p);
    const double total = p.inq_total_positive(-1e6, 1e6);
    check(total >= 0.0 && total <= 2e6);
    well_formed(p.inq_or(seed_partition()));
    well_formed(p.inq_and(p.inq_not()));
    well_formed(p.inq_remove_positive_segments_smaller_than(0.5));
    for (const VPartitionSegment& s : p.inq_positive_segments(-1e6, 1e6))
        check(s.inq_start() < s.inq_end());
}

// The order is what a reader accepted (then no more items than the input
// has bytes) or the start order of three items.
inline void query(VPriority p, size_t size)
{
    check(static_cast<size_t>(p.inq_no_items()) <= std::max<size_t>(size, 3));
    if (p.inq_no_items() == 0)
        return;
    const int front = p.inq_item(p.inq_no_items() - 1);
    p.send_to_back(front);
    check(p.inq_item(0) == front);
    p.send_forward(front, {front, p.inq_item(p.inq_no_items() - 1)});
    p.set(front, 2);
    p.permute(VArrayInt(std::vector<int>{1, 0}));
    p.inq_subset(0, p.inq_no_items() - 1);
}

inline void streams(const uint8_t* data, size_t size)
{
    const ZData bytes(data, static_cast<int>(size));
    {
        ZRMemory stream(bytes);
        VPartition p = seed_partition();
        p.read_from_stream(stream);
        if (stream.is_good()) {
            check(p.inq_change_points().size() * 4 <= size);
            query(p);
        } else {
            check(same(p, seed_partition()));
        }
    }
    {
        ZRMemory stream(bytes);
        VPriority p(3);
        p.read_from_stream(stream);
        if (stream.is_good())
            check(static_cast<size_t>(p.inq_no_items()) * 4 <= size);
        else
            check(p.inq_order() == VPriority(3).inq_order());
        query(p, size);
    }
}

inline void files(const uint8_t* data, size_t size, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    const bool written = std::fwrite(data, 1, size, out) == size;
    std::fclose(out);
    if (!written)
        return;
    {
        VFile f(VString(path.c_str()), VFile::READ);
        VPartition p = seed_partition();
        if (f.read(&p)) {
            check(p.inq_change_points().size() * 8 <= size);
            query(p);
        } else {
            check(same(p, seed_partition()));
        }
    }
    {
        VFile f(VString(path.c_str()), VFile::READ);
        VPriority p(3);
        if (!f.read(&p))
            check(p.inq_order() == VPriority(3).inq_order());
        query(p, size);
    }
    {
        VFile f(VString(path.c_str()), VFile::READ);
        std::vector<VPriority> list;
        f.read(&list);
        check(list.size() <= size);
        for (const VPriority& p : list)
            query(p, size);
    }
}

inline void xml(const uint8_t* data, size_t size)
{
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    const VXmlNode root = doc.inq_root();
    if (root.is_empty())
        return;
    VPriority p(3);
    if (!p.read_from_xml(root))
        check(p.inq_order() == VPriority(3).inq_order());
    query(p, size);
}

}  // namespace fuzz_partition_streams_detail

inline void fuzz_partition_streams_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_partition_streams_one(const uint8_t* data, size_t size, const std::string& path)
{
    if (size > (1u << 20))
        return;
    fuzz_partition_streams_detail::streams(data, size);
    fuzz_partition_streams_detail::files(data, size, path);
    fuzz_partition_streams_detail::xml(data, size);
}
