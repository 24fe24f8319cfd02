// Base of the objects that persist as key-value documents.
#pragma once

#include "ZLibrary/Core/ZString.h"

class ZKV;
class ZKVD;
class ZKVKVD;
class ZObjectReader;
class ZObjectWriter;

class ZObject
{
public:
    ZObject();
    // Restoring constructor: when id is above 0 the new object is recorded
    // with the reader under that id before the derived class reads its keys,
    // so that references back to it resolve to it.
    ZObject(ZKVD const& kvd, ZObjectReader* reader, int id);
    virtual ~ZObject();

    // The registered class name.
    virtual ZString inq_classname() const;
    // A new document holding the object's state (the base stores nothing).
    virtual ZKVD* store_in_kvd(ZObjectWriter* writer);

    // A new nested-document entry holding the object by value.
    ZKVKVD* store(ZString const& name, ZObjectWriter* writer);
    // A new reference entry; the object itself is stored once under its id.
    ZKV* store_ref(ZString const& name, ZObjectWriter* writer);

    // The object for a reference entry.
    static ZObject* s_restore_ref_zo(ZKV const* kv, ZObjectReader* reader);
};
