// Writer of the compact binary form of key-value documents.
#pragma once

#include "ZLibrary/Core/ZKVDW.h"
#include "ZLibrary/Core/ZString.h"

class ZKV;
class ZWStream;

class ZKVDWBinary : public ZKVDW
{
public:
    explicit ZKVDWBinary(ZWStream* stream);
    ~ZKVDWBinary() override;

    bool write_header() override;
    bool write_kvd(ZKVD const* kvd) override;

protected:
    void write_kv(ZKV const* kv);
    void write_key(ZString const& name);
    void write_kv_elems(ZKV const* kv);
    void write_kvd_end();
    void write_kvinteger(ZKV const* kv);
    void write_kvfloat(ZKV const* kv);
    void write_kvstring(ZKV const* kv);
    void write_kvdata(ZKV const* kv);
    void write_kvkvd(ZKV const* kv);
    void write_kvobjectptr(ZKV const* kv);

private:
    void put_byte(unsigned char b);
    void put_bytes(const unsigned char* bytes, int n);
    void put_packed(unsigned int v);
    void put_count(int n);

    // Borrowed: the destructor does not delete it, so the stream must outlive the writer.
    ZWStream* m_stream;
    // Starts true and is never set back once a write is refused, so a failed header also makes
    // each later write_kvd return false.
    bool m_ok;
};
