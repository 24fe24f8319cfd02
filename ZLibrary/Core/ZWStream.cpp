#include "ZLibrary/Core/ZWStream.h"

#include "ZLibrary/Core/ZData.h"

#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"

#include <QByteArray>
#include <QString>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace {

// Numbers are always printed in the "C" locale: a decimal comma would
// corrupt every text file written through the stream.
locale_t c_locale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

struct CLocaleScope
{
    CLocaleScope() : old(uselocale(c_locale())) {}
    ~CLocaleScope() { uselocale(old); }
    locale_t old;
};

// Longest digit count plus sign and point that fits the double output.
constexpr int double_digit_limit = 497;

}  // namespace

void ZWStreamManip_i::apply(ZWStream& s) const
{
    if (func)
        func(s, arg);
}

bool ZWStream::put(unsigned char v)
{
    return write_data(&v, 1);
}

bool ZWStream::put(char v)
{
    const unsigned char b = (unsigned char)v;
    return write_data(&b, 1);
}

bool ZWStream::put(bool v)
{
    const unsigned char b = v ? 1 : 0;
    return write_data(&b, 1);
}

bool ZWStream::put(unsigned short v)
{
    const unsigned char b[2] = {(unsigned char)(v >> 8), (unsigned char)v};
    return write_data(b, 2);
}

bool ZWStream::put(short v)
{
    return put((unsigned short)v);
}

bool ZWStream::put(unsigned int v)
{
    const unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16),
                                (unsigned char)(v >> 8), (unsigned char)v};
    return write_data(b, 4);
}

bool ZWStream::put(int v)
{
    return put((unsigned int)v);
}

bool ZWStream::put(float v)
{
    unsigned int bits = 0;
    static_assert(sizeof(bits) == sizeof(v), "float must be 32-bit");
    std::memcpy(&bits, &v, sizeof(bits));
    return put(bits);
}

bool ZWStream::put(const ZData& data)
{
    if (data.inq_nbytes() <= 0)
        return true;
    return put(data.inq_data(), data.inq_nbytes());
}

bool ZWStream::put(const unsigned char* data, int n)
{
    if (n < 0) {
        ZProgramErrorOutput::do_warn("Negative count", "ZWStream", 118);
        n = 0;
    }
    return write_data(data, n);
}

bool ZWStream::put(const unsigned short* units, int n)
{
    if (n <= 0 || !units) {
        static const unsigned char none = 0;
        return write_data(&none, 0);
    }
    if (n > 0x3FFFFFFF) {
        ZProgramErrorOutput::do_warn("Too many units", "ZWStream", 134);
        state = write_failed_state;
        return false;
    }
    std::vector<unsigned char> b(size_t(n) * 2);
    for (int i = 0; i < n; ++i) {
        b[size_t(i) * 2] = (unsigned char)(units[i] >> 8);
        b[size_t(i) * 2 + 1] = (unsigned char)units[i];
    }
    return write_data(b.data(), n * 2);
}

