#include "ZLibrary/Core/ZString.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <strings.h>

ZString ZString::empty_string("");

namespace {

char* new_array(int len)
{
    char* a = new char[size_t(len) + 1];
    a[len] = 0;
    return a;
}

char* copy_of(const char* s, int len)
{
    char* a = new_array(len);
    if (len > 0)
        std::memcpy(a, s, size_t(len));
    return a;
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

// Slice rule shared by substr and the slicing constructors: sets *from and
// *n, or returns false for a null result.
bool slice(int len, int start, int count, int* from, int* n)
{
    const bool counted = count >= 0;
    if (start < 0) {
        start += len;
        if (start < 0) {
            // The part before the beginning is taken off the count; a
            // counted slice that lies wholly before it is empty.
            count += start;
            start = 0;
            if (counted && count < 0)
                return false;
        }
    }
    if (count >= 0) {
        if (start >= len)
            return false;
        int c = count;
        if (c > len - start)
            c = len - start;
        if (c <= 0)
            return false;
        *from = start;
        *n = c;
        return true;
    }
    if (start >= len)
        return false;
    *from = start;
    *n = len - start;
    return true;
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
    const int l1 = strlen(), l2 = o.strlen();
    char* a = new_array(l1 + l2);
    if (l1)
        std::memcpy(a, text, size_t(l1));
    if (l2)
        std::memcpy(a + l1, o.text, size_t(l2));
    r.take(a);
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
    const int l1 = strlen(), l2 = o.strlen();
    char* a = new_array(l1 + l2);
    std::memcpy(a, text, size_t(l1));
    if (l2)
        std::memcpy(a + l1, o.text, size_t(l2));
    take(a);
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
    const int len = strlen(), rl = replacement.strlen();
    long long matches = 0;
    for (int i = 0; i + fl <= len;) {
        if (std::memcmp(text + i, find.text, size_t(fl)) == 0) {
            ++matches;
            i += fl;
        } else {
            ++i;
        }
    }
    const long long newlen = len + matches * (rl - fl);
    if (newlen <= 0) {
        take(nullptr);
        return;
    }
    char* a = new_array(int(newlen));
    int o = 0;
    for (int i = 0; i < len;) {
        if (i + fl <= len && std::memcmp(text + i, find.text, size_t(fl)) == 0) {
            if (rl)
                std::memcpy(a + o, replacement.text, size_t(rl));
            o += rl;
            i += fl;
        } else {
            a[o++] = text[i++];
        }
    }
    take(a);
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
    const int len = s->strlen();
    if (n < 0) {
        ZProgramErrorOutput::do_warn("Negative count", "ZString", 512);
        n = 0;
    }
    if (n > len)
        n = len;
    s->take(copy_of(s->text, n));
}

void ZString::delete_left(int n, ZString* s)
{
    const int len = s->strlen();
    if (n < 0) {
        ZProgramErrorOutput::do_warn("Negative count", "ZString", 526);
        n = 0;
    }
    if (len < n)
        return;
    s->take(copy_of(s->text + (len - n), n));
}

void ZString::delete_ends(int start, int count, ZString* s)
{
    const int len = s->strlen();
    if (start < 0 || count < 0) {
        ZProgramErrorOutput::do_warn("Negative start or count", "ZString", 540);
        return;
    }
    if ((long long)start + count > len)
        return;
    s->take(copy_of(s->text + start, count));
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
    const int len = strlen();
    if (!text || start >= len)
        return -1;
    if (start < 0) {
        ZProgramErrorOutput::do_warn("Negative start", "ZString", 604);
        start = 0;
    }
    for (int i = start; i < len; ++i)
        if (text[i] == c)
            return i;
    return -1;
}

int ZString::strrpos(char c) const
{
    for (int i = strlen() - 1; i >= 0; --i)
        if (text[i] == c)
            return i;
    return -1;
}

int ZString::strpos(const char* t, int start) const
{
    const int len = strlen();
    if (!text || start >= len)
        return -1;
    if (start < 0) {
        ZProgramErrorOutput::do_warn("Negative start", "ZString", 628);
        start = 0;
    }
    if (!t || !*t)
        return start;
    const char* p = std::strstr(text + start, t);
    return p ? int(p - text) : -1;
}

int ZString::find_substring(const char* s, const char* t)
{
    if (!s || !*s)
        return -1;
    if (!t || !*t)
        return 0;
    const char* p = std::strstr(s, t);
    return p ? int(p - s) : -1;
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
