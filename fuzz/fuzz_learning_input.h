// The input layout of the regressor and classifier model harnesses: a
// 16-bit little-endian length n, n bytes of an XML document, and the rest
// the bytes of a side file. Every "SIDE" in the document names the side
// file, written beside the document in the given folder.
#pragma once

#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_learning {

struct Files {
    std::string xml;
    std::string side;
};

inline Files split_input(const uint8_t* data, size_t size, const std::string& folder)
{
    Files f{folder + "/model.xml", folder + "/model_side.bin"};
    size_t n = size >= 2 ? static_cast<size_t>(data[0] | (data[1] << 8)) : 0;
    const size_t head = size >= 2 ? 2 : size;
    if (n > size - head)
        n = size - head;
    std::string xml(reinterpret_cast<const char*>(data + head), n);
    for (size_t p = xml.find("SIDE"); p != std::string::npos; p = xml.find("SIDE", p + f.side.size()))
        xml.replace(p, 4, f.side);
    fuzz_support::write_file(f.xml, reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
    fuzz_support::write_file(f.side, data + head + n, size - head - n);
    return f;
}

}  // namespace fuzz_learning
