// ZRStreamException: thrown by readers built on ZRStream that turn a failed
// stream state into an exception; the error id is the stream state.
#pragma once

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZRStream.h"

class ZRStreamException : public ZException
{
public:
    explicit ZRStreamException(int code);
    ZRStreamException(const ZRStreamException& o) = default;
    ZRStreamException& operator=(const ZRStreamException& o) = default;
    ~ZRStreamException() override = default;

    [[noreturn]] void rethrow() const override;
    // "ZRStreamException: " followed by the text of the code.
    ZUString get_description() const override;

    // The text of a stream state ("Unexpected EOS." for 1, ...; codes
    // outside 1 to 7 give "Unknown error reading stream!").
    static const char* inq_error_text(int code);
};
