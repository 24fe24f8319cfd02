/*
 * Ties an object pointer to its id and, optionally, a document; copying carries over the three
 * fields as they stand, and nothing here deletes what object or kvd refer to.
 */
#include "ZLibrary/Core/ZKVObjectPtrInst.h"

ZKVObjectPtrInst::ZKVObjectPtrInst() : object(nullptr), id(0), kvd(nullptr) {}

ZKVObjectPtrInst::ZKVObjectPtrInst(ZObject* o, int i) : object(o), id(i), kvd(nullptr) {}

ZKVObjectPtrInst::ZKVObjectPtrInst(ZObject* o, int i, ZKVD const* k) : object(o), id(i), kvd(k) {}

ZKVObjectPtrInst::ZKVObjectPtrInst(ZKVObjectPtrInst const& other)
    : object(other.object), id(other.id), kvd(other.kvd)
{
}

ZKVObjectPtrInst& ZKVObjectPtrInst::operator=(ZKVObjectPtrInst const& other)
{
    object = other.object;
    id = other.id;
    kvd = other.kvd;
    return *this;
}

ZKVObjectPtrInst::~ZKVObjectPtrInst() = default;
