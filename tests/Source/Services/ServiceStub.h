// A loopback web server for the service tests: python3's http.server on
// 127.0.0.1 and a free port, started by the test. Every request it gets is
// one line on its standard output: "POST <path> <body>" or "GET <path>",
// the body's bytes written as Python's "unicode_escape" writes them (line
// breaks as \r \n, other control and non-ASCII bytes as \xNN).
// What it answers is chosen when it starts:
//   "ok"            200, "ok" (posts) or "no updates" (gets)
//   "version:<v>"   200, <v> and a line feed
//   "huge"          200, 100 KiB of digits
//   "malformed"     200, an HTML page
//   "error"         500
#pragma once

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace servicetest {

inline const char* stub_script()
{
    return R"PY(
import sys, http.server
mode = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def answer(self, default):
        if mode == "error":
            body, code = b"failure", 500
        elif mode == "huge":
            body, code = b"9" * (100 * 1024), 200
        elif mode == "malformed":
            body, code = b"<html><body>nothing here</body></html>", 200
        elif mode.startswith("version:"):
            body, code = mode[8:].encode() + b"\n", 200
        else:
            body, code = default, 200
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n).decode("latin-1").encode("unicode_escape").decode("ascii")
        print("POST " + self.path + " " + body, flush=True)
        self.answer(b"ok")
    def do_GET(self):
        print("GET " + self.path, flush=True)
        self.answer(b"no updates")
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";
}

class StubServer
{
public:
    ~StubServer() { stop(); }

    // False when python3 is missing or the server did not come up.
    bool start(const QString& mode)
    {
        const QString python = visiontest::find_tool("python3");
        if (python.isEmpty())
            return false;
        const QString script = QString::fromStdString(dir.file("stub.py"));
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(stub_script());
        f.close();
        process.start(python, {script, mode});
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!process.canReadLine() && timer.elapsed() < 10000)
            process.waitForReadyRead(100);
        if (!process.canReadLine())
            return false;
        port = QString::fromUtf8(process.readLine()).trimmed().toInt();
        return port > 0;
    }
    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    // A recorded body back as bytes (the inverse of the escaping above).
    static QByteArray unescape(const QString& escaped)
    {
        const QByteArray in = escaped.toLatin1();
        QByteArray out;
        for (int i = 0; i < in.size(); ++i) {
            if (in[i] != '\\' || i + 1 >= in.size()) {
                out += in[i];
                continue;
            }
            const char c = in[++i];
            if (c == 'n')
                out += '\n';
            else if (c == 'r')
                out += '\r';
            else if (c == 't')
                out += '\t';
            else if (c == 'x' && i + 2 < in.size()) {
                out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else
                out += c;
        }
        return out;
    }
    // A loopback host nobody listens on (a server started and stopped);
    // empty when no server could start.
    static QString closed_host()
    {
        StubServer server;
        if (!server.start("ok"))
            return QString();
        const QString host = server.host();
        server.stop();
        return host;
    }
    int inq_port() const { return port; }

    // Runs the Qt event loop until n requests were seen or timeout_ms passed;
    // all requests seen so far.
    QStringList wait_for(int n, int timeout_ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeout_ms) {
            collect();
            if (requests.size() >= n)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process.waitForReadyRead(5);
        }
        collect();
        return requests;
    }

private:
    void collect()
    {
        while (process.canReadLine())
            requests << QString::fromUtf8(process.readLine()).trimmed();
    }

    kytest::ScratchDir dir;
    QProcess process;
    int port = 0;
    QStringList requests;
};

// Runs the event loop for a while (for "nothing arrives" checks).
inline void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace servicetest

namespace servicetest {

// Runs the event loop until done() holds or timeout_ms passed; done().
template <class Done>
bool spin_until(Done done, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeout_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace servicetest
