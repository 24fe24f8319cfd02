// Base of the entries of a key-value document: a named value or array of
// values of one kind.
#pragma once

#include "ZLibrary/Core/ZString.h"

#include <cstdint>

class ZKVInteger;
class ZKVFloat;
class ZKVString;
class ZKVData;
class ZKVKVD;
class ZKVObjectPtr;

// Entry kinds.
typedef int32_t zkv_t;
enum : zkv_t {
    ZKV_INTEGER = 0,
    ZKV_FLOAT = 1,
    ZKV_STRING = 2,
    ZKV_DATA = 3,
    ZKV_KVD = 4,
    ZKV_OBJECTPTR = 5,
    ZKV_NONE = 6
};

// Display format of integer entries in the text form.
typedef int32_t intf_t;
enum : intf_t {
    INTF_BINARY = 0,
    INTF_DECIMAL = 1,
    INTF_HEX = 2,
    INTF_CHAR = 3
};

// Display format of floating-point entries in the text form.
typedef int32_t floatf_t;
enum : floatf_t {
    FLOATF_AUTO = 0,
    FLOATF_FIXED = 1,
    FLOATF_SCIENTIFIC = 2
};

class ZKV
{
public:
    // A bare entry of no kind: the probe used for lookups.
    explicit ZKV(ZString const& name);
    ZKV(zkv_t type, ZString const& name);
    ZKV(ZKV const& other);
    ZKV& operator=(ZKV const& other);
    virtual ~ZKV();

    // A new heap copy owned by the caller; a bare entry gives none.
    virtual ZKV* clone() const;
    // Number of elements; a bare entry has none.
    virtual int inq_no_elems() const;

    zkv_t inq_type() const { return m_type; }
    ZString const& inq_name() const { return m_name; }
    void set_name(ZString const& name) { m_name = name; }

    // Throws ZKVDException when the kind differs from type, or when n is not
    // 0 and the element count differs from n.
    void check(zkv_t type, int n) const;

    ZKVInteger* cast_to_kvinteger(int n);
    ZKVInteger const* cast_to_kvinteger(int n) const;
    ZKVFloat* cast_to_kvfloat(int n);
    ZKVFloat const* cast_to_kvfloat(int n) const;
    ZKVString* cast_to_kvstring(int n);
    ZKVString const* cast_to_kvstring(int n) const;
    ZKVData* cast_to_kvdata(int n);
    ZKVData const* cast_to_kvdata(int n) const;
    ZKVKVD* cast_to_kvkvd(int n);
    ZKVKVD const* cast_to_kvkvd(int n) const;
    ZKVObjectPtr* cast_to_kvobjectptr();
    ZKVObjectPtr const* cast_to_kvobjectptr() const;

    static ZString inq_type_name(zkv_t type);

protected:
    zkv_t m_type;
    ZString m_name;
};
