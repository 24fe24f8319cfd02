// Replays a fuzz harness's committed seeds and findings through the tests.
#pragma once

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <string>

namespace visiontest {

// Calls one on every file of fuzz/corpus/NAME and fuzz/findings/NAME;
// returns how many there were.
inline int replay_fuzz_inputs(const char* name, const std::function<void(const QByteArray&)>& one)
{
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + name)) {
            SCOPED_TRACE(path);
            one(file_bytes(path));
            ++files;
        }
    return files;
}

inline const uint8_t* fuzz_bytes(const QByteArray& b)
{
    return reinterpret_cast<const uint8_t*>(b.constData());
}

// The same for a harness that reads through a file: one(data, size, path)
// with a path in a scratch folder, its warnings kept quiet.
inline int replay_fuzz_inputs_through_file(const char* name,
                                           void (*one)(const uint8_t*, size_t, const std::string&))
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("input.bin");
    Messages quiet;
    return replay_fuzz_inputs(name, [&path, one](const QByteArray& bytes) {
        one(fuzz_bytes(bytes), static_cast<size_t>(bytes.size()), path);
    });
}

}  // namespace visiontest
