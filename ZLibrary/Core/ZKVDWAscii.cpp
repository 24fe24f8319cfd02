/*
 * Turns documents into text. write_kvd walks the entries, write_kv writes each name with its value
 * or bracketed array, and write_kvkvd_elem comes back to write_kvd for nested documents.
 * Everything leaves through out, which clears m_ok when the stream refuses data; nothing here sets
 * it again, so later calls report failure too. write_array_start sets the line layout that
 * write_array_separator and write_array_end follow.
 */
#include "ZLibrary/Core/ZKVDWAscii.h"

#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDRAscii.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZKVString.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZWStream.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

const char k_hex_digits[] = "0123456789ABCDEF";

bool reads_back_as(std::string const& text, double v)
{
    double parsed = 0.0;
    if (!ZKVDRAscii::parse_float(text.c_str(), &parsed))
        return false;
    // Zero and minus zero compare equal, so the sign is checked apart; otherwise -0.0 could lose
    // it.
    return parsed == v && std::signbit(parsed) == std::signbit(v);
}

std::string chars_of(double v, std::chars_format fmt, int precision)
{
    // The longest text asked for is a sign, 309 digits, a point and 500 decimals, as format_float
    // limits the precision. A negative precision asks for the shortest digits that give the same
    // value back.
    char buffer[1200];
    std::to_chars_result r = precision < 0
                                 ? std::to_chars(buffer, buffer + sizeof buffer, v, fmt)
                                 : std::to_chars(buffer, buffer + sizeof buffer, v, fmt, precision);
    if (r.ec != std::errc())
        return std::string();
    return std::string(buffer, r.ptr);
}

// The parser tells floating-point from integer numbers by the point.
void ensure_point(std::string* text, bool scientific)
{
    if (text->find('.') != std::string::npos)
        return;
    if (scientific) {
        size_t e = text->find_first_of("eE");
        // 1e+20 becomes 1.0e+20, while a fixed 5 becomes "5." below.
        text->insert(e == std::string::npos ? text->size() : e, ".0");
    } else {
        text->push_back('.');
    }
}

std::string digits_of(uint64_t v, unsigned base)
{
    char buffer[72];
    int n = 0;
    // The loop runs at least once so that zero gives "0". Digits come out lowest first, 13 in base
    // 2 as 1, 0, 1, 1, and are turned round below; 64 binary digits fit the buffer.
    do {
        buffer[n++] = k_hex_digits[v % base];
        v /= base;
    } while (v != 0);
    std::string s;
    s.reserve(static_cast<size_t>(n));
    while (n > 0)
        s.push_back(buffer[--n]);
    return s;
}

void append_escaped(std::string* s, unsigned char c, char quote)
{
    switch (c) {
    case '\n': *s += "\\n"; break;
    case '\r': *s += "\\r"; break;
    case '\\': *s += "\\\\"; break;
    default:
        if (c == static_cast<unsigned char>(quote)) {
            s->push_back('\\');
            s->push_back(quote);
        } else {
            s->push_back(static_cast<char>(c));
        }
        break;
    }
}

// Names the parser collects: letters, digits, "_" and blanks, without
// blanks at either end.
bool readable_name(ZString const& name)
{
    int n = name.strlen();
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name.inq_char_at(i));
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || ZKVDRAscii::is_blank_char(c);
        if (!ok)
            return false;
    }
    // An empty name passes; the test keeps the end checks from indexing into it.
    if (n > 0) {
        if (ZKVDRAscii::is_blank_char(static_cast<unsigned char>(name.inq_char_at(0))) ||
            ZKVDRAscii::is_blank_char(static_cast<unsigned char>(name.inq_char_at(n - 1))))
            return false;
    }
    return true;
}

}  // namespace

ZKVDWAscii::ZKVDWAscii(ZWStream* stream)
    : m_stream(stream), m_line_count(0), m_per_line(1), m_broken(false), m_ok(true)
{
}

ZKVDWAscii::~ZKVDWAscii() = default;

void ZKVDWAscii::out(const char* text, size_t n)
{
    if (n == 0 || !m_stream)
        return;
    if (!m_stream->put(reinterpret_cast<const unsigned char*>(text), static_cast<int>(n)))
        m_ok = false;
}

bool ZKVDWAscii::write_header()
{
    ZData header = inq_zkvd_ascii_header();
    out(reinterpret_cast<const char*>(header.inq_data()), static_cast<size_t>(header.inq_nbytes()));
    return m_ok;
}

bool ZKVDWAscii::write_kvd(ZKVD const* kvd)
{
    write_kvd_start();
    // A null document is written as an empty one, so the braces are still there for the enclosing
    // entry.
    if (kvd) {
        for (ZKV const* kv : *kvd)
            write_kv(kv);
    }
    write_kvd_end();
    return m_ok;
}

