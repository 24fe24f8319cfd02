#include "ZLibrary/Core/ZUString.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ztextops.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <locale.h>

ZUString ZUString::empty_string("");

namespace {

using ztext::copy_of;
using ztext::slice;

wchar_t* new_array(int len)
{
    return ztext::new_array<wchar_t>(len);
}

// Codes below 128 follow the POSIX table; the rest the current locale.
inline bool is_space_code(wchar_t c)
{
    if ((unsigned long)c < 128)
        return c == 32 || (c >= 9 && c <= 13);
    return std::iswspace(wint_t(c)) != 0;
}

locale_t c_locale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

}  // namespace

void ZUString::take(wchar_t* array) noexcept
{
    delete[] text;
    text = array;
}

ZUString::ZUString(const wchar_t* w)
{
    if (w)
        text = copy_of(w, find_char_length(w));
}

ZUString::ZUString(const char* s)
{
    const int len = s ? int(std::strlen(s)) : 0;
    text = new_array(len);
    for (int i = 0; i < len; ++i)
        text[i] = wchar_t((unsigned char)s[i]);
}

ZUString::ZUString(const wchar_t* w, int n)
{
    if (!w || n == 0)
        return;
    const int len = find_char_length(w);
    if (n < 0 || n > len)
        n = len;
    text = copy_of(w, n);
}

ZUString::ZUString(const ZUString& w, int n) : ZUString(w.text, n) {}

ZUString::ZUString(const wchar_t* w, int start, int count)
{
    int from = 0, n = 0;
    if (slice(find_char_length(w), start, count, &from, &n))
        text = copy_of(w + from, n);
}

ZUString::ZUString(const ZUString& w, int start, int count) : ZUString(w.text, start, count) {}

ZUString::ZUString(int n, wchar_t c)
{
    if (n < 0) {
        ZProgramErrorOutput::do_warn("Negative count", "ZUString", 118);
        n = 0;
    }
    text = new_array(n);
    for (int i = 0; i < n; ++i)
        text[i] = c;
}

ZUString::ZUString(const ZUString& w)
{
    if (w.text)
        text = copy_of(w.text, w.strlen());
}

ZUString::ZUString(ZUString&& w) noexcept : text(w.text)
{
    w.text = nullptr;
}

ZUString::~ZUString()
{
    delete[] text;
}

ZUString& ZUString::operator=(const ZUString& w)
{
    if (this != &w)
        take(w.text ? copy_of(w.text, w.strlen()) : nullptr);
    return *this;
}

ZUString& ZUString::operator=(ZUString&& w) noexcept
{
    if (this != &w) {
        take(w.text);
        w.text = nullptr;
    }
    return *this;
}

ZUString& ZUString::operator=(const wchar_t* w)
{
    if (w != text)
        take(w ? copy_of(w, find_char_length(w)) : nullptr);
    return *this;
}

void ZUString::clear()
{
    take(nullptr);
}

void ZUString::set_null()
{
    take(nullptr);
}

void ZUString::from_mbstring(const char* s)
{
    take(nullptr);
    if (!s)
        return;
    const size_t n = std::mbstowcs(nullptr, s, 0);
    if (n == size_t(-1) || n == 0 || n > 0x7FFFFFFEu)
        return;
    wchar_t* a = new_array(int(n));
    const size_t m = std::mbstowcs(a, s, n);
    if (m != n) {
        delete[] a;
        return;
    }
    a[n] = 0;
    take(a);
}

int ZUString::find_char_length(const wchar_t* w)
{
    return w ? int(std::wcslen(w)) : 0;
}

wchar_t ZUString::inq_char_at(int i) const
{
    if (i < 0 || i >= strlen())
        return 0;
    return text[i];
}

int ZUString::compare(const ZUString& o) const
{
    const bool e1 = strlen() == 0, e2 = o.strlen() == 0;
    if (!e1 && !e2)
        return std::wcscmp(text, o.text);
    if (!e1)
        return 1;
    if (!e2)
        return -1;
    return 0;
}

