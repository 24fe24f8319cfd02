// zsd_pack: packs a frozen graph (".pb") into a scrambled model file
// (".zsd"): the magic "!#ZSD \n\0", then for each block of the input its
// stored size and raw size (big-endian 32-bit) and its bytes compressed by
// zlib at level 9 and scrambled with a fresh scrambler.
//
//   zsd_pack [--block-size N] INPUT.pb OUTPUT.zsd
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZScramble3.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const int kDefaultBlockSize = 1 << 20;
const int kMaxBlockSize = 1 << 28;

void put_be32(std::ofstream& out, int v)
{
    const unsigned u = static_cast<unsigned>(v);
    const char b[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
    out.write(b, 4);
}

int usage()
{
    std::fprintf(stderr, "usage: zsd_pack [--block-size N] INPUT.pb OUTPUT.zsd\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int block_size = kDefaultBlockSize;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--block-size") == 0) {
        char* end = nullptr;
        const long n = std::strtol(argv[arg + 1], &end, 10);
        if (!end || *end != 0 || n < 1 || n > kMaxBlockSize) {
            std::fprintf(stderr, "zsd_pack: block size must be 1 to %d bytes\n", kMaxBlockSize);
            return 2;
        }
        block_size = int(n);
        arg += 2;
    }
    if (argc - arg != 2)
        return usage();
    const std::string input = argv[arg], output = argv[arg + 1];

    ZData graph;
    try {
        if (!ZRFile::read_file(ZFileLocation(input.c_str(), false), &graph)) {
            std::fprintf(stderr, "zsd_pack: cannot read %s\n", input.c_str());
            return 1;
        }
    } catch (const ZException&) {
        std::fprintf(stderr, "zsd_pack: cannot read %s\n", input.c_str());
        return 1;
    }

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "zsd_pack: cannot write %s\n", output.c_str());
        return 1;
    }
    out.write("!#ZSD \n", 8);  // seven characters and the terminating zero
    for (int at = 0; at < graph.inq_nbytes(); at += block_size) {
        const int raw = std::min(block_size, graph.inq_nbytes() - at);
        const ZData slice(graph.inq_data() + at, raw);
        ZData stored(ZLibCompress::inq_safe_compressed_buffer_size(raw));
        if (!ZLibCompress::compress(slice, &stored, ZLibCompress::zlc_best)) {
            std::fprintf(stderr, "zsd_pack: compression failed\n");
            return 1;
        }
        ZScramble3 scrambler;
        scrambler.scramble(&stored);
        put_be32(out, stored.inq_nbytes());
        put_be32(out, raw);
        out.write(reinterpret_cast<const char*>(stored.inq_data()), stored.inq_nbytes());
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "zsd_pack: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
