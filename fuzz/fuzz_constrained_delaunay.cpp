// libFuzzer harness of the constrained Delaunay triangulation; see
// fuzz_constrained_delaunay.h.
#include "fuzz/fuzz_constrained_delaunay.h"

#include <QtGlobal>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(quiet), true);
    (void)silenced;
    fuzz_constrained_delaunay_one(data, size);
    return 0;
}
