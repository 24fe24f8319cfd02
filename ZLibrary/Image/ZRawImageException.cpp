/*
 * Carries a RAW import failure as a numeric code plus an optional file location, and turns both
 * into readable text. The code lives in the ZException base and the location in this class, so
 * copying and assignment have to handle both parts. get_description takes the code's text from
 * find_error_text and picks its ending by whether the location is empty.
 */
#include "ZLibrary/Image/ZRawImageException.h"

#include <charconv>

ZRawImageException::ZRawImageException(ZRawImageConvertor::err_t code) : ZException("ZRAW", code) {}

ZRawImageException::ZRawImageException(const ZFileLocation& location, ZRawImageConvertor::err_t code)
    : ZException("ZRAW", code), location(location)
{
}

ZRawImageException::ZRawImageException(const ZRawImageException& other)
    : ZException(other), location(other.location)
{
}

ZRawImageException& ZRawImageException::operator=(const ZRawImageException& other)
{
    if (this == &other)
        return *this;
    ZException::operator=(other);
    location = other.location;
    return *this;
}

ZRawImageException::~ZRawImageException() = default;

void ZRawImageException::rethrow() const
{
    // The thrown copy has this class as its type, so handlers for ZRawImageException still match
    // when rethrow is called through a ZException reference.
    throw ZRawImageException(*this);
}

ZUString ZRawImageException::find_error_text(int code)
{
    switch (code) {
    case ZRawImageConvertor::err_none:
        return ZUString("No error");
    case ZRawImageConvertor::err_raw_loader_not_found:
        return ZUString("ZRawLoader not found");
    case ZRawImageConvertor::err_raw_loader_failed:
        return ZUString("ZRawLoader failed to load");
    case ZRawImageConvertor::err_file_not_found:
        return ZUString("File not found");
    case ZRawImageConvertor::err_read_raw_failed:
        return ZUString("Read RAW image file failed");
    case ZRawImageConvertor::err_canon_reader_failed:
        return ZUString("Loading Canon image reader failed");
    default:
        break;
    }
    // The code's bits in hexadecimal, so a negative code reads as its
    // two's complement.
    char hex[16];
    // to_chars writes no terminator. A 32-bit code needs at most 8 digits, so the 16 bytes leave
    // room for the zero; 255 reads as ff and -1 as ffffffff.
    const auto res = std::to_chars(hex, hex + sizeof(hex), static_cast<unsigned int>(code), 16);
    *res.ptr = '\0';
    ZUString text("Unknown error (id=0x");
    text << hex << ")";
    return text;
}

ZUString ZRawImageException::get_description() const
{
    ZUString text("ZRawImageException: ");
    text += find_error_text(error_id);
    if (!location.inq_is_empty()) {
        text << " while reading RAW file: ";
        text += location.inq_path();
    } else {
        text << ".";
    }
    return text;
}
