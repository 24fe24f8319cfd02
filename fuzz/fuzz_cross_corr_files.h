// Feeds arbitrary bytes to the cross-correlation descriptors' side-file
// readers: the first byte picks the double kind's load, the byte kind's
// load or the byte kind's load_from_cross_corr, the rest is the file. A
// refused file must leave the trained descriptor as it was; an accepted one
// must describe a region of its size with one finite value in [-1, 1] per
// rectangle. Shared by the libFuzzer harness and the regression test over
// its corpus. Any inconsistency aborts.
#pragma once

#include "fuzz/fuzz_support.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorr.h"
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorrUChar.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_cross_corr_detail {

using namespace HLXVisionLib;

using fuzz_support::check;
using fuzz_support::quiet_messages;
using fuzz_support::write_file;

inline VArray sample_region(unsigned int w, unsigned int h)
{
    VArray a(h, w);
    for (unsigned int i = 0; i < w * h; ++i)
        a.inq_data_ptr()[i] = static_cast<double>((i * 37u) % 251u);
    return a;
}

inline void check_values(const VRegionDescriptorCrossCorrBase& d)
{
    const int w = d.inq_region_width(), h = d.inq_region_height();
    if (w <= 0 || h <= 0 || w > 512 || h > 512)
        return;
    const VArray v = d.compute(sample_region(static_cast<unsigned int>(w), static_cast<unsigned int>(h)));
    check(v.inq_no_rows() == d.inq_rects().size());
    for (unsigned int k = 0; k < v.inq_no_rows(); ++k) {
        const double x = v.inq_data_ptr()[k];
        check(std::isfinite(x) && x >= -1.0 && x <= 1.0);
    }
}

template <typename Kind, typename Load>
void one_kind(const std::string& path, Load load)
{
    Kind d;
    d.set_no_features(5);
    d.set_maximise_radius(1);
    const VArray region = sample_region(12, 10);
    check(d.train({region}));
    const VArray before = d.compute(region);
    if (!load(d, VString(path.c_str()))) {
        check(d.compute(region) == before);
        check(d.inq_region_width() == 12 && d.inq_region_height() == 10);
        return;
    }
    check(static_cast<size_t>(d.inq_no_features()) == d.inq_rects().size());
    check_values(d);
}

}  // namespace fuzz_cross_corr_detail

inline QtMessageHandler fuzz_cross_corr_silence()
{
    return qInstallMessageHandler(fuzz_cross_corr_detail::quiet_messages);
}

inline void fuzz_cross_corr_files_one(const uint8_t* data, size_t size, const std::string& path)
{
    using namespace fuzz_cross_corr_detail;
    if (size == 0)
        return;
    write_file(path, data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        one_kind<VRegionDescriptorCrossCorr>(path, [](VRegionDescriptorCrossCorr& d, const VString& p) { return d.load(p); });
        break;
    case 1:
        one_kind<VRegionDescriptorCrossCorrUChar>(path,
                                                  [](VRegionDescriptorCrossCorrUChar& d, const VString& p) { return d.load(p); });
        break;
    default:
        one_kind<VRegionDescriptorCrossCorrUChar>(
            path, [](VRegionDescriptorCrossCorrUChar& d, const VString& p) { return d.load_from_cross_corr(p); });
        break;
    }
}
