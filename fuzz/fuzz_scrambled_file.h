// Feeds arbitrary bytes to the scrambled model-file reader: the first byte
// says how many of the following bytes are reader calls (Next, BackUp of
// part of the last run, Skip) and whether the file gets the magic in front;
// the rest is the file. Shared by the libFuzzer harness and the regression
// test over its corpus. A payload position that does not follow the calls
// aborts.
#pragma once

#include "BodySculpting/Estimation/ScrambledFileReader.h"
#include "BodySculpting/Estimation/TFGraphLoader.h"
#include "BodySculpting/Estimation/network_graph.pb.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fuzz_scrambled_file_detail {

inline void check_at(bool ok, int line, size_t op, int64_t before, int64_t after)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_scrambled_file: check at line %d failed on call %zu (position %lld -> %lld)\n",
                     line, op, static_cast<long long>(before), static_cast<long long>(after));
        std::abort();
    }
}
#define ZSD_FUZZ_CHECK(ok) check_at((ok), __LINE__, i, before, r->ByteCount())

inline void drive(BodySculpting::ScrambledFileReader* r, const uint8_t* ops, size_t n)
{
    int last = 0;
    for (size_t i = 0; i < n; ++i) {
        const int64_t before = r->ByteCount();
        const int amount = ops[i] >> 2;
        switch (ops[i] & 3) {
        case 0:
        case 3: {
            const void* data = nullptr;
            int size = -1;
            if (r->Next(&data, &size)) {
                ZSD_FUZZ_CHECK(size >= 0 && (size == 0 || data != nullptr));
                // Touch every byte handed out.
                volatile unsigned sum = 0;
                for (int k = 0; k < size; ++k)
                    sum += static_cast<const unsigned char*>(data)[k];
                ZSD_FUZZ_CHECK(r->ByteCount() == before + size);
                last = size;
            } else {
                last = 0;
            }
            break;
        }
        case 1: {
            const int back = last > 0 ? amount % (last + 1) : 0;
            r->BackUp(back);
            ZSD_FUZZ_CHECK(r->ByteCount() == before - back);
            last -= back;
            break;
        }
        case 2:
            if (r->Skip(amount * 37))
                ZSD_FUZZ_CHECK(r->ByteCount() == before + amount * 37);
            last = 0;
            break;
        }
    }
}

#undef ZSD_FUZZ_CHECK

}  // namespace fuzz_scrambled_file_detail

inline void fuzz_scrambled_file_one(const uint8_t* data, size_t size, const std::string& path)
{
    using namespace fuzz_scrambled_file_detail;
    if (size == 0)
        return;
    const size_t nops = std::min<size_t>(data[0] & 0x3f, size - 1);
    const bool magic = (data[0] & 0x40) == 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (magic)
        std::fwrite("!#ZSD \n", 1, 8, f);
    std::fwrite(data + 1 + nops, 1, size - 1 - nops, f);
    std::fclose(f);
    try {
        ZRFile file{ZFileLocation(path.c_str(), false)};
        BodySculpting::ScrambledFileReader reader(&file);
        drive(&reader, data + 1, nops);
        // Then read on to the end, as a parse would.
        const void* run = nullptr;
        int n = 0;
        for (int k = 0; k < 100000 && reader.Next(&run, &n); ++k) {
        }
    } catch (const ZException&) {
        // A wrong magic, or a file the system refuses: the reader's callers
        // report these.
    }
    // And as the graph loader reads it: parsed into a graph, or refused.
    tensorflow::GraphDef graph;
    try {
        BodySculpting::TFGraphLoader::read_binary_proto(HLXVisionLib::VString(path), &graph);
    } catch (const std::runtime_error&) {
    }
}
