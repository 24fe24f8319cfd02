// Base of the key-value document parsers: the document loop shared by the
// text and the binary form.
#pragma once

#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"

class ZKV;
class ZKVD;
class ZRStream;

class ZKVDR
{
public:
    explicit ZKVDR(ZRStream* stream);
    virtual ~ZKVDR();

    // Place in the stream, for error reports.
    virtual ZUString inq_location_desc() const = 0;
    // False when the document has no further entry.
    virtual bool read_keyname(ZString* name) = 0;
    // A new entry, owned by the caller.
    virtual ZKV* read_kv(ZString const& name) = 0;
    virtual bool read_kvd_start() = 0;
    virtual bool read_kvd_end() = 0;

    // Reads one document (owned by the caller), or null when none starts here.
    ZKVD* read_kvd();

    // Deepest nesting of documents a parser accepts.
    static const int s_max_depth = 200;

protected:
    ZRStream* m_stream;
    int m_depth;
};