void ZKVDWAscii::write_kvd_start() { out("{\n", 2); }

void ZKVDWAscii::write_kvd_end() { out("}\n", 2); }

void ZKVDWAscii::write_key(ZString const& name)
{
    if (!readable_name(name))
        ZProgramErrorOutput::do_warn(
            ZUString("Key name holds characters that the text form cannot read back."),
            "ZKVDWAscii", 121);
    out(static_cast<const char*>(name) ? static_cast<const char*>(name) : "",
        static_cast<size_t>(name.strlen()));
    out(": ", 2);
}

void ZKVDWAscii::write_kv(ZKV const* kv)
{
    zkv_t type = kv->inq_type();
    if (type < ZKV_INTEGER || type > ZKV_OBJECTPTR) {
        // Nothing of the entry is written: a key without a value would
        // make the whole document unreadable.
        ZProgramErrorOutput::do_warn(ZUString("Unknown ZKV type."), "ZKVDWAscii", 143);
        return;
    }
    write_key(kv->inq_name());
    int n = kv->inq_no_elems();
    // An array of one looks the same as a single value, as in "size: 5;". A nested document needs
    // no semicolon, for its closing brace ends the entry; a longer array ends with its bracket.
    if (n == 1) {
        write_kv_elem(kv, 0);
        if (type != ZKV_KVD)
            write_kv_separator();
        return;
    }
    write_array_start(kv);
    if (n <= 0) {
        write_empty_array(kv);
    } else {
        for (int i = 0; i < n; ++i) {
            write_kv_elem(kv, i);
            if (i + 1 < n)
                write_array_separator();
        }
    }
    write_array_end();
}

void ZKVDWAscii::write_kv_separator() { out(";\n", 2); }

void ZKVDWAscii::write_array_start(ZKV const* kv)
{
    m_line_count = 0;
    m_per_line = 1;
    m_broken = false;
    out("[", 1);
    // Numbers start right after the bracket, eight to a line; other kinds get a line each.
    if (kv->inq_type() == ZKV_INTEGER || kv->inq_type() == ZKV_FLOAT)
        m_per_line = 8;
    else
        out("\n", 1);
}

void ZKVDWAscii::write_array_separator()
{
    ++m_line_count;
    // With ten integers the eighth separator breaks the line, and the last two follow on the next.
    if (m_line_count >= m_per_line) {
        m_line_count = 0;
        m_broken = true;
        out(",\n", 2);
    } else {
        out(", ", 2);
    }
}

void ZKVDWAscii::write_empty_array(ZKV const* kv)
{
    // With no element to show the type, the letter after the star carries it: an empty integer
    // array is "[*I]".
    switch (kv->inq_type()) {
    case ZKV_INTEGER: out("*I", 2); break;
    case ZKV_FLOAT: out("*F", 2); break;
    case ZKV_STRING: out("*S", 2); break;
    case ZKV_DATA: out("*D", 2); break;
    case ZKV_KVD: out("*O", 2); break;
    default: break;
    }
}

void ZKVDWAscii::write_array_end()
{
    // Puts the bracket on a line of its own after a broken array; three integers stay as "[1, 2,
    // 3]".
    if (m_broken)
        out("\n", 1);
    out("]\n", 2);
}

void ZKVDWAscii::write_kv_elem(ZKV const* kv, int i)
{
    switch (kv->inq_type()) {
    case ZKV_INTEGER: write_kvinteger_elem(kv, i); break;
    case ZKV_FLOAT: write_kvfloat_elem(kv, i); break;
    case ZKV_STRING: write_kvstring_elem(kv, i); break;
    case ZKV_DATA: write_kvdata_elem(kv, i); break;
    case ZKV_KVD: write_kvkvd_elem(kv, i); break;
    case ZKV_OBJECTPTR: write_kvobjectptr_elem(kv, i); break;
    default:
        ZProgramErrorOutput::do_warn(ZUString("Unknown ZKV type."), "ZKVDWAscii", 143);
        break;
    }
}

std::string ZKVDWAscii::format_integer(int v, bool is_unsigned, intf_t format)
{
    // Signed values are widened with their sign, unsigned ones with zeros: -1 in hexadecimal is
    // sixteen F digits when signed and eight when unsigned.
    uint64_t bits = is_unsigned ? static_cast<uint64_t>(static_cast<uint32_t>(v))
                                : static_cast<uint64_t>(static_cast<int64_t>(v));
    switch (format) {
    case INTF_BINARY: return "0b" + digits_of(bits, 2);
    case INTF_HEX: return "0x" + digits_of(bits, 16);
    case INTF_CHAR: {
        std::string s = "'";
        append_escaped(&s, static_cast<unsigned char>(v & 0xFF), '\'');
        s.push_back('\'');
        return s;
    }
    default:
        // Decimal, also for formats this writer does not know, so that the
        // value can still be read back.
        if (is_unsigned)
            return digits_of(bits, 10);
        // Negating in 64 bits matters for -2147483648, whose positive counterpart does not fit an
        // int.
        if (v < 0)
            return "-" + digits_of(static_cast<uint64_t>(-static_cast<int64_t>(v)), 10);
        return digits_of(bits, 10);
    }
}

