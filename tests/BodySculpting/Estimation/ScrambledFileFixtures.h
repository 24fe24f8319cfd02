// Scrambled model files for the network-runtime tests: hand-made block
// records, and files made by the zsd_pack program of tools/.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZScramble3.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zsdtest {

const char kMagic[8] = {'!', '#', 'Z', 'S', 'D', ' ', '\n', 0};

inline std::string be32(int v)
{
    const unsigned u = unsigned(v);
    return std::string{char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string random_bytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(size_t(n), '\0');
    // Bytes of a small alphabet, so that zlib has something to compress.
    for (char& c : s)
        c = char('a' + gen() % 7);
    return s;
}

// One block record: sizes and the compressed, scrambled bytes.
inline std::string block_record(const std::string& raw)
{
    const ZData in(reinterpret_cast<const unsigned char*>(raw.data()), int(raw.size()));
    ZData stored(ZLibCompress::inq_safe_compressed_buffer_size(int(raw.size())));
    ZLibCompress::compress(in, &stored, ZLibCompress::zlc_best);
    ZScramble3().scramble(&stored);
    return be32(stored.inq_nbytes()) + be32(int(raw.size())) +
           std::string(reinterpret_cast<const char*>(stored.inq_data()), size_t(stored.inq_nbytes()));
}

// One block of a scrambled file, its stored bytes descrambled (the zlib
// stream) with the raw size it inflates to.
struct DescrambledBlock
{
    ZData zlib;
    int raw_size = 0;
};

// The blocks of a scrambled file's bytes, after the magic, as the packer
// wrote them (the file is trusted: a test or benchmark made it).
inline std::vector<DescrambledBlock> descrambled_blocks(const ZData& file)
{
    std::vector<DescrambledBlock> blocks;
    auto be32 = [](const unsigned char* p) {
        return int(unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8 | p[3]);
    };
    for (int at = 8; at + 8 <= file.inq_nbytes();) {
        const unsigned char* p = file.inq_data() + at;
        const int stored = be32(p);
        DescrambledBlock b;
        b.zlib = ZData(p + 8, stored);
        b.raw_size = be32(p + 4);
        ZScramble3().descramble(&b.zlib);
        blocks.push_back(std::move(b));
        at += 8 + stored;
    }
    return blocks;
}

// The packer beside the test programs (build/tools/zsd_pack).
inline QString packer_path()
{
    return QFileInfo(QCoreApplication::applicationDirPath() + "/../tools/zsd_pack").absoluteFilePath();
}

// Packs `pb` into `zsd`; "" on success, else what went wrong.
inline std::string run_packer(const std::string& pb, const std::string& zsd, int block)
{
    const QString packer = packer_path();
    if (!QFileInfo(packer).isExecutable())
        return "zsd_pack not found at " + packer.toStdString();
    const visiontest::ProcessResult r = visiontest::run_process(
        packer, {"--block-size", QString::number(block), QString::fromStdString(pb), QString::fromStdString(zsd)});
    if (r.code != 0)
        return "zsd_pack failed: " + r.err;
    return "";
}

}  // namespace zsdtest
