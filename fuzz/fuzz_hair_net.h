// Feeds arbitrary bytes to the hair network's reader as the model file
// (HairNetInstance). A refused file gives a VException naming the path and
// nothing else; an accepted one runs a 16 x 16 colour picture to a 2 x 2
// one-layer map. Shared by the libFuzzer harness and the regression test
// over its corpus; any inconsistency aborts.
#pragma once

#include "HLXFaceLib/Hair/HairNetInstance.h"
#include "HLXVisionLib/Base/VException.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline void fuzz_hair_net_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_hair_net_one(const uint8_t* data, size_t size, const std::string& path)
{
    using fuzz_support::check;
    fuzz_support::write_file(path, data, size);
    std::unique_ptr<HLXFaceLib::HairNetInstance> net;
    try {
        net.reset(new HLXFaceLib::HairNetInstance(HLXVisionLib::VString(path)));
    } catch (const HLXVisionLib::VException& e) {
        check(std::string(e.what()).find(path) != std::string::npos);
        return;
    }
    HLXVisionLib::VImage picture(16, 16, 3);
    for (unsigned int i = 0; i < picture.inq_no_elements(); ++i)
        picture.set(i, static_cast<unsigned char>((i * 7) & 255));
    const HLXVisionLib::VImage& map = net->run(picture, HLXVisionLib::VRect(16, 16));
    check(map.inq_no_rows() == 2 && map.inq_no_cols() == 2 && map.inq_no_layers() == 1);
}