std::string ZKVDWAscii::format_float(double v, floatf_t format, int precision)
{
    // NaN and the infinities must leave before ensure_point, which would add a point to the word.
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    // chars_of takes a negative precision as a request for shortest digits, and its buffer relies
    // on the upper limit.
    if (precision < 0)
        precision = 0;
    if (precision > 500)
        precision = 500;
    double mag = std::fabs(v);
    // Automatic format is fixed from 0.001 up to but not including 1000; zero falls below that and
    // becomes scientific.
    bool scientific =
        format == FLOATF_SCIENTIFIC || (format == FLOATF_AUTO && (mag < 0.001 || mag >= 1000.0));
    std::chars_format cf = scientific ? std::chars_format::scientific : std::chars_format::fixed;
    // Scientific precision counts the digit before the point: precision 6 writes 1234.5 as
    // 1.23450e+03, but a fixed 0.5 as 0.500000.
    std::string text = chars_of(v, cf, scientific ? (precision > 0 ? precision - 1 : 0) : precision);
    // Rounding must not change the value: a third at precision 6 gives 0.333333, which reads back
    // differently, so 0.3333333333333333 is written instead.
    if (text.empty() || !reads_back_as(text, v))
        text = chars_of(v, cf, -1);
    ensure_point(&text, scientific);
    return text;
}

void ZKVDWAscii::write_kvinteger_elem(ZKV const* kv, int i)
{
    ZKVInteger const* k = static_cast<ZKVInteger const*>(kv);
    out(format_integer(k->inq_raw(i), k->inq_is_unsigned(), k->inq_format()));
}

void ZKVDWAscii::write_kvfloat_elem(ZKV const* kv, int i)
{
    ZKVFloat const* k = static_cast<ZKVFloat const*>(kv);
    out(format_float(k->inq_raw(i), k->inq_format(), k->inq_precision()));
}

void ZKVDWAscii::write_kvstring_elem(ZKV const* kv, int i)
{
    ZString const& s = static_cast<ZKVString const*>(kv)->inq_raw(i);
    std::string text = "\"";
    int n = s.strlen();
    text.reserve(static_cast<size_t>(n) + 2);
    for (int j = 0; j < n; ++j)
        append_escaped(&text, static_cast<unsigned char>(s.inq_char_at(j)), '"');
    text.push_back('"');
    out(text);
}

void ZKVDWAscii::write_kvdata_elem(ZKV const* kv, int i)
{
    ZData const& d = static_cast<ZKVData const*>(kv)->inq_raw(i);
    int n = d.inq_nbytes();
    const unsigned char* bytes = d.inq_data();
    if (n <= 0 || !bytes) {
        out("$*", 2);
        return;
    }
    std::string text;
    text.reserve(static_cast<size_t>(n) * 2 + static_cast<size_t>(n / 16) * 2 + 4);
    // Twenty bytes give a line break, $ with 32 digits, another break and $ with 8 digits; sixteen
    // or fewer stay on the current line.
    if (n > 16)
        text.push_back('\n');
    for (int j = 0; j < n; ++j) {
        if (j % 16 == 0) {
            if (j > 0)
                text.push_back('\n');
            text.push_back('$');
        }
        text.push_back(k_hex_digits[bytes[j] >> 4]);
        text.push_back(k_hex_digits[bytes[j] & 0x0F]);
    }
    out(text);
}

void ZKVDWAscii::write_kvkvd_elem(ZKV const* kv, int i)
{
    ZKVD const* d = static_cast<ZKVKVD const*>(kv)->inq_raw(i);
    // Nested documents keep this writer's state apart from the line state
    // of the enclosing array.
    int line_count = m_line_count;
    int per_line = m_per_line;
    bool broken = m_broken;
    write_kvd(d);
    // An array inside d has reset these fields in write_array_start; unrestored, the next
    // separator could follow its eight-per-line layout.
    m_line_count = line_count;
    m_per_line = per_line;
    m_broken = broken;
}

void ZKVDWAscii::write_kvobjectptr_elem(ZKV const* kv, int)
{
    out("@" + std::to_string(static_cast<ZKVObjectPtr const*>(kv)->inq_id()));
}
