/*
 * Implements buffered reading on top of one virtual source call, read_data(). Reads take bytes
 * straight from the current chunk and call fill() when they need more; index and offset advance
 * together as bytes are consumed. The first error is kept in the state and later reads then refuse
 * to run, so a caller may do a series of reads and check once at the end. Two families share this
 * position: binary reads of fixed layouts and terminated strings, and text reads that treat white
 * space and # comments as separators.
 */
#include "ZLibrary/Core/ZRStream.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/zpackedint.h"

#include <QString>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <new>

namespace {

// Only LF counts, so a CR LF pair is one line.
int count_line_feeds(const unsigned char* p, int n)
{
    int lines = 0;
    for (int i = 0; i < n; ++i)
        if (p[i] == 10)
            ++lines;
    return lines;
}

// The ASCII ranges are tested by hand, so the result does not depend on the locale, and the -1
// that marks the end of input is not a word byte.
bool is_word_byte(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Number text must never follow the user's locale.
locale_t c_locale()
{
    // Created once, on first use, and kept for the rest of the run. newlocale() may return null,
    // which read_float() checks for.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

void store_bytes(ZString* s, const std::string& bytes)
{
    // The length is passed along, so no terminator is needed after the bytes.
    s->set_from_data(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Text integer into a narrower type: a value outside the type's range sets
// the int-too-large state and the truncated value is still stored.
template <typename T>
void read_signed_into(ZRStream& r, T& v)
{
    const long long x = r.read_int();
    // Comparing the narrowed value with the original reveals a loss: 70000 read into a 16-bit
    // short becomes 4464, which differs from x, so the state is set.
    const T t = static_cast<T>(x);
    if (t != x)
        r.set_state(rstreamerr_int_too_large);
    v = t;
}

template <typename T>
void read_unsigned_into(ZRStream& r, T& v)
{
    const unsigned long long u = r.read_uint();
    // Compared before narrowing: 300 for an unsigned char exceeds 255, so the state is set and 44
    // is stored.
    if (u > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
        r.set_state(rstreamerr_int_too_large);
    v = static_cast<T>(u);
}

}  // namespace

// ---------------------------------------------------------------------------
// State and chunk protocol

void ZRStream::set_state(int s)
{
    // The first error stays, because later ones are often only its consequences. Passing
    // rstreamerr_none does not clear it.
    if (s != rstreamerr_none && state == rstreamerr_none)
        state = s;
}

// Default for sources that cannot move: the request itself puts the stream into a failed state.
long long ZRStream::seek(long long)
{
    set_state(rstreamerr_seek);
    return -1;
}

void ZRStream::set_buffer(const unsigned char* c, int length)
{
    if (state != rstreamerr_none)
        return;
    // The bytes are not copied, so they must remain valid while the chunk is being read. A null
    // pointer or a length below 1 gives an empty chunk.
    chunk = c;
    chunk_len = (c != nullptr && length > 0) ? length : 0;
    index = 0;
}

void ZRStream::set_index(int i, long long off, long long ln)
{
    if (state != rstreamerr_none)
        return;
    // Kept within 0 to chunk_len, so that chunk_len - index is not negative afterwards. The limit
    // comes from the current chunk, so set_buffer() has to be called first.
    index = std::max(0, std::min(i, chunk_len));
    offset = off;
    line = ln;
}

bool ZRStream::load_chunk()
{
    // The old chunk is dropped before read_data() runs, because the source may reuse that memory,
    // as ZRFile does with its block buffer, and may also throw.
    chunk = nullptr;
    chunk_len = 0;
    index = 0;
    for (;;) {
        const unsigned char* c = nullptr;
        int len = 0;
        if (!read_data(&c, &len))
            return false;
        // A true return without bytes is not the end, so the source is asked again. After success
        // callers can rely on at least one byte.
        if (c != nullptr && len > 0) {
            chunk = c;
            chunk_len = len;
            return true;
        }
    }
}

ZUString ZRStream::inq_offset_desc(bool offset_form) const
{
    if (state != rstreamerr_none)
        return ZUString("");
    // A long long takes at most 20 characters, so 23 bytes are enough with brackets and
    // terminator.
    char text[32];
    if (offset_form)
        std::snprintf(text, sizeof text, "[%lld]", offset);
    else
        std::snprintf(text, sizeof text, ":%lld", line + 1);
    return ZUString(text);
}

// ---------------------------------------------------------------------------
// Binary reads

bool ZRStream::get_block(unsigned char* out, int n, bool count_lines, int* nread)
{
    // Copies across chunk borders: for 4 bytes with 1 left in the chunk, the passes take 1 and
    // then 3. If the input ends first, the bytes copied so far stay consumed and out is partly
    // filled; nread tells how many. A count of 0 succeeds without asking the source.
    int done = 0;
    while (done < n) {
        if (!fill()) {
            if (nread != nullptr)
                *nread = done;
            fail_eos();
            return false;
        }
        const int take = std::min(n - done, chunk_len - index);
        std::memcpy(out + done, chunk + index, static_cast<size_t>(take));
        if (count_lines)
            line += count_line_feeds(chunk + index, take);
        index += take;
        offset += take;
        done += take;
    }
    if (nread != nullptr)
        *nread = done;
    return true;
}

bool ZRStream::get(unsigned char* v)
{
    if (state != rstreamerr_none)
        return false;
    if (!fill()) {
        fail_eos();
        return false;
    }
    *v = chunk[index++];
    ++offset;
    return true;
}

bool ZRStream::get(char* v)
{
    unsigned char b;
    if (!get(&b))
        return false;
    *v = static_cast<char>(b);
    return true;
}

bool ZRStream::get(bool* v)
{
    unsigned char b;
    // Unlike the other single-value reads, a failure here stores a value, namely false.
    if (!get(&b)) {
        *v = false;
        return false;
    }
    *v = b != 0;
    return true;
}

bool ZRStream::get(unsigned short* v)
{
    if (state != rstreamerr_none)
        return false;
    // Binary integers have the high byte first: 0x12 0x34 gives 0x1234. The 4-byte version works
    // the same way, and the signed and float reads are built on the unsigned ones.
    unsigned char b[2];
    if (!get_block(b, 2, false, nullptr))
        return false;
    *v = static_cast<unsigned short>((b[0] << 8) | b[1]);
    return true;
}

bool ZRStream::get(short* v)
{
    unsigned short u;
    if (!get(&u))
        return false;
    *v = static_cast<short>(u);
    return true;
}

bool ZRStream::get(unsigned int* v)
{
    if (state != rstreamerr_none)
        return false;
    unsigned char b[4];
    if (!get_block(b, 4, false, nullptr))
        return false;
    *v = (static_cast<unsigned int>(b[0]) << 24) | (static_cast<unsigned int>(b[1]) << 16) |
         (static_cast<unsigned int>(b[2]) << 8) | b[3];
    return true;
}

bool ZRStream::get(int* v)
{
    unsigned int u;
    if (!get(&u))
        return false;
    *v = static_cast<int>(u);
    return true;
}

bool ZRStream::get(float* v)
{
    unsigned int u;
    if (!get(&u))
        return false;
    float f;
    static_assert(sizeof f == sizeof u, "IEEE single expected");
    // The 32 bits are taken over unchanged; memcpy does this without breaking the aliasing rules
    // of the language.
    std::memcpy(&f, &u, sizeof f);
    *v = f;
    return true;
}

bool ZRStream::get(unsigned char* buffer, int n, bool count_lines, int* nread)
{
    // Set before the checks, so that a refused read reports 0 bytes.
    if (nread != nullptr)
        *nread = 0;
    if (state != rstreamerr_none)
        return false;
    if (n < 0) {
        // A negative count can only come from corrupt data.
        set_state(rstreamerr_too_large);
        return false;
    }
    if (n > 0 && buffer == nullptr)
        return false;
    return get_block(buffer, n, count_lines, nread);
}

bool ZRStream::get(ZData* data, bool count_lines)
{
    if (state != rstreamerr_none)
        return false;
    if (data == nullptr)
        return false;
    // The current size of *data decides how much is read, so the caller has to size it beforehand.
    return get_block(data->inq_data(), data->inq_nbytes(), count_lines, nullptr);
}

bool ZRStream::get_packedint(unsigned int* v)
{
    if (state != rstreamerr_none)
        return false;
    unsigned char b[4];
    if (!get(&b[0]))
        return false;
    // The first byte gives the length of the whole encoding, which has to be 1 to 4 bytes to fit
    // the array.
    const int len = inq_packedint_length(b[0]);
    if (len > 1 && !get_block(b + 1, len - 1, false, nullptr))
        return false;
    decode_packedint(b, len, v);
    return true;
}

bool ZRStream::gather_to_nul(std::string* out, bool count_lines, int* consumed)
{
    int used = 0;
    for (;;) {
        if (!fill()) {
            if (consumed != nullptr)
                *consumed = used;
            fail_eos();
            return false;
        }
        const unsigned char* start = chunk + index;
        const int avail = chunk_len - index;
        // Runs are taken as a whole, and the zero byte is consumed but not stored. For "ab" and
        // its zero byte, out gets 2 bytes and consumed is 3. If the input ends before a zero byte,
        // out keeps what was found and the result is false.
        const void* nul = std::memchr(start, 0, static_cast<size_t>(avail));
        const int take = nul != nullptr ? static_cast<int>(static_cast<const unsigned char*>(nul) - start) : avail;
        out->append(reinterpret_cast<const char*>(start), static_cast<size_t>(take));
        if (count_lines)
            line += count_line_feeds(start, take);
        index += take;
        offset += take;
        used += take;
        if (nul != nullptr) {
            ++index;
            ++offset;
            ++used;
            if (consumed != nullptr)
                *consumed = used;
            return true;
        }
    }
}

bool ZRStream::get(ZString* s, bool count_lines)
{
    if (state != rstreamerr_none || s == nullptr)
        return false;
    std::string bytes;
    int consumed = 0;
    const bool ok = gather_to_nul(&bytes, count_lines, &consumed);
    // The count tells missing text from empty text: a lone zero byte counts 1 and stores an empty
    // string, while no input at all gives a null string. Text cut off by the end of the input is
    // still stored, with a false result.
    if (consumed == 0)
        s->set_null();
    else
        store_bytes(s, bytes);
    return ok;
}

bool ZRStream::get(ZUString* s, bool count_lines)
{
    if (state != rstreamerr_none || s == nullptr)
        return false;
    s->clear();
    std::wstring text;
    wchar_t units[256];
    int n = 0;
    bool ok = true;
    for (;;) {
        unsigned char b[2];
        // Fast path for a unit that lies wholly in the chunk; get_block() handles one split across
        // two chunks, and the end of the input.
        if (chunk != nullptr && chunk_len - index >= 2) {
            b[0] = chunk[index];
            b[1] = chunk[index + 1];
            index += 2;
            offset += 2;
        } else if (!get_block(b, 2, false, nullptr)) {
            ok = false;
            break;
        }
        // Here the low byte comes first, unlike in the binary integers: 0x41 0x00 is 0x0041, the
        // letter A. A zero unit ends the text.
        const unsigned int unit = b[0] | (static_cast<unsigned int>(b[1]) << 8);
        if (unit == 0)
            break;
        if (count_lines && unit == 10)
            ++line;
        units[n++] = static_cast<wchar_t>(unit);
        // Units collect in a small array so that the string grows by 256 at a time; the remainder
        // is appended after the loop.
        if (n == 256) {
            text.append(units, 256);
            n = 0;
        }
    }
    text.append(units, static_cast<size_t>(n));
    if (!text.empty())
        *s = ZUString(text.c_str());
    return ok;
}

bool ZRStream::get(QString* s)
{
    if (state != rstreamerr_none || s == nullptr)
        return false;
    s->clear();
    // Same layout as for ZUString: 16-bit units, low byte first, up to a zero unit. QString also
    // holds 16-bit units, so surrogate pairs pass through unchanged.
    std::u16string units;
    bool ok = true;
    for (;;) {
        unsigned char b[2];
        if (chunk != nullptr && chunk_len - index >= 2) {
            b[0] = chunk[index];
            b[1] = chunk[index + 1];
            index += 2;
            offset += 2;
        } else if (!get_block(b, 2, false, nullptr)) {
            ok = false;
            break;
        }
        const char16_t unit = static_cast<char16_t>(b[0] | (b[1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    // Taken unit by unit: a byte-order mark stays part of the text.
    if (!units.empty())
        s->append(QString(reinterpret_cast<const QChar*>(units.data()), static_cast<int>(units.size())));
    return ok;
}

bool ZRStream::get_utf8(QString* s, int* nbytes)
{
    if (nbytes != nullptr)
        *nbytes = 0;
    if (state != rstreamerr_none || s == nullptr)
        return false;
    // The bytes are gathered completely before decoding, so a multi-byte character split between
    // two chunks is decoded whole. The reported count includes the terminating zero byte if there
    // was one.
    std::string bytes;
    int consumed = 0;
    const bool ok = gather_to_nul(&bytes, false, &consumed);
    *s = QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
    if (nbytes != nullptr)
        *nbytes = consumed;
    return ok;
}

bool ZRStream::get_to_eos(ZData* data)
{
    // Being at the end already counts as success, and *data is left as it is.
    if (state == rstreamerr_eos)
        return true;
    if (state != rstreamerr_none || data == nullptr)
        return false;
    data->empty_data();
    try {
        while (fill()) {
            const int take = chunk_len - index;
            data->append(chunk + index, take);
            index += take;
            offset += take;
        }
    } catch (const std::bad_alloc&) {
        set_state(rstreamerr_alloc);
        return false;
    }
    // Reaching the end is the aim here, yet the state still records it, so further reads are
    // refused.
    set_state(rstreamerr_eos);
    return true;
}

int ZRStream::peek_byte()
{
    if (state != rstreamerr_none || !fill())
        return -1;
    return chunk[index];
}

int ZRStream::peek_bytes(unsigned char* buffer, int n)
{
    // The result is 0 for the end state and for an empty request, and -1 for another error or when
    // no byte can be loaded. Only the current chunk is looked at, so fewer than n bytes may come
    // back although more follow.
    if (state == rstreamerr_eos)
        return 0;
    if (state != rstreamerr_none || !fill())
        return -1;
    if (n <= 0 || buffer == nullptr)
        return 0;
    const int k = std::min(n, chunk_len - index);
    std::memcpy(buffer, chunk + index, static_cast<size_t>(k));
    return k;
}

bool ZRStream::skip_nbytes(int n)
{
    if (state != rstreamerr_none)
        return false;
    if (n < 0) {
        set_state(rstreamerr_too_large);
        return false;
    }
    // Skips by reading on, which also works for sources that cannot seek. Line feeds passed here
    // do not change line.
    while (n > 0) {
        if (!fill()) {
            fail_eos();
            return false;
        }
        const int take = std::min(n, chunk_len - index);
        index += take;
        offset += take;
        n -= take;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Text reads

bool ZRStream::inq_at_eos()
{
    // Any failed state counts as the end, so a loop that tests this stops after an error too.
    return state != rstreamerr_none || !fill();
}

int ZRStream::peek_char()
{
    if (state != rstreamerr_none || !fill())
        return -1;
    return chunk[index];
}

int ZRStream::peek()
{
    skip_whitespace();
    return peek_char();
}

int ZRStream::read_char()
{
    if (state != rstreamerr_none || !fill())
        return -1;
    const int c = chunk[index++];
    ++offset;
    // The line is counted when its LF is consumed, so peeking at the LF does not change line.
    if (c == 10)
        ++line;
    return c;
}

void ZRStream::skip_peeked_char()
{
    read_char();
}

void ZRStream::skip_to_eol()
{
    while (state == rstreamerr_none && fill()) {
        const unsigned char* start = chunk + index;
        const int avail = chunk_len - index;
        const void* lf = std::memchr(start, 10, static_cast<size_t>(avail));
        if (lf == nullptr) {
            index += avail;
            offset += avail;
            continue;
        }
        // The + 1 takes the LF as well, so the next read starts on the following line.
        const int take = static_cast<int>(static_cast<const unsigned char*>(lf) - start) + 1;
        index += take;
        offset += take;
        ++line;
        return;
    }
}

void ZRStream::skip_whitespace()
{
    // A # starts a comment that runs to the end of its line and is skipped like blanks, so one
    // call passes several comment lines in a row.
    for (;;) {
        const int c = peek_char();
        if (c < 0)
            return;
        if (is_space_byte(c))
            read_char();
        else if (c == '#')
            skip_to_eol();
        else
            return;
    }
}

int ZRStream::read_to(const char* stops, ZString* s)
{
    std::string bytes;
    int result = -1;
    for (;;) {
        const int c = peek_char();
        if (c < 0)
            break;
        // strchr() would also match the terminator of stops, so a zero byte is excluded and read
        // as ordinary text. The stop character itself is left unread.
        if (c != 0 && stops != nullptr && std::strchr(stops, c) != nullptr) {
            result = c;
            break;
        }
        read_char();
        // A backslash makes the next character plain text: with a comma as stop, a\,b,c stores a,b
        // and returns the second comma. The letters n, r and t become LF, CR and tab. A backslash
        // at the very end of the input is dropped.
        if (c == '\\') {
            int e = read_char();
            if (e < 0)
                break;
            if (e == 'n')
                e = '\n';
            else if (e == 'r')
                e = '\r';
            else if (e == 't')
                e = '\t';
            bytes.push_back(static_cast<char>(e));
            continue;
        }
        bytes.push_back(static_cast<char>(c));
    }
    // When the stream has failed and nothing was gathered, *s keeps its old value.
    if (s != nullptr && (state == rstreamerr_none || !bytes.empty()))
        store_bytes(s, bytes);
    return result;
}

int ZRStream::read_alnum(ZString* s)
{
    if (state != rstreamerr_none)
        return -1;
    skip_whitespace();
    std::string bytes;
    int result = -1;
    for (;;) {
        const int c = peek_char();
        if (c < 0)
            break;
        // Blanks after the first word are kept: "  one two;" stores "one two" and returns the
        // semicolon, still unread. A # met here is no comment but ends the text.
        if (!is_word_byte(c) && !is_space_byte(c)) {
            result = c;
            break;
        }
        read_char();
        bytes.push_back(static_cast<char>(c));
    }
    if (s != nullptr)
        store_bytes(s, bytes);
    return result;
}

bool ZRStream::read_line(ZString* s)
{
    // False means that nothing was left to read. An empty line gives true with empty text, and so
    // does a last line without LF with the text it has.
    if (state != rstreamerr_none || !fill())
        return false;
    std::string bytes;
    while (fill()) {
        const unsigned char* start = chunk + index;
        const int avail = chunk_len - index;
        const void* lf = std::memchr(start, 10, static_cast<size_t>(avail));
        const int take = lf != nullptr ? static_cast<int>(static_cast<const unsigned char*>(lf) - start) : avail;
        // CR bytes are dropped wherever they stand, so a line ending in CR LF is stored without
        // either.
        for (int i = 0; i < take; ++i)
            if (start[i] != 13)
                bytes.push_back(static_cast<char>(start[i]));
        index += take;
        offset += take;
        if (lf != nullptr) {
            ++index;
            ++offset;
            ++line;
            break;
        }
    }
    if (s != nullptr)
        store_bytes(s, bytes);
    return true;
}

bool ZRStream::skip_if_next(const unsigned char* pattern, int n)
{
    if (state != rstreamerr_none || !fill())
        return false;
    if (chunk_len - index >= n) {
        // Compared before anything is consumed, so a mismatch within one chunk leaves the position
        // alone. A match may contain line feeds, which is why they are counted next.
        if (std::memcmp(chunk + index, pattern, static_cast<size_t>(n)) != 0)
            return false;
        line += count_line_feeds(chunk + index, n);
        index += n;
        offset += n;
        return true;
    }
    // The pattern crosses into the next chunk: take it byte by byte.
    for (int i = 0; i < n; ++i) {
        if (peek_char() != pattern[i])
            return false;
        read_char();
    }
    return true;
}

bool ZRStream::read_line(ZUString* s)
{
    if (state != rstreamerr_none || !fill())
        return false;
    std::wstring text;
    for (;;) {
        int b[4];
        bool complete = true;
        // Characters are 4 bytes each, low byte first. An incomplete one at the end is dropped,
        // and the text before it is still returned.
        for (int i = 0; i < 4; ++i) {
            b[i] = read_char();
            if (b[i] < 0) {
                complete = false;
                break;
            }
        }
        if (!complete)
            break;
        const unsigned int code = static_cast<unsigned int>(b[0]) | (static_cast<unsigned int>(b[1]) << 8) |
                                  (static_cast<unsigned int>(b[2]) << 16) |
                                  (static_cast<unsigned int>(b[3]) << 24);
        if (code == 10 || code == 13) {
            // LF and CR each end a line, and the opposite one directly after it belongs to the
            // same line end, so CR LF is not read as two lines.
            const unsigned char other[4] = {static_cast<unsigned char>(code == 10 ? 13 : 10), 0, 0, 0};
            skip_if_next(other, 4);
            break;
        }
        if (code == 0)
            continue;  // a 0 code cannot be held inside the text
        text.push_back(static_cast<wchar_t>(code));
    }
    if (s != nullptr)
        *s = ZUString(text.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// Text numbers

unsigned long long ZRStream::read_uint()
{
    if (state != rstreamerr_none)
        return 0;
    skip_whitespace();
    unsigned int base = 10;
    // A leading 0 may begin a prefix: 0x1F is 31 and 0b101 is 5. Without b or x it was just a
    // digit of value 0, so 012 is 12 and not octal.
    if (peek_char() == '0') {
        read_char();
        const int c = peek_char();
        if (c == 'b') {
            base = 2;
            read_char();
        } else if (c == 'x') {
            base = 16;
            read_char();
        }
    }
    unsigned long long value = 0;
    for (;;) {
        const int c = peek_char();
        unsigned int digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned int>(c - '0');
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned int>(c - 'A' + 10);
        else
            break;
        // A digit that the base lacks ends the number and stays unread: 0b12 gives 1 and leaves
        // the 2.
        if (digit >= base)
            break;
        value = value * base + digit;
        read_char();
    }
    return value;
}

long long ZRStream::read_int()
{
    if (state != rstreamerr_none)
        return 0;
    skip_whitespace();
    bool negative = false;
    const int c = peek_char();
    if (c == '+' || c == '-') {
        negative = c == '-';
        read_char();
    }
    const unsigned long long magnitude = read_uint();
    // Limiting the magnitude to LLONG_MAX keeps the negation below from overflowing. It also means
    // that -9223372036854775808 is reported as too large.
    if (magnitude > static_cast<unsigned long long>(LLONG_MAX)) {
        set_state(rstreamerr_int_too_large);
        return 0;
    }
    const long long v = static_cast<long long>(magnitude);
    return negative ? -v : v;
}

double ZRStream::read_float()
{
    if (state != rstreamerr_none)
        return 0.0;
    skip_whitespace();
    char text[100];
    int n = 0;
    // Takes a run of number characters, 99 at most so that the terminator fits. The conversion
    // uses the longest valid start of that run: 1.5e3-2 is consumed whole and gives 1500.
    while (n < 99) {
        const int c = peek_char();
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'))
            break;
        text[n++] = static_cast<char>(c);
        read_char();
    }
    text[n] = 0;
    if (n == 0)
        return 0.0;
    const locale_t loc = c_locale();
    // Plain strtod() follows the current locale, so it is only the fallback for when no C locale
    // could be created.
    if (loc != static_cast<locale_t>(nullptr))
        return strtod_l(text, nullptr, loc);
    return std::strtod(text, nullptr);
}

// ---------------------------------------------------------------------------
// Extractors

ZRStream& ZRStream::operator>>(ZString& s)
{
    if (state != rstreamerr_none)
        return *this;
    skip_whitespace();
    int c = peek_char();
    if (c < 0)
        return *this;
    std::string bytes;
    // One call yields one token, either a run of word characters or a single other character:
    // foo(7) gives foo, then (, then 7, then ). At the end of the input s keeps its old value.
    if (!is_word_byte(c)) {
        bytes.push_back(static_cast<char>(read_char()));
    } else {
        while (c >= 0 && is_word_byte(c)) {
            bytes.push_back(static_cast<char>(c));
            read_char();
            c = peek_char();
        }
    }
    store_bytes(&s, bytes);
    return *this;
}

ZRStream& ZRStream::operator>>(bool& v)
{
    if (state != rstreamerr_none)
        return *this;
    skip_whitespace();
    // One character decides, and only that one is consumed. At the end of the input v keeps its
    // old value.
    const int c = read_char();
    if (c >= 0)
        v = c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == '1';
    return *this;
}

ZRStream& ZRStream::operator>>(char& v)
{
    if (state != rstreamerr_none)
        return *this;
    skip_whitespace();
    const int c = read_char();
    if (c >= 0)
        v = static_cast<char>(c);
    return *this;
}

ZRStream& ZRStream::operator>>(unsigned char& v)
{
    // Read as a number and not as a character: the text 65 stores 65, whereas the char version
    // takes just the 6.
    if (state == rstreamerr_none)
        read_unsigned_into(*this, v);
    return *this;
}

ZRStream& ZRStream::operator>>(short& v)
{
    if (state == rstreamerr_none)
        read_signed_into(*this, v);
    return *this;
}

ZRStream& ZRStream::operator>>(unsigned short& v)
{
    if (state == rstreamerr_none)
        read_unsigned_into(*this, v);
    return *this;
}

ZRStream& ZRStream::operator>>(int& v)
{
    if (state == rstreamerr_none)
        read_signed_into(*this, v);
    return *this;
}

ZRStream& ZRStream::operator>>(unsigned int& v)
{
    if (state == rstreamerr_none)
        read_unsigned_into(*this, v);
    return *this;
}

ZRStream& ZRStream::operator>>(long long& v)
{
    if (state != rstreamerr_none)
        return *this;
    // No range check is needed here, as read_int() itself reports values that do not fit a long
    // long.
    v = read_int();
    return *this;
}

ZRStream& ZRStream::operator>>(unsigned long long& v)
{
    if (state != rstreamerr_none)
        return *this;
    v = read_uint();
    return *this;
}

ZRStream& ZRStream::operator>>(float& v)
{
    if (state != rstreamerr_none)
        return *this;
    // Parsed as a double first, so a value such as 1e39 arrives intact and can be compared with
    // the float limits.
    const double d = read_float();
    // Out-of-range values become infinities rather than an undefined cast.
    if (d > FLT_MAX)
        v = HUGE_VALF;
    else if (d < -FLT_MAX)
        v = -HUGE_VALF;
    else
        v = static_cast<float>(d);
    return *this;
}

ZRStream& ZRStream::operator>>(double& v)
{
    if (state != rstreamerr_none)
        return *this;
    v = read_float();
    return *this;
}

// ---------------------------------------------------------------------------
// Loading core values

bool ZString::load(ZRStream& r)
{
    // A stream that has already failed gives a null string instead of leaving the old text in
    // place.
    if (!r.is_good()) {
        set_null();
        return false;
    }
    return r.get(this, false);
}
