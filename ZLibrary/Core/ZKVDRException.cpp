/*
 * Builds and describes parse errors. Each constructor stores the code and the location as finished
 * text, so a description can still be made once the reader is gone. get_description joins the
 * location, the text from inq_code_text and, when there is one, the key.
 */
#include "ZLibrary/Core/ZKVDRException.h"

#include "ZLibrary/Core/ZKVDR.h"

#include <string>

namespace {

ZUString location_of(ZKVDR const* reader)
{
    // The location is asked for at construction, while the stream still stands where the error was
    // met; a null reader gives an empty location.
    return reader ? reader->inq_location_desc() : ZUString("");
}

}  // namespace

ZKVDRException::ZKVDRException(ZKVDR const* reader, zkvdr_t code)
    : ZException("ZKVFR", code), m_code(code), m_char(0), m_location(location_of(reader))
{
}

ZKVDRException::ZKVDRException(ZKVDR const* reader, zkvdr_t code, ZString const& key)
    : ZException("ZKVFR", code), m_code(code), m_key(key), m_char(0),
      m_location(location_of(reader))
{
}

ZKVDRException::ZKVDRException(ZKVDR const* reader, ZString const& key, char c)
    : ZException("ZKVFR", ZKVDR_UNEXPECTED_CHARACTER), m_code(ZKVDR_UNEXPECTED_CHARACTER),
      m_key(key), m_char(c), m_location(location_of(reader))
{
}

// Serves failures met before a reader exists, as in ZKVDReader::init_reader.
ZKVDRException::ZKVDRException(ZUString const& location, zkvdr_t code)
    : ZException("ZKVFR", code), m_code(code), m_char(0), m_location(location)
{
}

// rethrow throws a copy made here, so a member left out would be lost on the way.
ZKVDRException::ZKVDRException(ZKVDRException const& other)
    : ZException(other), m_code(other.m_code), m_key(other.m_key), m_char(other.m_char),
      m_location(other.m_location)
{
}

ZKVDRException& ZKVDRException::operator=(ZKVDRException const& other)
{
    if (this != &other) {
        ZException::operator=(other);
        m_code = other.m_code;
        m_key = other.m_key;
        m_char = other.m_char;
        m_location = other.m_location;
    }
    return *this;
}

// Called through a ZException reference, this still throws the full ZKVDRException instead of a
// sliced base.
void ZKVDRException::rethrow() const { throw ZKVDRException(*this); }

ZUString ZKVDRException::inq_code_text(zkvdr_t code, char c)
{
    std::string text;
    switch (code) {
    case ZKVDR_NO_HEADER: text = "No header."; break;
    case ZKVDR_MISSING_KEYNAME: text = "Missing keyname."; break;
    case ZKVDR_ERROR_READING_KEY: text = "Error reading key."; break;
    case ZKVDR_DUPLICATE_KEYNAME: text = "Duplicate keyname."; break;
    case ZKVDR_UNEXPECTED_CHARACTER:
        // The character appears as a signed number whatever the sign of plain char: 'A' gives '65'
        // and byte 0xFF gives '-1'.
        text = "Unexpected character: '" + std::to_string(static_cast<int>(static_cast<signed char>(c))) + "'.";
        break;
    case ZKVDR_DATA_ENDS_IN_BYTE: text = "Data ends in middle of byte."; break;
    case ZKVDR_MIXED_TYPES: text = "Mixed types in array."; break;
    case ZKVDR_BAD_FLOAT: text = "Error reading floating point number."; break;
    case ZKVDR_BAD_INTEGER: text = "Error reading integer number."; break;
    case ZKVDR_BAD_OBJECT_ID: text = "Error reading object reference ID."; break;
    default: text = "Unknown error code " + std::to_string(code) + "."; break;
    }
    return ZUString(text.c_str());
}

ZUString ZKVDRException::get_description() const
{
    ZUString text("ZKVDRException: ");
    text += m_location;
    text += ZUString(", ");
    text += inq_code_text(m_code, m_char);
    if (m_key.strlen() > 0) {
        std::string k = "  Key: '";
        k += static_cast<const char*>(m_key);
        k += "'.";
        text += ZUString(k.c_str());
    }
    return text;
}
