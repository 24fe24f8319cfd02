// Feeds arbitrary bytes, as a file, to every record and container reader of
// the vision file, to the zlib image block and to the mask's file record.
// Shared by the libFuzzer harness and the regression test over its corpus.
// No reader may hold more than the bytes allow; any inconsistency aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace fuzz_vision_file_records_detail {

// Aborts, naming the line of the check that failed.
using fuzz_support::check;

// Opens the file, reads one T with read, and checks the count of what it
// holds against the file's size.
template <typename T, typename R, typename N>
void read_one(const std::string& path, size_t size, R read, N count)
{
    HLXVisionLib::VFile f(HLXVisionLib::VString(path), HLXVisionLib::VFile::READ);
    T value{};
    read(&f, &value);
    check(count(value) <= size);
}

}  // namespace fuzz_vision_file_records_detail

inline void fuzz_vision_file_records_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_vision_file_records_one(const uint8_t* bytes, size_t size, const std::string& path)
{
    using namespace HLXVisionLib;
    using fuzz_vision_file_records_detail::check;
    using fuzz_vision_file_records_detail::read_one;
    if (size > (1u << 20))
        return;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    const bool written = std::fwrite(bytes, 1, size, out) == size;
    std::fclose(out);
    if (!written)
        return;
    auto n_of = [](const auto& c) { return static_cast<size_t>(c.size()); };
    auto rd = [](VFile* f, auto* v) { return f->read(v); };
    read_one<std::vector<double>>(path, size, rd, n_of);
    read_one<std::list<double>>(path, size, rd, n_of);
    read_one<std::vector<int>>(path, size, rd, n_of);
    read_one<std::vector<unsigned int>>(path, size, rd, n_of);
    read_one<std::vector<VString>>(path, size, rd, n_of);
    read_one<std::vector<VRect>>(path, size, rd, n_of);
    read_one<std::vector<VPoint2D>>(path, size, rd, n_of);
    read_one<std::vector<std::vector<VPoint2D>>>(path, size, rd, n_of);
    read_one<std::vector<VArray>>(path, size, rd, n_of);
    read_one<std::vector<VArrayInt>>(path, size, rd, n_of);
    read_one<std::vector<std::vector<VArray>>>(path, size, rd, n_of);
    read_one<std::vector<VImage>>(path, size, rd, n_of);
    read_one<std::map<VString, VArray>>(path, size, rd, n_of);
    read_one<std::map<VString, double>>(path, size, rd, n_of);
    read_one<std::map<VString, unsigned int>>(path, size, rd, n_of);
    read_one<std::vector<VPoint2DVec>>(path, size, rd, n_of);
    read_one<std::vector<VContourVec>>(path, size, rd, n_of);
    read_one<std::vector<VLineSegment2D>>(path, size, rd, n_of);
    read_one<std::vector<std::vector<VLineSegment2D>>>(path, size, rd, n_of);
    read_one<std::vector<VLineSegment2DVec>>(path, size, rd, n_of);
    read_one<VContourVec>(path, size, rd, [](const VContourVec& v) { return size_t(v.inq_size()); });
    read_one<VContour>(path, size, rd, [](const VContour& c) { return size_t(c.inq_no_points()); });
    read_one<VStringVector>(path, size, rd, [](const VStringVector& v) { return size_t(v.inq_no_strings()); });
    read_one<std::vector<VArray>>(
        path, size, [](VFile* f, std::vector<VArray>* v) { return f->read_as_float(v); }, n_of);
    // The zlib block: nothing larger than the file's bytes can inflate to is
    // allocated, and a block that reads writes and reads back the same.
    {
        VFile f(VString(path), VFile::READ);
        VImage image;
        const bool ok = f.read_compressed(&image);
        check(static_cast<unsigned long long>(image.inq_no_elements()) <= 1032ULL * size);
        if (ok) {
            const std::string again = path + ".z";
            {
                VFile w(VString(again), VFile::WRITE);
                check(w.write_compressed(image));
            }
            VFile r(VString(again), VFile::READ);
            VImage back;
            check(r.read_compressed(&back) && back == image);
            std::remove(again.c_str());
        }
    }
    // The mask's file record: a mask that reads serves every position of its
    // ROI from its crop.
    {
        VFile f(VString(path), VFile::READ);
        VCharCompressedArray mask;
        if (mask.read(&f)) {
            check(mask.inq_image_roi().inq_no_elements() <= size);
            (void)mask.reconstruct_array();
        } else {
            check(mask == VCharCompressedArray());
        }
    }
}