int ZUString::compare_no_case(const ZUString& o) const
{
    const bool e1 = strlen() == 0, e2 = o.strlen() == 0;
    if (!e1 && !e2) {
        ZUString a(*this), b(o);
        a.to_lower();
        b.to_lower();
        return std::wcscmp(a.text, b.text);
    }
    if (!e1)
        return 1;
    if (!e2)
        return -1;
    return 0;
}

bool ZUString::inq_is_equal(const ZUString& o) const
{
    const bool e1 = strlen() == 0, e2 = o.strlen() == 0;
    if (e1 || e2)
        return e1 && e2;
    return std::wcscmp(text, o.text) == 0;
}

bool ZUString::inq_is_equal_no_case(const ZUString& o) const
{
    return compare_no_case(o) == 0;
}

bool ZUString::operator==(const wchar_t* o) const
{
    const bool e1 = strlen() == 0, e2 = find_char_length(o) == 0;
    if (e1 || e2)
        return e1 && e2;
    return std::wcscmp(text, o) == 0;
}

bool ZUString::operator<(const ZUString& o) const
{
    if (strlen() != 0)
        return o.strlen() != 0 && std::wcscmp(text, o.text) < 0;
    return o.strlen() != 0;
}

bool ZUString::operator>(const ZUString& o) const
{
    if (strlen() != 0)
        return o.strlen() == 0 || std::wcscmp(text, o.text) > 0;
    return false;
}

ZUString ZUString::operator+(const ZUString& o) const
{
    ZUString r;
    if (!text && !o.text)
        return r;
    r.take(ztext::concat(text, strlen(), o.text, o.strlen()));
    return r;
}

ZUString ZUString::operator+(const wchar_t* o) const
{
    return *this + ZUString(o);
}

ZUString ZUString::operator+(wchar_t c) const
{
    const wchar_t buf[2] = {c, 0};
    return *this + ZUString(buf);
}

ZUString operator+(const wchar_t* a, const ZUString& b)
{
    return ZUString(a) + b;
}

ZUString& ZUString::operator+=(const ZUString& o)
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

ZUString& ZUString::operator+=(const wchar_t* o)
{
    return *this += ZUString(o);
}

ZUString& ZUString::operator+=(wchar_t c)
{
    const wchar_t buf[2] = {c, 0};
    return *this += ZUString(buf);
}

void ZUString::concatenate(const wchar_t* w, int n)
{
    int add = 0;
    if (w) {
        const int wl = find_char_length(w);
        if (n > wl) {
            ZProgramErrorOutput::do_warn("Count beyond the text", "ZUString", 300);
            n = wl;
        }
        add = n < 0 ? wl : n;
    }
    const int l1 = strlen();
    wchar_t* a = new_array(l1 + add);
    if (l1)
        std::wmemcpy(a, text, size_t(l1));
    if (add)
        std::wmemcpy(a + l1, w, size_t(add));
    take(a);
}

ZUString& ZUString::operator<<(const ZUString& w)
{
    return *this += w;
}

ZUString& ZUString::operator<<(const wchar_t* w)
{
    return *this += w;
}

ZUString& ZUString::operator<<(const char* s)
{
    return *this += ZUString(s);
}

ZUString& ZUString::operator<<(int v)
{
    wchar_t buf[16];
    int n = 0;
    unsigned int m = v < 0 ? 0u - (unsigned int)v : (unsigned int)v;
    do {
        buf[n++] = wchar_t(L'0' + m % 10);
        m /= 10;
    } while (m);
    if (v < 0)
        buf[n++] = L'-';
    wchar_t out[16];
    for (int i = 0; i < n; ++i)
        out[i] = buf[n - 1 - i];
    out[n] = 0;
    return *this += out;
}

void ZUString::copy_string(wchar_t* dst, const wchar_t* src)
{
    std::wcscpy(dst, src);
}

ZUString ZUString::substr(int start, int count) const
{
    return ZUString(text, start, count);
}

void ZUString::strip_whitespace()
{
    const int len = strlen();
    int b = 0, e = len;
    while (b < e && is_space_code(text[b]))
        ++b;
    while (e > b && is_space_code(text[e - 1]))
        --e;
    if (e == b) {
        take(nullptr);
        return;
    }
    if (b > 0)
        std::wmemmove(text, text + b, size_t(e - b));
    text[e - b] = 0;
}

