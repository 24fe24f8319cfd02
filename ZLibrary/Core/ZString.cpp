#include "ZLibrary/Core/ZString.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ztextops.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <strings.h>

ZString ZString::empty_string("");

namespace {

using ztext::copy_of;
using ztext::slice;

char* new_array(int len)
{
    return ztext::new_array<char>(len);
}

inline bool is_posix_space(unsigned char c)
{
    return c == 32 || (c >= 9 && c <= 13);
}

// The standard library's "C" locale, for parsing that must not follow the
// user's locale.
locale_t c_locale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

}  // namespace

void ZString::take(char* array) noexcept
{
    delete[] text;
    text = array;
}

ZString::ZString(const char* s)
{
    if (s)
        text = copy_of(s, find_char_length(s));
}

ZString::ZString(const char* s, int n)
{
    if (!s || n == 0)
        return;
    // Look no further than n bytes: the source need not be terminated
    // within them (bytes taken from a buffer).
    int len = n < 0 ? find_char_length(s) : static_cast<int>(strnlen(s, static_cast<size_t>(n)));
    if (n < 0 || n > len)
        n = len;
    text = copy_of(s, n);
}

ZString::ZString(const ZString& s, int n) : ZString(s.text, n) {}

ZString::ZString(const char* s, int start, int count)
{
    int from = 0, n = 0;
    if (slice(find_char_length(s), start, count, &from, &n))
        text = copy_of(s + from, n);
}

ZString::ZString(const ZString& s, int start, int count) : ZString(s.text, start, count) {}

ZString::ZString(int n, char c)
{
    if (n < 0) {
        ZProgramErrorOutput::do_warn("Negative count", "ZString", 118);
        n = 0;
    }
    text = new_array(n);
    std::memset(text, c, size_t(n));
}

ZString::ZString(const ZString& s) : ZWStream()
{
    if (s.text)
        text = copy_of(s.text, s.strlen());
}

ZString::ZString(ZString&& s) noexcept : ZWStream(), text(s.text)
{
    s.text = nullptr;
}

ZString::~ZString()
{
    delete[] text;
}

ZString& ZString::operator=(const ZString& s)
{
    if (this != &s)
        take(s.text ? copy_of(s.text, s.strlen()) : nullptr);
    return *this;
}

ZString& ZString::operator=(ZString&& s) noexcept
{
    if (this != &s) {
        take(s.text);
        s.text = nullptr;
    }
    return *this;
}

ZString& ZString::operator=(const char* s)
{
    if (s != text)
        take(s ? copy_of(s, find_char_length(s)) : nullptr);
    return *this;
}

void ZString::set_from_data(const unsigned char* data, unsigned long n)
{
    if (n > 0x7FFFFFFEul) {
        // Lengths are int counts: keep what a string can hold.
        ZProgramErrorOutput::do_warn("Data too long for a string", "ZString", 96);
        n = 0x7FFFFFFEul;
    }
    char* a = new_array(int(n));
    if (n > 0 && data)
        std::memcpy(a, data, n);
    else if (n > 0)
        std::memset(a, 0, n);
    take(a);
}

void ZString::set_from_ztstring(const wchar_t* w)
{
    int len = 0;
    if (w)
        while (w[len])
            ++len;
    char* a = new_array(len);
    for (int i = 0; i < len; ++i) {
        const unsigned long code = (unsigned long)(w[i]);
        a[i] = code < 256 ? char(code) : '?';
    }
    take(a);
}

void ZString::clear()
{
    take(nullptr);
    reset_numeric();
}

void ZString::set_null()
{
    take(nullptr);
}

int ZString::find_char_length(const char* s)
{
    return s ? int(std::strlen(s)) : 0;
}

char ZString::inq_char_at(int i) const
{
    if (i < 0 || i >= strlen())
        return 0;
    return text[i];
}

int ZString::compare(const ZString& o) const
{
    const bool e1 = strlen() == 0, e2 = o.strlen() == 0;
    if (!e1 && !e2)
        return std::strcmp(text, o.text);
    if (!e1)
        return 1;
    if (!e2)
        return -1;
    return 0;
}

