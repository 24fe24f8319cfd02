// ZOut: the library's debug text stream. zout splits its bytes into lines
// and hands each line to the Qt debug log.
#pragma once

#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZWStream.h"

// Receives the bytes of zout and cuts them into lines.
class ZOutOutputBase
{
public:
    ZOutOutputBase() = default;
    virtual ~ZOutOutputBase() = default;

    virtual void print_line(const ZString& line) = 0;
    // At each line feed the bytes since the previous one go to print_line
    // (without the line feed); bytes after the last one wait.
    virtual void write_data(const unsigned char* data, int len);

    const ZString& inq_pending() const { return pending; }

protected:
    ZString pending;
};

// Sends each line to the Qt debug log.
class ZOutQDebugOutput : public ZOutOutputBase
{
public:
    void print_line(const ZString& line) override;
};

class ZOut : public ZWStream
{
public:
    ZOut() = default;
    // Passes the bytes to the zout back end; always true.
    bool write_data(const unsigned char* data, int len) override;

    // The process-wide back end (created on first use, deleted at exit).
    static ZOutOutputBase* inq_backend();
    // Makes b the back end (it is then owned here) and returns the previous
    // one, which the caller now owns.
    static ZOutOutputBase* swap_backend(ZOutOutputBase* b);
};

extern ZOut zout;
