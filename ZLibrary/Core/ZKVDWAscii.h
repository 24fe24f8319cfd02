// Writer of the text form of key-value documents.
#pragma once

#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVDW.h"

#include <string>

class ZKVD;
class ZWStream;

class ZKVDWAscii : public ZKVDW
{
public:
    explicit ZKVDWAscii(ZWStream* stream);
    ~ZKVDWAscii() override;

    bool write_header() override;
    bool write_kvd(ZKVD const* kvd) override;

    // Text of one floating-point element. Finite values read back exactly:
    // the entry's precision gives the least number of digits after the
    // point, more are written when they are needed to keep the value.
    // Scientific notation has a signed exponent; non-finite values are
    // written as "nan", "inf" and "-inf".
    static std::string format_float(double v, floatf_t format, int precision);
    // Text of one integer element (format 3 puts the byte in single quotes).
    static std::string format_integer(int v, bool is_unsigned, intf_t format);

protected:
    void write_kvd_start();
    void write_kv(ZKV const* kv);
    void write_key(ZString const& name);
    void write_kv_elem(ZKV const* kv, int i);
    void write_array_start(ZKV const* kv);
    void write_array_separator();
    void write_empty_array(ZKV const* kv);
    void write_array_end();
    void write_kv_separator();
    void write_kvd_end();

    void write_kvinteger_elem(ZKV const* kv, int i);
    void write_kvfloat_elem(ZKV const* kv, int i);
    void write_kvstring_elem(ZKV const* kv, int i);
    void write_kvdata_elem(ZKV const* kv, int i);
    void write_kvkvd_elem(ZKV const* kv, int i);
    void write_kvobjectptr_elem(ZKV const* kv, int i);

private:
    void out(const char* text, size_t n);
    void out(std::string const& text) { out(text.data(), text.size()); }

    ZWStream* m_stream;
    int m_line_count;
    int m_per_line;
    bool m_broken;
    bool m_ok;
};
