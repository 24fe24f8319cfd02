/*
 * Couples a failure message with the key it concerns and builds the readable text from both when
 * asked.
 */
#include "ZLibrary/Core/ZKVDException.h"

#include <string>

ZKVDException::ZKVDException(ZString const& key, ZUString const& message)
    : ZException("ZKVD", 0), m_key(key), m_message(message)
{
}

ZKVDException::ZKVDException(ZKVDException const& other)
    : ZException(other), m_key(other.m_key), m_message(other.m_message)
{
}

ZKVDException& ZKVDException::operator=(ZKVDException const& other)
{
    if (this != &other) {
        ZException::operator=(other);
        m_key = other.m_key;
        m_message = other.m_message;
    }
    return *this;
}

// Throws a copy of the full type; throwing through a ZException reference would cut it down to the
// base.
void ZKVDException::rethrow() const { throw ZKVDException(*this); }

ZUString ZKVDException::get_description() const
{
    std::string head = "Error with KVD key '";
    // An empty key leaves the quotes empty: "Error with KVD key '': " and then the message.
    if (m_key.strlen() > 0)
        head += static_cast<const char*>(m_key);
    head += "': ";
    ZUString text(head.c_str());
    text += m_message;
    return text;
}
