// The body objects of the project stream over arbitrary bytes (see
// fuzz_body_project_stream.h). The temporary folder is a fresh folder of
// its own, so that the original files the reader makes can be counted.
#include "fuzz/fuzz_body_project_stream.h"

#include <QByteArray>
#include <QDir>

#include <omp.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

QString* made_folder = nullptr;

// The run's folder goes with the process.
void remove_made_folder()
{
    if (made_folder)
        QDir(*made_folder).removeRecursively();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One OpenMP thread: older skin maps are re-estimated by blurs whose
    // loops cover a few hundred rows, where waking and parking a whole team
    // under the fuzzer's instrumentation costs five times the work.
    static const bool silenced = (fuzz_body_project_stream_silence(), omp_set_num_threads(1), true);
    (void)silenced;
    static const QString folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_body_project_stream_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        fuzz_support::check(mkdtemp(buffer.data()) != nullptr);
        const QString made = QString::fromLocal8Bit(buffer.data());
        qputenv("TMPDIR", made.toLocal8Bit());
        made_folder = new QString(made);
        std::atexit(remove_made_folder);
        return made;
    }();
    static const std::string path = folder.toStdString() + "/input.kyw";
    fuzz_body_project_stream_one(data, size, path, folder);
    return 0;
}
