// Pairs a persistent object with its id (and, when reading, its document).
#pragma once

class ZObject;
class ZKVD;

class ZKVObjectPtrInst
{
public:
    ZKVObjectPtrInst();
    ZKVObjectPtrInst(ZObject* object, int id);
    ZKVObjectPtrInst(ZObject* object, int id, ZKVD const* kvd);
    ZKVObjectPtrInst(ZKVObjectPtrInst const& other);
    ZKVObjectPtrInst& operator=(ZKVObjectPtrInst const& other);
    ~ZKVObjectPtrInst();

    ZObject* object;    // not owned
    int id;
    ZKVD const* kvd;    // not owned
};
