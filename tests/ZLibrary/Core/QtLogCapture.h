// Test helper: collects Qt log messages while alive.
#pragma once

#include <QtGlobal>
#include <QString>

#include <mutex>
#include <string>
#include <vector>

namespace spinetest {

struct LoggedMessage
{
    QtMsgType type;
    std::string category;
    std::string text;
    bool has_context;  // file, line or function given
};

class QtLogCapture
{
public:
    // Messages arriving between the two statements find no instance yet and are dropped by the
    // handler.
    QtLogCapture() { previous = qInstallMessageHandler(&QtLogCapture::handler); instance() = this; }
    ~QtLogCapture()
    {
        qInstallMessageHandler(previous);
        instance() = nullptr;
    }

    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // logging.
    std::vector<LoggedMessage> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return logged;
    }

private:
    // A Qt message handler is a plain function without a user pointer, so it finds the capture
    // through this single slot. Keep one capture alive at a time.
    static QtLogCapture*& instance()
    {
        static QtLogCapture* p = nullptr;
        return p;
    }

    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        QtLogCapture* self = instance();
        if (!self)
            return;
        std::lock_guard<std::mutex> lock(self->mutex);
        // A null category is stored as empty text, since std::string cannot be built from null.
        self->logged.push_back(LoggedMessage{type, ctx.category ? ctx.category : "",
                                             msg.toStdString(),
                                             ctx.file != nullptr || ctx.line != 0 || ctx.function != nullptr});
    }

    QtMessageHandler previous = nullptr;
    mutable std::mutex mutex;
    std::vector<LoggedMessage> logged;
};

}  // namespace spinetest
