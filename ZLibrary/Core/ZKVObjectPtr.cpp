/*
 * Stores a reference to an object as a plain id, so copying or cloning the entry duplicates the
 * number and never touches the object it refers to.
 */
#include "ZLibrary/Core/ZKVObjectPtr.h"

ZKVObjectPtr::ZKVObjectPtr(ZString const& name, int id) : ZKV(ZKV_OBJECTPTR, name), m_id(id) {}

ZKVObjectPtr::ZKVObjectPtr(ZKVObjectPtr const& other) : ZKV(other), m_id(other.m_id) {}

ZKVObjectPtr& ZKVObjectPtr::operator=(ZKVObjectPtr const& other)
{
    if (this != &other) {
        ZKV::operator=(other);
        m_id = other.m_id;
    }
    return *this;
}

ZKVObjectPtr::~ZKVObjectPtr() = default;

ZKV* ZKVObjectPtr::clone() const { return new ZKVObjectPtr(*this); }

int ZKVObjectPtr::inq_no_elems() const { return 1; }
