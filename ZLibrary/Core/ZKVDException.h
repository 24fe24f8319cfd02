// Lookup and conversion failure of a key-value document.
#pragma once

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"

class ZKVDException : public ZException
{
public:
    ZKVDException(ZString const& key, ZUString const& message);
    ZKVDException(ZKVDException const& other);
    ZKVDException& operator=(ZKVDException const& other);

    [[noreturn]] void rethrow() const override;
    // "Error with KVD key '" + key + "': " + message
    ZUString get_description() const override;

    ZString const& inq_key() const { return m_key; }
    ZUString const& inq_message() const { return m_message; }

private:
    ZString m_key;
    ZUString m_message;
};