bool ZWStream::put_packedint(unsigned int v)
{
    if (v <= 127) {
        const unsigned char b = (unsigned char)v;
        return write_data(&b, 1);
    }
    if (v <= 16383) {
        const unsigned char b[2] = {(unsigned char)(0x80 | (v >> 8)), (unsigned char)v};
        return write_data(b, 2);
    }
    const unsigned char b[4] = {(unsigned char)(0xC0 | ((v >> 24) & 0x3F)),
                                (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                                (unsigned char)v};
    const bool ok = write_data(b, 4);
    if (v >= (1u << 30)) {
        ZProgramErrorOutput::do_warn("PackedInt out of range", "ZWStream", 356);
        // The bytes do not hold the value: whatever follows is corrupt.
        state = write_failed_state;
        return false;
    }
    return ok;
}

bool ZWStream::put(const ZString& s)
{
    const int n = s.strlen();
    if (n == 0) {
        const unsigned char zero = 0;
        return write_data(&zero, 1);
    }
    return write_data((const unsigned char*)(const char*)s, n + 1);
}

bool ZWStream::put(const ZUString& s)
{
    const int n = s.strlen();
    std::vector<unsigned char> b(size_t(n) * 2 + 2, 0);
    const wchar_t* w = s;
    for (int i = 0; i < n; ++i) {
        const unsigned long code = (unsigned long)w[i];
        b[size_t(i) * 2] = (unsigned char)code;
        b[size_t(i) * 2 + 1] = (unsigned char)(code >> 8);
    }
    return write_data(b.data(), int(b.size()));
}

bool ZWStream::put(const QString& s)
{
    const int n = s.size();
    std::vector<unsigned char> b(size_t(n) * 2 + 2, 0);
    const ushort* u = s.utf16();
    for (int i = 0; i < n; ++i) {
        b[size_t(i) * 2] = (unsigned char)u[i];
        b[size_t(i) * 2 + 1] = (unsigned char)(u[i] >> 8);
    }
    return write_data(b.data(), int(b.size()));
}

bool ZWStream::put_utf8(const QString& s)
{
    const QByteArray u = s.toUtf8();
    // constData() ends with a NUL.
    return write_data((const unsigned char*)u.constData(), u.size() + 1);
}

ZWStream& ZWStream::operator<<(const char* s)
{
    append(s, ZString::find_char_length(s));
    return *this;
}

ZWStream& ZWStream::operator<<(const ZString& s)
{
    append(s);
    return *this;
}

ZWStream& ZWStream::operator<<(const ZUString& s)
{
    append(s);
    return *this;
}

ZWStream& ZWStream::operator<<(char c)
{
    append(&c, 1);
    return *this;
}

ZWStream& ZWStream::operator<<(int v)
{
    write_int(v);
    return *this;
}

ZWStream& ZWStream::operator<<(long v)
{
    write_int(v);
    return *this;
}

ZWStream& ZWStream::operator<<(long long v)
{
    write_int(v);
    return *this;
}

ZWStream& ZWStream::operator<<(unsigned int v)
{
    write_uint(v);
    return *this;
}

ZWStream& ZWStream::operator<<(unsigned long v)
{
    write_uint(v);
    return *this;
}

ZWStream& ZWStream::operator<<(unsigned long long v)
{
    write_uint(v);
    return *this;
}

ZWStream& ZWStream::operator<<(double x)
{
    int p = precision;
    if (p < 0) {
        ZProgramErrorOutput::do_warn("Negative precision", "ZWStream", 196);
        p = 0;
    }
    if (p >= double_digit_limit) {
        ZProgramErrorOutput::do_warn("Buffer too small", "ZWStream", 212);
        return *this;
    }
    const bool sci = (flags & scientific_flag) != 0;

    if (!std::isfinite(x)) {
        // No digits to arrange: "inf", "-inf" or "nan".
        const char* t = std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
        append(t, int(std::strlen(t)));
        return *this;
    }

    // The printed text: p decimals (fixed) or six decimals in a field of at
    // least p characters (scientific). At most 309 integer digits.
    char buf[1024];
    {
        CLocaleScope c;
        if (sci)
            std::snprintf(buf, sizeof buf, "%#*f", p, x);
        else
            std::snprintf(buf, sizeof buf, "%#.*f", p, x);
    }
    const char* q = buf;
    while (*q == ' ')
        ++q;
    const bool neg = *q == '-';
    if (neg)
        ++q;
    std::string digits;
    int c = -1;
    for (; *q; ++q) {
        if (*q == '.')
            c = int(digits.size());
        else
            digits += *q;
    }
    if (c < 0)
        c = int(digits.size());
    if (p + c >= double_digit_limit) {
        ZProgramErrorOutput::do_warn("Buffer too small", "ZWStream", 212);
        return *this;
    }

    if (!sci) {
        append(buf, int(std::strlen(buf)));
        return *this;
    }

    std::string out;
    if (neg)
        out += '-';
    int exponent = c - 1;
    if (x != 0 && std::fabs(x) < 1) {
        // Below 1 the fixed text has no leading digit to show: take the
        // digits from the exponent form so that small values keep theirs.
        char ebuf[64];
        {
            CLocaleScope cs;
            std::snprintf(ebuf, sizeof ebuf, "%.*e", p + 8 > 40 ? 40 : p + 8, std::fabs(x));
        }
        digits.clear();
        const char* e = ebuf;
        for (; *e && *e != 'e'; ++e)
            if (*e != '.')
                digits += *e;
        exponent = *e == 'e' ? std::atoi(e + 1) : 0;
    }
    out += digits.empty() ? '0' : digits[0];
    out += '.';
    for (int i = 1; i < p; ++i)
        out += i < int(digits.size()) ? digits[size_t(i)] : '0';
    out += 'e';
    if (exponent < 0) {
        out += '-';
        exponent = -exponent;
    }
    char ex[16];
    std::snprintf(ex, sizeof ex, "%03d", exponent);
    out += ex;
    append(out.c_str(), int(out.size()));
    return *this;
}

ZWStream& ZWStream::operator<<(void (*manip)(ZWStream&))
{
    if (manip)
        manip(*this);
    return *this;
}

ZWStream& ZWStream::operator<<(const ZWStreamManip_i& manip)
{
    manip.apply(*this);
    return *this;
}

void ZWStream::append(const char* text, int n)
{
    if (!text || n <= 0)
        return;
    if (width <= 0) {
        write_data((const unsigned char*)text, n);
        return;
    }
    if (n >= width) {
        write_data((const unsigned char*)text, n);
        width = 0;
        return;
    }
    const int pad = width - n;
    std::string b;
    b.reserve(size_t(width));
    if (flags & left_flag) {
        b.append(text, size_t(n));
        b.append(size_t(pad), char(fill));
    } else {
        b.append(size_t(pad), char(fill));
        b.append(text, size_t(n));
    }
    width = 0;
    write_data((const unsigned char*)b.c_str(), int(std::strlen(b.c_str())));
}

void ZWStream::append(const ZString& s)
{
    append(s, s.strlen());
}

void ZWStream::append(const ZUString& s)
{
    const ZMBString mb(s);
    append(mb, mb.strlen());
}

void ZWStream::write_int(long long v)
{
    if (base == 10 && v < 0) {
        append("-", 1);
        write_uint(0ull - (unsigned long long)v);
        return;
    }
    write_uint((unsigned long long)v);
}

void ZWStream::write_uint(unsigned long long v)
{
    char buf[72];
    int n = 0;
    const unsigned long long b = (base >= 2 && base <= 36) ? (unsigned long long)base : 10ull;
    do {
        buf[n++] = inq_base_char((unsigned)(v % b));
        v /= b;
    } while (v);
    char out[72];
    for (int i = 0; i < n; ++i)
        out[i] = buf[n - 1 - i];
    out[n] = 0;
    append(out, n);
}

void ZWStream::reset_numeric()
{
    base = 10;
    flags = 0;
    width = 0;
    fill = ' ';
    precision = 6;
}

void ZWStream::setbase(int b)
{
    if (b >= 2 && b <= 36)
        base = b;
}

void ZWStream::setwidth(int w)
{
    width = w;
}

void ZWStream::add_base_prefix(ZString* s) const
{
    if (!s)
        return;
    if (base == 16)
        *s = ZString("0x") + *s;
    else if (base == 2)
        *s = ZString("0b") + *s;
}

char ZWStream::inq_base_char(unsigned int digit) const
{
    if (digit < 10)
        return char('0' + digit);
    if (base > 10 && digit < 36)
        return char('A' + (digit - 10));
    return '?';
}

long long ZWStream::seek(long long)
{
    state = seek_failed_state;
    return -1;
}

void oct(ZWStream& s) { s.setbase(8); }
void dec(ZWStream& s) { s.setbase(10); }
void hex(ZWStream& s) { s.setbase(16); }
void endl(ZWStream& s) { s << "\n"; }
void wendl(ZWStream& s)
{
    const unsigned char b[4] = {0x0D, 0x00, 0x0A, 0x00};
    s.write_data(b, 4);
}
void leftjustify(ZWStream& s) { s.set_flags(s.inq_flags() | ZWStream::left_flag); }
void rightjustify(ZWStream& s) { s.set_flags(s.inq_flags() & ~ZWStream::left_flag); }
void scientific(ZWStream& s) { s.set_flags(s.inq_flags() | ZWStream::scientific_flag); }
void fixed(ZWStream& s) { s.set_flags(s.inq_flags() & ~ZWStream::scientific_flag); }

namespace {
void manip_setbase(ZWStream& s, int b) { s.setbase(b); }
void manip_setwidth(ZWStream& s, int w) { s.setwidth(w); }
void manip_setfill(ZWStream& s, int c) { s.set_fill(c); }
void manip_setprecision(ZWStream& s, int p) { s.set_precision(p); }
}  // namespace

ZWStreamManip_i setbase(int b) { return ZWStreamManip_i(manip_setbase, b); }
ZWStreamManip_i setw(int w) { return ZWStreamManip_i(manip_setwidth, w); }
ZWStreamManip_i setfill(int c) { return ZWStreamManip_i(manip_setfill, c); }
ZWStreamManip_i setprecision(int p) { return ZWStreamManip_i(manip_setprecision, p); }
