// Parser of the compact binary form of key-value documents.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZKVDR.h"

class ZKVDRBinary : public ZKVDR
{
public:
    // The stream must be positioned after the header.
    explicit ZKVDRBinary(ZRStream* stream);
    ~ZKVDRBinary() override;

    // Source name and byte offset.
    ZUString inq_location_desc() const override;
    // Bytes up to a zero byte; false for an empty name (end of document).
    bool read_keyname(ZString* name) override;
    ZKV* read_kv(ZString const& name) override;
    // True, except for a top-level document when the stream has ended.
    bool read_kvd_start() override;
    bool read_kvd_end() override;

    // Integers stored without value bytes (all zero) take memory without
    // taking input; a top-level document may hold at most this many.
    static const unsigned s_max_zero_width_count = 1u << 22;

protected:
    ZKV* read_kvinteger(ZString const& name, unsigned char type);
    ZKV* read_kvfloat(ZString const& name);
    ZKV* read_kvstring(ZString const& name);
    ZKV* read_kvdata(ZString const& name);
    ZKV* read_kvkvd(ZString const& name);
    ZKV* read_kvobjectptr(ZString const& name);
    ZKV* read_kvinteger_array(ZString const& name, unsigned count, unsigned char type);
    ZKV* read_kvfloat_array(ZString const& name, unsigned count, unsigned char type);
    ZKV* read_kvstring_array(ZString const& name, unsigned count, unsigned char type);
    ZKV* read_kvdata_array(ZString const& name, unsigned count, unsigned char type);
    ZKV* read_kvkvd_array(ZString const& name, unsigned count, unsigned char type);

private:
    unsigned char get_byte(ZString const& name);
    unsigned get_packed(ZString const& name);
    void get_block(ZString const& name, unsigned char* bytes, int n);
    ZString get_cstring(ZString const& name);
    ZData get_data_block(ZString const& name);
    double get_single(ZString const& name);
    [[noreturn]] void fail_truncated(ZString const& name);

    unsigned m_zero_width_left;
};