int ZString::compare_no_case(const ZString& o) const
{
    const bool e1 = strlen() == 0, e2 = o.strlen() == 0;
    if (!e1 && !e2)
        return strcasecmp(text, o.text);
    if (!e1)
        return 1;
    if (!e2)
        return -1;
    return 0;
}

bool ZString::inq_is_equal(const ZString& o) const
{
    const bool e1 = strlen() == 0, e2 = o.strlen() == 0;
    if (e1 || e2)
        return e1 && e2;
    return std::strcmp(text, o.text) == 0;
}

bool ZString::inq_is_equal_no_case(const ZString& o) const
{
    const bool e1 = strlen() == 0, e2 = o.strlen() == 0;
    if (e1 || e2)
        return e1 && e2;
    return strcasecmp(text, o.text) == 0;
}

bool ZString::operator==(const char* o) const
{
    const bool e1 = strlen() == 0, e2 = find_char_length(o) == 0;
    if (e1 || e2)
        return e1 && e2;
    return std::strcmp(text, o) == 0;
}

bool ZString::operator<(const ZString& o) const
{
    if (strlen() != 0)
        return o.strlen() != 0 && std::strcmp(text, o.text) < 0;
    return o.strlen() != 0;
}

bool ZString::operator>(const ZString& o) const
{
    if (strlen() != 0)
        return o.strlen() == 0 || std::strcmp(text, o.text) > 0;
    return false;
}

ZString ZString::operator+(const ZString& o) const
{
    ZString r;
    if (!text && !o.text)
        return r;
    r.take(ztext::concat(text, strlen(), o.text, o.strlen()));
    return r;
}

ZString ZString::operator+(const char* o) const
{
    return *this + ZString(o);
}

ZString ZString::operator+(char c) const
{
    const char buf[2] = {c, 0};
    return *this + ZString(buf);
}

ZString operator+(const char* a, const ZString& b)
{
    return ZString(a) + b;
}

ZString& ZString::operator+=(const ZString& o)
{
    if (!text) {
        if (&o != this)
            *this = o;
        return *this;
    }
    if (!o.text)
        return *this;
    take(ztext::concat(text, strlen(), o.text, o.strlen()));
    return *this;
}

ZString& ZString::operator+=(const char* o)
{
    return *this += ZString(o);
}

ZString& ZString::operator+=(char c)
{
    const char buf[2] = {c, 0};
    return *this += ZString(buf);
}

void ZString::concatenate(const char* s, int n)
{
    int add = 0;
    if (s && n > 0)
        while (add < n && s[add])
            ++add;
    const int l1 = strlen();
    char* a = new_array(l1 + add);
    if (l1)
        std::memcpy(a, text, size_t(l1));
    if (add)
        std::memcpy(a + l1, s, size_t(add));
    take(a);
}

bool ZString::write_data(const unsigned char* data, int n)
{
    if (n < 1 || !data)
        return true;
    // The stored length runs to the first NUL, as for every other string.
    const int l1 = strlen();
    if (n > 0x7FFFFFFE - l1)
        n = 0x7FFFFFFE - l1;
    char* a = new_array(l1 + n);
    if (l1)
        std::memcpy(a, text, size_t(l1));
    std::memcpy(a + l1, data, size_t(n));
    take(a);
    return true;
}

void ZString::copy_string(char* dst, const char* src)
{
    std::strcpy(dst, src);
}

ZString ZString::substr(int start, int count) const
{
    return ZString(text, start, count);
}

void ZString::strip_whitespace()
{
    const int len = strlen();
    int b = 0, e = len;
    while (b < e && is_posix_space((unsigned char)text[b]))
        ++b;
    while (e > b && is_posix_space((unsigned char)text[e - 1]))
        --e;
    if (e == b) {
        take(nullptr);
        return;
    }
    if (b > 0)
        std::memmove(text, text + b, size_t(e - b));
    text[e - b] = 0;
}

void ZString::to_upper()
{
    for (int i = 0, n = strlen(); i < n; ++i)
        text[i] = char(std::toupper((unsigned char)text[i]));
}

void ZString::to_lower()
{
    for (int i = 0, n = strlen(); i < n; ++i)
        text[i] = char(std::tolower((unsigned char)text[i]));
}

