// Writes a graph of persistent objects as one key-value document: every
// referenced object is stored once under a numeric id with its class name.
#pragma once

#include "ZLibrary/Core/ZKVObjectPtrInst.h"
#include "ZLibrary/Core/ZString.h"

#include <map>

class ZKV;
class ZKVD;
class ZKVDWriter;
class ZObject;
class ZWStream;

class ZObjectWriter
{
public:
    // Writes the header of the chosen form at once.
    ZObjectWriter(ZWStream& stream, bool binary);
    ~ZObjectWriter();

    ZObjectWriter(ZObjectWriter const&) = delete;
    ZObjectWriter& operator=(ZObjectWriter const&) = delete;

    // Stores the object by value under "root" and writes the document.
    bool write(ZObject* object);
    // Stores a reference to the object under "root" and writes the document.
    bool write_ref(ZObject* object);
    // A new reference entry named name (id 0 for a null object).
    ZKV* store_ref(ZString const& name, ZObject* object);

    // The document being built.
    ZKVD const* inq_root() const { return m_root; }

private:
    bool write_root(ZKV* root_entry);

    ZKVDWriter* m_writer;
    ZKVD* m_root;
    int m_next_id;
    std::map<ZObject const*, ZKVObjectPtrInst> m_objects;
};
