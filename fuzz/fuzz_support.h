// What the fuzz harnesses share: the abort that reports an inconsistency and its line, a
// Qt message handler that keeps the run quiet, and writing the input to the
// scratch file a file reader opens.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

// Reports the harness line whose check failed, then aborts.
inline void check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (!ok) {
        std::fprintf(stderr, "%s:%d: check failed\n", file, line);
        std::abort();
    }
}

inline void quiet_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

inline void write_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    if (size > 0)
        check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
}

}  // namespace fuzz_support
