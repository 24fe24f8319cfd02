// ZRawImageException: a failure of camera RAW import, with a code from
// ZRawImageConvertor::err_t (or the converter's own exit code) and, where
// the failure concerns one, the RAW file.
#pragma once

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZRawImageConvertor.h"

class ZRawImageException : public ZException
{
public:
    explicit ZRawImageException(ZRawImageConvertor::err_t code);
    ZRawImageException(const ZFileLocation& location, ZRawImageConvertor::err_t code);
    ZRawImageException(const ZRawImageException& other);
    // Copies the code as well as the location.
    ZRawImageException& operator=(const ZRawImageException& other);
    ~ZRawImageException() override;

    // Throws a copy of this object as a ZRawImageException.
    [[noreturn]] void rethrow() const override;
    // "ZRawImageException: ", the code's text, then " while reading RAW
    // file: " and the path, or "." when there is no location.
    ZUString get_description() const override;

    // The text of a code: "No error", "ZRawLoader not found", ..., or
    // "Unknown error (id=0x..)" with the code in hexadecimal.
    static ZUString find_error_text(int code);

    ZRawImageConvertor::err_t inq_code() const { return static_cast<ZRawImageConvertor::err_t>(error_id); }
    const ZFileLocation& inq_location() const { return location; }

    ZFileLocation location;
};