void ZString::substring_replace(const ZString& find, const ZString& replacement)
{
    if (!text)
        return;
    const int fl = find.strlen();
    if (fl == 0) {
        ZProgramErrorOutput::do_warn("Empty search text", "ZString", 470);
        return;
    }
    take(ztext::replace_all(text, strlen(), find.text, fl, replacement.text, replacement.strlen()));
}

void ZString::strip_cr()
{
    substring_replace("\r", ZString());
}

void ZString::expand_nl()
{
    substring_replace("\n", "\r\n");
}

void ZString::delete_right(int n, ZString* s)
{
    s->take(ztext::keep_left(s->text, s->strlen(), n, "ZString", 512));
}

void ZString::delete_left(int n, ZString* s)
{
    if (char* kept = ztext::keep_right(s->text, s->strlen(), n, "ZString", 526))
        s->take(kept);
}

void ZString::delete_ends(int start, int count, ZString* s)
{
    if (char* kept = ztext::keep_middle(s->text, s->strlen(), start, count, "ZString", 540))
        s->take(kept);
}

ZString ZString::delete_right(int n) const
{
    ZString r(*this);
    delete_right(n, &r);
    return r;
}

ZString ZString::delete_left(int n) const
{
    ZString r(*this);
    delete_left(n, &r);
    return r;
}

ZString ZString::delete_ends(int start, int count) const
{
    ZString r(*this);
    delete_ends(start, count, &r);
    return r;
}

int ZString::strpos(char c, int start) const
{
    return ztext::find_char(text, strlen(), c, start, "ZString", 604);
}

int ZString::strrpos(char c) const
{
    return ztext::rfind_char(text, strlen(), c);
}

int ZString::strpos(const char* t, int start) const
{
    return ztext::find_text(text, strlen(), t, start, "ZString", 628);
}

int ZString::find_substring(const char* s, const char* t)
{
    return ztext::find_text(s, ztext::length(s), t, 0, "ZString", 0);
}

bool ZString::to_float(double* out) const
{
    if (!text)
        return false;
    // Parse in the "C" locale: a decimal comma must never be read.
    locale_t old = uselocale(c_locale());
    double v = 0;
    const int n = std::sscanf(text, "%lf", &v);
    uselocale(old);
    if (n != 1)
        return false;
    *out = v;
    return true;
}

bool ZString::to_int64(long long* out, int* base_out) const
{
    if (strlen() == 0)
        return false;
    const unsigned char* p = (const unsigned char*)text;
    while (*p && std::isspace(*p))
        ++p;
    if (!*p)
        return false;
    bool neg = false;
    if (*p == '-') {
        neg = true;
        ++p;
    }
    int b = 10;
    if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        b = 2;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        b = 16;
        p += 2;
    }
    if (!*p)
        return false;
    unsigned long long v = 0;
    int ndigits = 0;
    for (;; ++p) {
        int d;
        const unsigned char c = *p;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (b == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (b == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (d >= b)
            break;
        v = v * (unsigned long long)b + (unsigned long long)d;
        ++ndigits;
    }
    if (ndigits == 0)
        return false;
    *out = neg ? (long long)(0ull - v) : (long long)v;
    if (base_out)
        *base_out = b;
    return true;
}

bool ZString::to_int(int* out, int* base_out) const
{
    long long v = 0;
    int b = 10;
    if (!to_int64(&v, &b) || v < -2147483648LL || v > 2147483647LL)
        return false;
    *out = int(v);
    if (base_out)
        *base_out = b;
    return true;
}

bool ZString::to_uint(unsigned int* out, int* base_out) const
{
    long long v = 0;
    int b = 10;
    if (!to_int64(&v, &b) || v < 0 || v >= 4294967296LL)
        return false;
    *out = (unsigned int)v;
    if (base_out)
        *base_out = b;
    return true;
}

void ZString::store(ZWStream& w) const
{
    if (strlen() == 0) {
        const unsigned char zero = 0;
        w.write_data(&zero, 1);
        return;
    }
    w.write_data((const unsigned char*)text, strlen() + 1);
}
