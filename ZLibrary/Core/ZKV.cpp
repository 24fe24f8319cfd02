/*
 * Implements the part shared by typed entries: a kind tag, a name and checked downcasts. A cast
 * first goes through check(), which compares the tag and, if asked, the element count that the
 * derived class reports through the virtual inq_no_elems(); a mismatch throws a ZKVDException
 * carrying the entry's name. After that a static_cast is enough, so the tag has to match the real
 * class of the object.
 */
#include "ZLibrary/Core/ZKV.h"

#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZKVString.h"

#include <string>

ZKV::ZKV(ZString const& name) : m_type(ZKV_NONE), m_name(name) {}

ZKV::ZKV(zkv_t type, ZString const& name) : m_type(type), m_name(name) {}

ZKV::ZKV(ZKV const& other) : m_type(other.m_type), m_name(other.m_name) {}

ZKV& ZKV::operator=(ZKV const& other)
{
    if (this != &other) {
        // The kind is copied along with the name, so assigning through ZKV references is right
        // only between entries of the same class; otherwise the tag would no longer describe the
        // object and the static_casts below would be invalid.
        m_type = other.m_type;
        m_name = other.m_name;
    }
    return *this;
}

ZKV::~ZKV() = default;

// A null result means there is nothing to copy; ZKVD leaves such an entry out when it copies a
// document.
ZKV* ZKV::clone() const { return nullptr; }

int ZKV::inq_no_elems() const { return 0; }

void ZKV::check(zkv_t type, int n) const
{
    if (m_type != type) {
        std::string msg = "Wrong type '";
        msg += static_cast<const char*>(inq_type_name(m_type));
        msg += "', expected type '";
        msg += static_cast<const char*>(inq_type_name(type));
        msg += "'";
        throw ZKVDException(m_name, ZUString(msg.c_str()));
    }
    // n of 0 turns the count test off. With n = 3, an integer entry of 2 elements passes the kind
    // test and throws "Wrong number of elements '2', expected '3'".
    if (n != 0 && inq_no_elems() != n) {
        std::string msg = "Wrong number of elements '" + std::to_string(inq_no_elems()) +
                          "', expected '" + std::to_string(n) + "'";
        throw ZKVDException(m_name, ZUString(msg.c_str()));
    }
}

ZKVInteger* ZKV::cast_to_kvinteger(int n)
{
    check(ZKV_INTEGER, n);
    return static_cast<ZKVInteger*>(this);
}

ZKVInteger const* ZKV::cast_to_kvinteger(int n) const
{
    check(ZKV_INTEGER, n);
    return static_cast<ZKVInteger const*>(this);
}

ZKVFloat* ZKV::cast_to_kvfloat(int n)
{
    check(ZKV_FLOAT, n);
    return static_cast<ZKVFloat*>(this);
}

ZKVFloat const* ZKV::cast_to_kvfloat(int n) const
{
    check(ZKV_FLOAT, n);
    return static_cast<ZKVFloat const*>(this);
}

ZKVString* ZKV::cast_to_kvstring(int n)
{
    check(ZKV_STRING, n);
    return static_cast<ZKVString*>(this);
}

ZKVString const* ZKV::cast_to_kvstring(int n) const
{
    check(ZKV_STRING, n);
    return static_cast<ZKVString const*>(this);
}

ZKVData* ZKV::cast_to_kvdata(int n)
{
    check(ZKV_DATA, n);
    return static_cast<ZKVData*>(this);
}

ZKVData const* ZKV::cast_to_kvdata(int n) const
{
    check(ZKV_DATA, n);
    return static_cast<ZKVData const*>(this);
}

ZKVKVD* ZKV::cast_to_kvkvd(int n)
{
    check(ZKV_KVD, n);
    return static_cast<ZKVKVD*>(this);
}

ZKVKVD const* ZKV::cast_to_kvkvd(int n) const
{
    check(ZKV_KVD, n);
    return static_cast<ZKVKVD const*>(this);
}

ZKVObjectPtr* ZKV::cast_to_kvobjectptr()
{
    // An object pointer entry must hold exactly one element, so the caller has no count to choose.
    check(ZKV_OBJECTPTR, 1);
    return static_cast<ZKVObjectPtr*>(this);
}

ZKVObjectPtr const* ZKV::cast_to_kvobjectptr() const
{
    check(ZKV_OBJECTPTR, 1);
    return static_cast<ZKVObjectPtr const*>(this);
}

ZString ZKV::inq_type_name(zkv_t type)
{
    switch (type) {
    case ZKV_INTEGER: return ZString("integer number");
    case ZKV_FLOAT: return ZString("floating point number");
    case ZKV_STRING: return ZString("string");
    case ZKV_DATA: return ZString("binary data");
    case ZKV_KVD: return ZString("KVD");
    case ZKV_OBJECTPTR: return ZString("ZObject pointer");
    default: return ZString("unknown type!!!");
    }
}
