// ZImageRWError: the one exception of image-file input and output. It names
// the file that was being read or written, a code from err_t and an
// optional text (the codec's own message, the system's error text, ...).
#pragma once

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"

class ZImageRWError : public ZException
{
public:
    // The numbers are part of the interface: get_description prints them.
    enum err_t {
        unsupported_image_type = 1,
        unsupported_pixel_layout = 2,
        pixel_format_not_writable = 3,
        tiff_create_failed = 4,
        tiff_write_failed = 5,
        tiff_open_failed = 6,
        tiff_unsupported_bits = 7,
        tiff_unsupported_samples = 8,
        tiff_missing_tags = 9,
        tiff_read_failed = 10,
        jpeg_open_failed = 11,
        jpeg_read_failed = 12,
        jpeg_create_failed = 13,
        png_open_failed = 14,
        png_read_failed = 15,
        png_create_failed = 16,
        png_unsupported_bits = 17,
        unsupported_channels = 18,
        png_unsupported_write_bits = 19,
        png_write_failed = 20
    };

    ZImageRWError(const ZFileLocation& location, err_t code);
    ZImageRWError(const ZFileLocation& location, err_t code, const ZString& message);
    ZImageRWError(const ZImageRWError& other);
    // Copies the code as well as the location and the message.
    ZImageRWError& operator=(const ZImageRWError& other);
    ~ZImageRWError() override;

    // Throws a copy of this object as a ZImageRWError.
    [[noreturn]] void rethrow() const override;
    // "ZImageRWError: " path ", error: " code [", " message].
    ZUString get_description() const override;

    err_t inq_code() const { return static_cast<err_t>(error_id); }
    const ZFileLocation& inq_location() const { return location; }
    const ZString& inq_message() const { return message; }

    ZFileLocation location;
    ZString message;
};
