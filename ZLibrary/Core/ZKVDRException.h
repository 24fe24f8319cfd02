// Parse error of a serialised key-value document, with the place in the
// stream where it happened.
#pragma once

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"

#include <cstdint>

class ZKVDR;

typedef int32_t zkvdr_t;
enum : zkvdr_t {
    ZKVDR_NO_HEADER = 0,
    ZKVDR_MISSING_KEYNAME = 1,
    ZKVDR_ERROR_READING_KEY = 2,
    ZKVDR_DUPLICATE_KEYNAME = 3,
    ZKVDR_UNEXPECTED_CHARACTER = 4,
    ZKVDR_DATA_ENDS_IN_BYTE = 5,
    ZKVDR_MIXED_TYPES = 6,
    ZKVDR_BAD_FLOAT = 7,
    ZKVDR_BAD_INTEGER = 8,
    ZKVDR_BAD_OBJECT_ID = 9
};

class ZKVDRException : public ZException
{
public:
    ZKVDRException(ZKVDR const* reader, zkvdr_t code);
    ZKVDRException(ZKVDR const* reader, zkvdr_t code, ZString const& key);
    // Code 4: an unexpected character.
    ZKVDRException(ZKVDR const* reader, ZString const& key, char c);
    ZKVDRException(ZUString const& location, zkvdr_t code);
    ZKVDRException(ZKVDRException const& other);
    ZKVDRException& operator=(ZKVDRException const& other);

    [[noreturn]] void rethrow() const override;
    // "ZKVDRException: " + location + ", " + text of the code, then
    // "  Key: '" + key + "'." when there is a key.
    ZUString get_description() const override;

    zkvdr_t inq_code() const { return m_code; }
    ZString const& inq_key() const { return m_key; }
    char inq_char() const { return m_char; }
    ZUString const& inq_location() const { return m_location; }

    // Text of an error code.
    static ZUString inq_code_text(zkvdr_t code, char c);

private:
    zkvdr_t m_code;
    ZString m_key;
    char m_char;
    ZUString m_location;
};