void ZUString::to_upper()
{
    for (int i = 0, n = strlen(); i < n; ++i)
        text[i] = wchar_t(std::towupper(wint_t(text[i])));
}

void ZUString::to_lower()
{
    for (int i = 0, n = strlen(); i < n; ++i)
        text[i] = wchar_t(std::towlower(wint_t(text[i])));
}

void ZUString::substring_replace(const ZUString& find, const ZUString& replacement)
{
    if (!text)
        return;
    const int fl = find.strlen();
    if (fl == 0) {
        ZProgramErrorOutput::do_warn("Empty search text", "ZUString", 470);
        return;
    }
    take(ztext::replace_all(text, strlen(), find.text, fl, replacement.text, replacement.strlen()));
}

void ZUString::strip_cr()
{
    substring_replace(L"\r", ZUString());
}

void ZUString::expand_nl()
{
    substring_replace(L"\n", L"\r\n");
}

void ZUString::delete_right(int n, ZUString* s)
{
    s->take(ztext::keep_left(s->text, s->strlen(), n, "ZUString", 512));
}

void ZUString::delete_left(int n, ZUString* s)
{
    if (wchar_t* kept = ztext::keep_right(s->text, s->strlen(), n, "ZUString", 526))
        s->take(kept);
}

void ZUString::delete_ends(int start, int count, ZUString* s)
{
    if (wchar_t* kept = ztext::keep_middle(s->text, s->strlen(), start, count, "ZUString", 540))
        s->take(kept);
}

ZUString ZUString::delete_right(int n) const
{
    ZUString r(*this);
    delete_right(n, &r);
    return r;
}

ZUString ZUString::delete_left(int n) const
{
    ZUString r(*this);
    delete_left(n, &r);
    return r;
}

ZUString ZUString::delete_ends(int start, int count) const
{
    ZUString r(*this);
    delete_ends(start, count, &r);
    return r;
}

int ZUString::strpos(wchar_t c, int start) const
{
    return ztext::find_char(text, strlen(), c, start, "ZUString", 604);
}

int ZUString::strrpos(wchar_t c) const
{
    return ztext::rfind_char(text, strlen(), c);
}

int ZUString::strpos(const wchar_t* t, int start) const
{
    return ztext::find_text(text, strlen(), t, start, "ZUString", 628);
}

int ZUString::find_substring(const wchar_t* s, const wchar_t* t)
{
    return ztext::find_text(s, ztext::length(s), t, 0, "ZUString", 0);
}

bool ZUString::inq_contains(const ZUString& t) const
{
    if (strlen() == 0)
        return false;
    if (t.strlen() == 0)
        return true;
    return std::wcsstr(text, t.text) != nullptr;
}

bool ZUString::to_float(double* out) const
{
    if (!text)
        return false;
    locale_t old = uselocale(c_locale());
    double v = 0;
    const int n = std::swscanf(text, L"%lf", &v);
    uselocale(old);
    if (n != 1)
        return false;
    *out = v;
    return true;
}

bool ZUString::to_int64(long long* out, int* base_out) const
{
    if (strlen() == 0)
        return false;
    const wchar_t* p = text;
    while (*p && is_space_code(*p))
        ++p;
    if (!*p)
        return false;
    bool neg = false;
    if (*p == L'-') {
        neg = true;
        ++p;
    }
    int b = 10;
    if (p[0] == L'0' && (p[1] == L'b' || p[1] == L'B')) {
        b = 2;
        p += 2;
    } else if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        b = 16;
        p += 2;
    }
    if (!*p)
        return false;
    unsigned long long v = 0;
    int ndigits = 0;
    for (;; ++p) {
        int d;
        const wchar_t c = *p;
        if (c >= L'0' && c <= L'9')
            d = int(c - L'0');
        else if (b == 16 && c >= L'a' && c <= L'f')
            d = int(c - L'a') + 10;
        else if (b == 16 && c >= L'A' && c <= L'F')
            d = int(c - L'A') + 10;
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

bool ZUString::to_int(int* out, int* base_out) const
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

bool ZUString::to_uint(unsigned int* out, int* base_out) const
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
