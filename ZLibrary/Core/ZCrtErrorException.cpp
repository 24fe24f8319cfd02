/*
 * Carries an errno value and the file location it concerns, and turns them into readable text. The
 * number is held by the base class as its id, and get_description looks up its system message only
 * when asked.
 */
#include "ZLibrary/Core/ZCrtErrorException.h"

#include "ZLibrary/Core/ZStringQt.h"

#include <QString>

#include <cerrno>
#include <cstring>

namespace {

// strerror_r comes in two shapes (GNU returns the text, XSI fills the
// buffer); both are handled so the text does not depend on which is built.
[[maybe_unused]] const char* pick_text(const char* result, const char*) { return result; }
// Overload resolution on the return type of strerror_r picks the matching variant at compile time.
[[maybe_unused]] const char* pick_text(int result, const char* buf) { return result == 0 ? buf : nullptr; }

ZUString error_text(int number)
{
    char buf[256];
    buf[0] = 0;
    const char* text = pick_text(strerror_r(number, buf, sizeof buf), buf);
    if (text == nullptr)
        text = "";
    ZUString out;
    ZStringQt::convert(QString::fromLocal8Bit(text), &out);
    return out;
}

}  // namespace

ZCrtErrorException::ZCrtErrorException(const ZFileLocation& loc)
    : ZException("CRTERROR", errno), location(loc)
{
}

ZCrtErrorException::ZCrtErrorException(const ZFileLocation& loc, int error_number)
    : ZException("CRTERROR", error_number), location(loc)
{
}

ZCrtErrorException::ZCrtErrorException(const ZCrtErrorException& other)
    : ZException(other), location(other.location)
{
}

ZCrtErrorException& ZCrtErrorException::operator=(const ZCrtErrorException& other)
{
    if (this != &other) {
        ZException::operator=(other);
        location = other.location;
    }
    return *this;
}

void ZCrtErrorException::rethrow() const
{
    // Throws a copy with this class's own type, so a handler holding only a base reference does
    // not slice it.
    throw ZCrtErrorException(*this);
}

ZUString ZCrtErrorException::get_description() const
{
    ZUString text(L"ZCrtErrorException: ");
    text += error_text(error_id);
    text += ZUString(L" ");
    text += location.inq_display_path();
    return text;
}
