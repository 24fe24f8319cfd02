/*
 * Parses the text form of a document with one character of look-ahead on the stream. The loop in
 * ZKVDR calls read_keyname() and then read_kv(), which picks a reader by the value's first
 * character and leaves that character for the reader to take. The readers collect elements until
 * more_elements() reports the end: ';' closes a single value and ']' an array, while a nested
 * document ends at its own '}'. Syntax errors leave as ZKVDRException.
 */
#include "ZLibrary/Core/ZKVDRAscii.h"

#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDRException.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZKVString.h"
#include "ZLibrary/Core/ZRStream.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>

namespace {

locale_t c_locale()
{
    // Created once and kept for the life of the process; it is null if newlocale() fails.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Blanks count as name characters, so a name may have blanks inside, and read_run() also carries
// on across blanks between hex bytes.
bool is_name_char(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || ZKVDRAscii::is_blank_char(c);
}

int hex_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string trimmed(std::string const& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && ZKVDRAscii::is_blank_char(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && ZKVDRAscii::is_blank_char(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// "nan", "inf" and "infinity" with an optional sign, in any letter case.
bool is_non_finite(std::string const& text)
{
    // Trimming matters because read_number() hands over the raw text up to the next stop, blanks
    // included.
    std::string t = trimmed(text);
    if (!t.empty() && (t[0] == '+' || t[0] == '-'))
        t.erase(0, 1);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return t == "nan" || t == "inf" || t == "infinity";
}

ZString to_zstring(std::string const& s)
{
    ZString z;
    z.set_from_data(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    return z;
}

bool text_to_int(std::string const& s, int* value)
{
    ZString z = to_zstring(s);
    return z.to_int(value, nullptr);
}

}  // namespace

ZKVDRAscii::ZKVDRAscii(ZRStream* stream) : ZKVDR(stream) {}

ZKVDRAscii::~ZKVDRAscii() = default;

// The C locale keeps '.' as the decimal point whatever locale the program has set. Fails, leaving
// *value alone, when no number can be read at the start of the text; value may be null for a mere
// test.
bool ZKVDRAscii::parse_float(const char* text, double* value)
{
    if (!text)
        return false;
    char* end = nullptr;
    locale_t loc = c_locale();
    if (!loc)
        return false;
    double v = strtod_l(text, &end, loc);
    if (end == text)
        return false;
    if (value)
        *value = v;
    return true;
}

ZUString ZKVDRAscii::inq_location_desc() const
{
    return m_stream ? m_stream->inq_location_desc(false) : ZUString("");
}

void ZKVDRAscii::skip_blanks()
{
    // Loops because blanks and '#' comments can alternate. A comment runs through its newline or
    // to the end of input, and the first other character stays unread.
    for (;;) {
        int c = m_stream->peek_char();
        if (c < 0)
            return;
        if (is_blank_char(c)) {
            m_stream->read_char();
        } else if (c == '#') {
            do {
                c = m_stream->read_char();
            } while (c >= 0 && c != '\n');
        } else {
            return;
        }
    }
}

int ZKVDRAscii::peek_next()
{
    skip_blanks();
    return m_stream->peek_char();
}

int ZKVDRAscii::take_next()
{
    skip_blanks();
    return m_stream->read_char();
}

// Appends characters to text up to one of stops, which is left unread and returned; -1 means the
// input ended first. With escapes, the character after a backslash is taken without the stop test,
// so \" does not end a string; n, r and t become control characters and others stand for
// themselves.
int ZKVDRAscii::read_to(const char* stops, std::string* text, bool escapes)
{
    for (;;) {
        int c = m_stream->peek_char();
        if (c < 0)
            return -1;
        // strchr() also matches the terminating zero of stops, so a zero byte in the input has to
        // be kept away from it.
        if (c != 0 && std::strchr(stops, c))
            return c;
        m_stream->read_char();
        if (escapes && c == '\\') {
            int e = m_stream->read_char();
            if (e < 0)
                return -1;
            if (e == 'n')
                e = '\n';
            else if (e == 'r')
                e = '\r';
            else if (e == 't')
                e = '\t';
            text->push_back(static_cast<char>(e));
        } else {
            text->push_back(static_cast<char>(c));
        }
    }
}

int ZKVDRAscii::read_run(std::string* text)
{
    for (;;) {
        int c = m_stream->peek_char();
        if (c < 0)
            return -1;
        if (!is_name_char(c))
            return c;
        text->push_back(static_cast<char>(m_stream->read_char()));
    }
}

// Always throws, which is why more_elements() can end in a call to it without returning a value.
void ZKVDRAscii::fail_char(ZString const& name, int c)
{
    throw ZKVDRException(this, name, static_cast<char>(c));
}

// Consumes the separator after an element. For [1, 2] it returns true at ',' and false at ']'; a
// ';' inside an array or a ',' after a single value is an error. No ';' is read after ']'.
bool ZKVDRAscii::more_elements(ZString const& name, bool array)
{
    int c = take_next();
    if (array) {
        if (c == ']')
            return false;
        if (c == ',')
            return true;
    } else if (c == ';') {
        return false;
    }
    fail_char(name, c);
}

bool ZKVDRAscii::read_kvd_start()
{
    if (peek_next() != '{')
        return false;
    m_stream->read_char();
    return true;
}

bool ZKVDRAscii::read_kvd_end()
{
    if (peek_next() != '}')
        return false;
    m_stream->read_char();
    return true;
}

bool ZKVDRAscii::read_keyname(ZString* name)
{
    skip_blanks();
    std::string run;
    // The run stops at the first character that cannot be in a name. ':' makes it a name, with
    // outer blanks trimmed; '}' right away means no further entry and stays unread for
    // read_kvd_end(). End of input or another character throws.
    int c = read_run(&run);
    if (c == ':') {
        m_stream->read_char();
        *name = to_zstring(trimmed(run));
        return true;
    }
    if (c == '}' && run.empty())
        return false;
    throw ZKVDRException(this, ZKVDR_MISSING_KEYNAME);
}

ZKV* ZKVDRAscii::read_kv(ZString const& name)
{
    int c = peek_next();
    bool array = false;
    if (c == '[') {
        m_stream->read_char();
        array = true;
        c = peek_next();
    }
    switch (c) {
    case '"': return read_string(name, array);
    case '$': return read_data(name, array);
    case '\'': return read_char(name, array);
    // No array flag is passed: the reader demands ';' after the number, so [@5] is refused.
    case '@': return read_kvobjectptr(name);
    case '{': return read_kvkvd(name, array);
    case '*':
        if (array)
            return read_empty_array(name);
        return read_number(name, array);
    default: return read_number(name, array);
    }
}

ZKV* ZKVDRAscii::read_number(ZString const& name, bool array)
{
    std::vector<int> ints;
    std::vector<double> floats;
    bool first = true;
    bool is_float_array = false;
    bool more = true;
    while (more) {
        std::string text;
        read_to(",];", &text, true);
        bool non_finite = is_non_finite(text);
        int iv = 0;
        if (!non_finite && !text.empty() && text[0] == '-' && !text_to_int(text, &iv))
            throw ZKVDRException(this, ZKVDR_BAD_INTEGER, name);
        // A point or a non-finite word makes a float; 1e5 has no point and takes the integer path.
        bool is_float = non_finite || text.find('.') != std::string::npos;
        if (first) {
            is_float_array = is_float;
            first = false;
        } else if (is_float != is_float_array) {
            // The first element fixes the kind of the array: [1, 2.0] throws at the second
            // element.
            throw ZKVDRException(this, ZKVDR_MIXED_TYPES, name);
        }
        if (is_float) {
            double dv = 0.0;
            if (!parse_float(text.c_str(), &dv))
                throw ZKVDRException(this, ZKVDR_BAD_FLOAT, name);
            floats.push_back(dv);
        } else {
            if (!text_to_int(text, &iv))
                throw ZKVDRException(this, ZKVDR_BAD_INTEGER, name);
            ints.push_back(iv);
        }
        more = more_elements(name, array);
    }
    if (is_float_array)
        return new ZKVFloat(name, floats, FLOATF_AUTO, 6);
    return new ZKVInteger(name, ints, INTF_DECIMAL, 0);
}

ZKV* ZKVDRAscii::read_string(ZString const& name, bool array)
{
    std::vector<ZString> values;
    bool more = true;
    while (more) {
        int c = take_next();
        if (c != '"')
            fail_char(name, c);
        std::string text;
        // A raw line break stops the text as well, so an unclosed string fails at the end of its
        // line; a break inside a string can be written as \n.
        int stop = read_to("\"\n", &text, true);
        if (stop != '"')
            fail_char(name, '"');
        m_stream->read_char();
        values.push_back(to_zstring(text));
        more = more_elements(name, array);
    }
    return new ZKVString(name, std::move(values));
}

ZKV* ZKVDRAscii::read_char(ZString const& name, bool array)
{
    std::vector<char> values;
    bool more = true;
    while (more) {
        int c = take_next();
        if (c != '\'')
            fail_char(name, c);
        std::string text;
        int stop = read_to("'\n", &text, true);
        if (stop != '\'' && text.size() != 1)
            fail_char(name, stop);
        // Two quotes with nothing between them stand for the zero character.
        values.push_back(text.empty() ? '\0' : text[0]);
        m_stream->read_char();
        more = more_elements(name, array);
    }
    return new ZKVInteger(name, values.data(), static_cast<int>(values.size()), INTF_CHAR, 0);
}

// Turns pairs of hex digits into bytes and appends them to block. Blanks may separate bytes but
// not the two digits of one: "0A ff" gives 10 and 255, "0 A" fails at the blank, and "0Af" throws
// ZKVDR_DATA_ENDS_IN_BYTE.
void ZKVDRAscii::add_data_from_string(ZString const& name, std::string const& run,
                                      std::vector<unsigned char>* block)
{
    size_t i = 0;
    size_t n = run.size();
    for (;;) {
        while (i < n && is_blank_char(static_cast<unsigned char>(run[i])))
            ++i;
        if (i >= n)
            return;
        int hi = hex_value(static_cast<unsigned char>(run[i]));
        if (hi < 0)
            fail_char(name, static_cast<unsigned char>(run[i]));
        ++i;
        if (i >= n)
            throw ZKVDRException(this, ZKVDR_DATA_ENDS_IN_BYTE, name);
        int lo = hex_value(static_cast<unsigned char>(run[i]));
        if (lo < 0)
            fail_char(name, static_cast<unsigned char>(run[i]));
        ++i;
        block->push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
}

ZKV* ZKVDRAscii::read_data(ZString const& name, bool array)
{
    std::vector<ZData> values;
    bool more = true;
    while (more) {
        std::vector<unsigned char> block;
        // One block may be written as several runs, each opened by '$': $0A$FF gives two bytes.
        // The '$' that stops a run is left for the next round, and $* writes an empty block.
        for (;;) {
            int c = take_next();
            if (c != '$')
                fail_char(name, c);
            std::string run;
            int stop = read_run(&run);
            if (stop == '*') {
                m_stream->read_char();
                break;
            }
            add_data_from_string(name, run, &block);
            if (stop != '$')
                break;
        }
        values.emplace_back(block.empty() ? nullptr : block.data(), static_cast<int>(block.size()));
        more = more_elements(name, array);
    }
    return new ZKVData(name, std::move(values));
}

ZKV* ZKVDRAscii::read_kvkvd(ZString const& name, bool array)
{
    std::vector<ZKVD*> docs;
    // Deletes the documents read so far if a later step throws, as docs holds plain pointers.
    struct Owner
    {
        std::vector<ZKVD*>* v;
        ~Owner()
        {
            if (v)
                for (ZKVD* d : *v)
                    delete d;
        }
    } owner{&docs};
    for (;;) {
        ZKVD* d = read_kvd();
        if (!d)
            fail_char(name, peek_next());
        docs.push_back(d);
        if (!array)
            break;
        int c = take_next();
        if (c == ']')
            break;
        if (c != ',')
            fail_char(name, c);
    }
    std::vector<ZKVD*>* taken = new std::vector<ZKVD*>(docs);
    // Both vectors hold the same pointers now, so the guard is switched off to keep the documents
    // alive for the entry.
    owner.v = nullptr;
    return new ZKVKVD(name, taken);
}

ZKV* ZKVDRAscii::read_kvobjectptr(ZString const& name)
{
    int c = take_next();
    if (c != '@')
        fail_char(name, c);
    std::string text;
    int stop = read_to(",];\n", &text, true);
    int id = 0;
    if (stop != ';' || !text_to_int(text, &id))
        throw ZKVDRException(this, ZKVDR_BAD_OBJECT_ID, name);
    m_stream->read_char();
    return new ZKVObjectPtr(name, id);
}

// With no element to show the kind, a letter names it: [*I] gives an integer entry with 0
// elements. The first character after '*' decides and the rest up to ']' is ignored; an unknown or
// absent letter throws.
ZKV* ZKVDRAscii::read_empty_array(ZString const& name)
{
    m_stream->read_char();  // the "*"
    std::string text;
    int stop = read_to("]", &text, false);
    if (stop != ']')
        fail_char(name, -1);
    m_stream->read_char();
    int first = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    switch (first) {
    case 'D': return new ZKVData(name, std::vector<ZData>());
    case 'F': return new ZKVFloat(name, std::vector<double>(), FLOATF_AUTO, 6);
    case 'I': return new ZKVInteger(name, std::vector<int>(), INTF_DECIMAL, 0);
    case 'O': return new ZKVKVD(name, new std::vector<ZKVD*>());
    case 'S': return new ZKVString(name, std::vector<ZString>());
    default: fail_char(name, first);
    }
}
