// The body objects of the project stream over arbitrary bytes (see
// fuzz_body_project_stream.h). The temporary folder is a fresh folder of
// its own, so that the original files the reader makes can be counted.
#include "fuzz/fuzz_body_project_stream.h"

#include <QByteArray>

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_body_project_stream_silence(), true);
    (void)silenced;
    static const QString folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_body_project_stream_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        fuzz_support::check(mkdtemp(buffer.data()) != nullptr);
        const QString made = QString::fromLocal8Bit(buffer.data());
        qputenv("TMPDIR", made.toLocal8Bit());
        return made;
    }();
    static const std::string path = folder.toStdString() + "/input.kyw";
    fuzz_body_project_stream_one(data, size, path, folder);
    return 0;
}
