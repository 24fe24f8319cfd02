// Reads a document written by ZObjectWriter and rebuilds its objects on
// demand through the class registry.
#pragma once

#include "ZLibrary/Core/ZKVObjectPtrInst.h"

#include <map>

class ZData;
class ZFileLocation;
class ZKV;
class ZKVD;
class ZObject;
class ZRStream;

class ZObjectReader
{
public:
    // Each reads the document at once; no document throws ZKVDException.
    explicit ZObjectReader(ZFileLocation const& location);
    explicit ZObjectReader(ZData const* data);
    explicit ZObjectReader(ZRStream& stream);
    ~ZObjectReader();

    ZObjectReader(ZObjectReader const&) = delete;
    ZObjectReader& operator=(ZObjectReader const&) = delete;

    // The nested document under "root" (objects written by value); owned by
    // the reader.
    ZKVD* read();
    // The object referred to by "root" (objects written by reference); the
    // caller owns the objects built.
    ZObject* read_ref();
    // The "root" entry itself.
    ZKV* read_root_kv();
    // The object for a reference entry, built on first use.
    ZObject* restore_ref(ZKV const* kv);
    // Records the object for an id the reader knows; unknown ids are ignored.
    void add_object(int id, ZObject* object);

    ZKVD const* inq_root() const { return m_root; }

private:
    void read_document(ZRStream& stream);
    void make_ref_objects();

    static const int s_max_nesting = 256;

    ZKVD* m_root;
    int m_building;
    std::map<int, ZKVObjectPtrInst> m_objects;
};
