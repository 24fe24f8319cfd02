/*
 * Builds, copies and prints the image file exception. The code is held by the ZException part
 * while location and message are held here, so copying and assigning must carry both halves.
 */
#include "ZLibrary/Image/ZImageRWError.h"

ZImageRWError::ZImageRWError(const ZFileLocation& location, err_t code)
    : ZException("IMAGERW", code), location(location)
{
}

ZImageRWError::ZImageRWError(const ZFileLocation& location, err_t code, const ZString& message)
    : ZException("IMAGERW", code), location(location), message(message)
{
}

ZImageRWError::ZImageRWError(const ZImageRWError& other)
    : ZException(other), location(other.location), message(other.message)
{
}

ZImageRWError& ZImageRWError::operator=(const ZImageRWError& other)
{
    if (this == &other)
        return *this;
    // The code is inherited, so without this call the object would keep its old number beside the
    // new location.
    ZException::operator=(other);
    location = other.location;
    message = other.message;
    return *this;
}

ZImageRWError::~ZImageRWError() = default;

void ZImageRWError::rethrow() const
{
    throw ZImageRWError(*this);
}

ZUString ZImageRWError::get_description() const
{
    ZUString text(L"ZImageRWError: ");
    text += location.inq_path();
    text << ", error: " << error_id;
    if (message.inq_nchars() > 0) {
        text << ", ";
        text << static_cast<const char*>(message);
    }
    return text;
}
