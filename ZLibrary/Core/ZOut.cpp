#include "ZLibrary/Core/ZOut.h"

#include <QMessageLogger>

#include <cstdlib>

ZOut zout;

namespace {

// The back end is made on first use, so output from static initialisers of
// other files works whatever the order; after exit it is gone for good.
ZOutOutputBase* s_backend = nullptr;
bool s_backend_gone = false;

void delete_backend()
{
    ZOutOutputBase* b = s_backend;
    s_backend = nullptr;
    s_backend_gone = true;
    delete b;
}

ZOutOutputBase* backend()
{
    if (!s_backend && !s_backend_gone) {
        s_backend = new ZOutQDebugOutput;
        std::atexit(delete_backend);
    }
    return s_backend;
}

// Made at start-up, as the debug stream should be ready before main.
struct BackendStarter
{
    BackendStarter() { backend(); }
} s_starter;

}  // namespace

void ZOutOutputBase::write_data(const unsigned char* data, int len)
{
    if (len <= 0 || !data)
        return;
    int cut = 0;
    for (int i = 0; i < len; ++i) {
        if (data[i] == 10) {
            pending.write_data(data + cut, i - cut);
            print_line(pending);
            pending.set_null();
            cut = i + 1;
        }
    }
    if (cut < len)
        pending.write_data(data + cut, len - cut);
}

void ZOutQDebugOutput::print_line(const ZString& line)
{
    const char* s = line;
    QMessageLogger(nullptr, 0, nullptr, "default").debug("%s", s ? s : "");
}

bool ZOut::write_data(const unsigned char* data, int len)
{
    if (ZOutOutputBase* b = backend())
        b->write_data(data, len);
    return true;
}

ZOutOutputBase* ZOut::inq_backend()
{
    return backend();
}

ZOutOutputBase* ZOut::swap_backend(ZOutOutputBase* b)
{
    ZOutOutputBase* old = backend();
    s_backend = b;
    return old;
}
