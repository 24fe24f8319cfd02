/*
 * Turns a stream state code into an exception that carries only that code; the message is looked
 * up from the id each time a description is asked for.
 */
#include "ZLibrary/Core/ZRStreamException.h"

#include "ZLibrary/Core/ZUString.h"

ZRStreamException::ZRStreamException(int code) : ZException("ZRSTREAM", code) {}

void ZRStreamException::rethrow() const
{
    // Throwing from this override copies the object as a ZRStreamException; done in the base
    // class, it would slice the copy to ZException.
    throw *this;
}

ZUString ZRStreamException::get_description() const
{
    return ZUString("ZRStreamException: ") + ZUString(inq_error_text(error_id));
}

const char* ZRStreamException::inq_error_text(int code)
{
    // Every branch returns a string literal, so callers may keep the pointer and must not free it.
    switch (code) {
    case rstreamerr_eos:
        return "Unexpected EOS.";
    case rstreamerr_negative_unsigned:
        return "Negative value found when reading unsigned.";
    case rstreamerr_bad_int:
        return "Failed to read integer value.";
    case rstreamerr_bad_float:
        return "Failed to read floating point value.";
    case rstreamerr_int_too_large:
        return "Integer value too large.";
    case rstreamerr_alloc:
        return "Memory allocation error";
    case rstreamerr_too_large:
        return "Data size too large - probably corrupt/invalid stream.";
    default:
        return "Unknown error reading stream!";
    }
}
