/*
 * Keeps a heap-allocated QString together with an 8-bit copy that to_char builds on demand.
 * Methods read the text through text_or_empty, so an object whose text was moved away reads as
 * empty, and they replace it through from_q_string, which allocates again if needed. The in-place
 * edits compute their result with the const counterpart and then drop the 8-bit copy. The marker
 * functions rest on tokenise, and the sorting functions on the comparators near the end.
 */
#include "HLXVisionLib/Base/VString.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <iostream>
#include <memory>

namespace HLXVisionLib {

namespace {

// A static object, because text_or_empty returns a reference that must outlive the call.
const QString& empty_text()
{
    static const QString empty;
    return empty;
}

// Takes ASCII digits only, whatever the locale, and accepts negative char values, which the C
// library's isdigit does not.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

VString::VString() : text(new QString()) {}

// A null pointer gives an empty text.
VString::VString(const char* t) : text(new QString(t ? QString::fromUtf8(t) : QString())) {}

// Goes through c_str, so the text ends at the first zero byte in t.
VString::VString(const std::string& t) : text(new QString(QString::fromUtf8(t.c_str()))) {}

VString::VString(const QString& t) : text(new QString(t)) {}

// Takes ownership of t: the destructor deletes it, so it must come from new and the caller must
// not delete it.
VString::VString(QString* t) : text(t ? t : new QString()) {}

VString::VString(const ZString& t) : text(new QString(QString::fromLatin1(static_cast<const char*>(t)))) {}

VString::VString(const ZUString& t) : text(new QString(ZStringQt(t))) {}

// Copies the text but not the 8-bit buffer, which belongs to one object and is deleted with it.
VString::VString(const VString& other) : text(new QString(other.text_or_empty())) {}

// Takes both pointers and nulls them in the source, so that its destructor deletes nothing. The
// source stays usable: it reads as empty and gets a new QString on the next assignment.
VString::VString(VString&& other) noexcept : text(other.text), buffer(other.buffer)
{
    other.text = nullptr;
    other.buffer = nullptr;
}

VString::~VString()
{
    delete text;
    delete[] buffer;
}

VString& VString::operator=(const VString& other)
{
    // Self-assignment returns early, which also keeps a pointer from to_char valid.
    if (this == &other)
        return *this;
    if (text)
        *text = other.text_or_empty();
    else
        text = new QString(other.text_or_empty());
    free_buffer();
    return *this;
}

VString& VString::operator=(VString&& other) noexcept
{
    // Without this test a self-move would delete the text and then keep the dangling pointer.
    if (this == &other)
        return *this;
    delete text;
    delete[] buffer;
    text = other.text;
    buffer = other.buffer;
    other.text = nullptr;
    other.buffer = nullptr;
    return *this;
}

const QString& VString::text_or_empty() const
{
    return text ? *text : empty_text();
}

// Const because to_char is. The pointer is nulled so that the destructor or a later call does not
// delete the same block twice.
void VString::free_buffer() const
{
    delete[] buffer;
    buffer = nullptr;
}

// The pointer belongs to the object and lasts until the next to_char, an edit that frees the
// buffer, an assignment or the destructor. Characters outside Latin-1 do not survive the
// conversion. Since the call replaces the buffer of a const object, two threads must not make it
// on one object at the same time.
const char* VString::to_char() const
{
    const QByteArray latin1 = text_or_empty().toLatin1();
    free_buffer();
    buffer = new char[static_cast<size_t>(latin1.size()) + 1];
    std::memcpy(buffer, latin1.constData(), static_cast<size_t>(latin1.size()));
    buffer[latin1.size()] = '\0';
    return buffer;
}

// The caller owns the copy and releases it with delete[]. The call also renews the object's own
// buffer, which ends the life of an earlier to_char pointer.
char* VString::to_char_new()
{
    const char* bytes = to_char();
    const size_t n = std::strlen(bytes) + 1;
    // Embedded zero code units end the copy as they end the 8-bit text.
    char* copy = new char[n];
    std::memcpy(copy, bytes, n);
    return copy;
}

std::string VString::to_std_string() const
{
    return text_or_empty().toUtf8().toStdString();
}

QString VString::to_q_string() const
{
    return text_or_empty();
}

// Leaves the 8-bit buffer alone: an earlier to_char pointer stays readable with the old text until
// something frees it. Callers that want it gone call free_buffer themselves.
void VString::from_q_string(const QString& t)
{
    if (text)
        *text = t;
    else
        text = new QString(t);
}

ZUString VString::to_z_u_string() const
{
    return ZStringQt(text_or_empty());
}

ZFileLocation VString::to_z_file_location() const
{
    return ZFileLocation(text_or_empty(), false);
}

void VString::write_to_stream(ZWStream& stream)
{
    stream.put_utf8(text_or_empty());
}

// Returns the count get_utf8 reports. When the read fails the text becomes empty and the result is
// 1.
int VString::read_from_stream(ZRStream& stream)
{
    QString read;
    int consumed = 0;
    if (!stream.get_utf8(&read, &consumed)) {
        from_q_string(QString());
        return 1;
    }
    from_q_string(read);
    return consumed;
}

int VString::inq_length() const
{
    return text_or_empty().length();
}

bool VString::inq_is_empty() const
{
    return text_or_empty().isEmpty();
}

bool VString::operator==(const VString& other) const
{
    return text_or_empty() == other.text_or_empty();
}

bool VString::operator!=(const VString& other) const
{
    return !(*this == other);
}

bool VString::operator==(const char* bytes) const
{
    const QString& t = text_or_empty();
    const int n = t.length();
    int i = 0;
    // Walks both texts together without building a QString. The two match only if the zero byte
    // comes exactly at i == n: "ab" against "abc" stops at i = 2 with false.
    for (;; ++i) {
        if (bytes[i] == '\0')
            return i == n;
        if (i == n)
            return false;
        if (static_cast<int>(t.at(i).unicode()) != static_cast<int>(static_cast<signed char>(bytes[i])))
            return false;
    }
}

bool VString::operator<(const VString& other) const
{
    return text_or_empty() < other.text_or_empty();
}

VString VString::operator+(const VString& other) const
{
    return VString(text_or_empty() + other.text_or_empty());
}

VString& VString::operator+=(const VString& other)
{
    // The sum is a finished temporary before the assignment, so a string may be appended to
    // itself.
    from_q_string(text_or_empty() + other.text_or_empty());
    free_buffer();
    return *this;
}

// Unlike operator+=, this keeps the 8-bit buffer, so an earlier to_char pointer still shows the
// text before the append.
void VString::append(const VString& other)
{
    from_q_string(text_or_empty() + other.text_or_empty());
}

VString VString::inq_lower_case() const
{
    return VString(text_or_empty().toLower());
}

bool VString::inq_contains(const VString& part) const
{
    return text_or_empty().contains(part.text_or_empty());
}

bool VString::inq_in_string_vector(const std::vector<VString>& strings) const
{
    for (const VString& s : strings)
        if (s == *this)
            return true;
    return false;
}

bool VString::inq_in_string_vector_no_case(const std::vector<VString>& strings) const
{
    const VString lower = inq_lower_case();
    for (const VString& s : strings)
        if (s.inq_lower_case() == lower)
            return true;
    return false;
}

char VString::inq_char(unsigned int i) const
{
    const QString& t = text_or_empty();
    if (i >= static_cast<unsigned int>(t.length())) {
        VWarn("VString::inq_char -- index is not valid");
        return '\0';
    }
    const QByteArray local = t.toLocal8Bit();
    // Every code unit gives at least one byte in UTF-8; a locale that maps
    // characters away must still not lead outside the bytes.
    if (i >= static_cast<unsigned int>(local.size()))
        return '\0';
    return local.at(static_cast<int>(i));
}

// The whole text must be a number: "3.5mm" gives 0, where inq_double finds 3.5. A result of 0 can
// therefore mean either zero or unreadable text.
double VString::to_double() const
{
    bool ok = false;
    const double v = text_or_empty().toDouble(&ok);
    return ok ? v : 0.0;
}

// Reads the first run of digits and ignores what surrounds it, a minus sign included: "img012_7"
// gives 12 and "-5" gives 5. Text without a digit gives -1.
int VString::inq_integer()
{
    const std::string bytes = to_std_string();
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n && !is_digit(bytes[i]))
        ++i;
    if (i == n)
        return -1;
    long long value = 0;
    for (; i < n && is_digit(bytes[i]); ++i) {
        value = value * 10 + (bytes[i] - '0');
        // Tested after each digit, so value is at most INT_MAX before the next multiplication and
        // the long long cannot overflow, however long the run.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

double VString::inq_double()
{
    // The first match of the pattern (\d+.\d+), "." standing for any one
    // character but a line end: for a run of digits followed by one
    // character and a digit, the match runs to the end of the second run;
    // a run of three or more digits matches on its own (its last-but-one
    // digit serves as the "."). The match is then converted as far as it
    // reads as a number, in the C locale.
    const std::string bytes = to_std_string();
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (!is_digit(bytes[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        size_t end = i;
        while (end < n && is_digit(bytes[end]))
            ++end;
        size_t match_end = 0;
        // The separator needs a digit after it, so "12." does not match here, while "3.25mm"
        // matches up to the 5.
        if (end + 1 < n && bytes[end] != '\n' && bytes[end] != '\r' && is_digit(bytes[end + 1])) {
            match_end = end + 1;
            while (match_end < n && is_digit(bytes[match_end]))
                ++match_end;
        } else if (end - start >= 3) {
            match_end = end;
        }
        if (match_end != 0) {
            // Created once and kept for the process. With it the decimal point stays "." even
            // where the process's locale uses a comma.
            static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
            const std::string match = bytes.substr(start, match_end - start);
            // Conversion stops at the first character that does not fit: the match "3x5" gives 3.
            return strtod_l(match.c_str(), nullptr, c_locale);
        }
        // The run can be skipped whole: a match starting at a later digit of it would need the
        // same separator and digit after the run, or three digits in a row, and both were just
        // ruled out.
        i = end;
    }
    return -1.0;
}

VString VString::inq_replace(const VString& from, const VString& to) const
{
    QString t = text_or_empty();
    // Replaces each occurrence, matching case, in a copy that leaves this string as it was.
    t.replace(from.text_or_empty(), to.text_or_empty());
    return VString(t);
}

void VString::replace(const VString& from, const VString& to)
{
    from_q_string(inq_replace(from, to).text_or_empty());
    free_buffer();
}

VString VString::inq_replace_extension(const VString& extension) const
{
    const VString dot_ext = VString(".") + VFile::inq_extension(*this);
    return inq_replace(dot_ext, VString(".") + extension);
}

void VString::replace_extension(const VString& extension)
{
    from_q_string(inq_replace_extension(extension).text_or_empty());
    free_buffer();
}

// With the extension "png", "img.png" and "_a" give "img_a.png": the dot and extension are
// replaced by t followed by the same dot and extension.
VString VString::inq_insert_before_extension(const VString& t) const
{
    const VString ext = VFile::inq_extension(*this);
    return inq_replace(VString(".") + ext, t + VString(".") + ext);
}

void VString::insert_before_extension(const VString& t)
{
    from_q_string(inq_insert_before_extension(t).text_or_empty());
    free_buffer();
}

// Removes what lies between the markers and keeps the markers: "a<b>c" with "<" and ">" becomes
// "a<>c". The text stays unchanged when a marker is missing or the first end marker does not come
// after the first start marker.
void VString::cut_out_between(const VString& start, const VString& end)
{
    const QString& t = text_or_empty();
    const int i = t.indexOf(start.text_or_empty());
    const int j = t.indexOf(end.text_or_empty());
    if (i < 0 || j < 0 || i >= j)
        return;
    const VString result = inq_before(start) + start + end + inq_after(end);
    from_q_string(result.text_or_empty());
    free_buffer();
}

// Empty pieces are dropped, so "a,,b" split at "," gives two pieces, and a text made only of
// separators gives none. The flag has no effect.
std::vector<VString> VString::tokenise(VString separator, bool /*flag*/) const
{
    const QStringList pieces = text_or_empty().split(separator.text_or_empty(), Qt::SkipEmptyParts);
    std::vector<VString> out;
    out.reserve(static_cast<size_t>(pieces.size()));
    for (const QString& p : pieces)
        out.emplace_back(p);
    return out;
}

// Takes the first non-empty piece. A text without the marker is a single piece and comes back
// whole.
VString VString::inq_before(VString marker) const
{
    const std::vector<VString> pieces = tokenise(marker, false);
    return pieces.empty() ? VString() : pieces.front();
}

VString VString::inq_after(const VString& marker) const
{
    const std::vector<VString> pieces = tokenise(marker, false);
    if (pieces.empty())
        return *this;
    // Skips the first piece and one marker: in "key=a=b" with "=" this is 1 + 3 = 4, leaving
    // "a=b". Without the marker the first piece is the whole text, so the position lies past the
    // end and the result is empty.
    const int from = marker.inq_length() + pieces.front().inq_length();
    const QString& t = text_or_empty();
    if (from >= t.length())
        return VString();
    return VString(t.mid(from));
}

int VString::find_substring(const VString& marker)
{
    const std::vector<VString> pieces = tokenise(marker, false);
    return pieces.empty() ? -1 : pieces.front().inq_length();
}

VString VString::inq_substring(unsigned int first, unsigned int last) const
{
    const QString& t = text_or_empty();
    if (first >= static_cast<unsigned int>(t.length()))
        return VString();
    // Both ends count, so 2 and 4 give three characters. The signed 64-bit form lets last lie
    // below first: one below gives 0 and an empty text, further below a negative count, which
    // takes the rest of the text.
    const long long count = static_cast<long long>(last) - static_cast<long long>(first) + 1;
    if (count < 0)
        return VString(t.mid(static_cast<int>(first)));
    // The cap keeps a huge last, such as the largest unsigned value, from overflowing the int that
    // mid takes; it then means up to the end.
    return VString(t.mid(static_cast<int>(first), static_cast<int>(std::min<long long>(count, INT_MAX))));
}

VString VString::format(const char* fmt, ...)
{
    if (!fmt)
        return VString();
    // The buffer is sized from the format alone, ten times its length and at least 1000 bytes.
    // vsnprintf cuts a longer result to fit, so long arguments with a short format lose their end.
    const size_t size = std::max<size_t>(1000, 10 * std::strlen(fmt));
    std::unique_ptr<char[]> work(new char[size]);
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(work.get(), size, fmt, args);
    va_end(args);
    if (n < 0)
        work[0] = '\0';
    return VString(QString::fromUtf8(work.get()));
}

// Builds the layout of the C library's asctime, newline at the end included, as in "Thu Jan  1
// 00:00:00 1970". The day's width of 3 supplies the space after the month.
VString VString::inq_date_time()
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local;
    if (!localtime_r(&now, &local))
        return VString();
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  1900 + local.tm_year);
    return VString(text);
}

VString VString::read_text_file(const VString& path)
{
    QFile file(path.to_q_string());
    // A file that cannot be opened gives the same empty string as an empty file. Text mode turns
    // CR LF line ends into a single LF.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return VString();
    QTextStream stream(&file);
    const QString content = stream.readAll();
    file.close();
    return VString(content);
}

bool VString::save(const VString& path) const
{
    VFile file(path, VFile::WRITE);
    // The write only fills the buffer: a full disk or a failed device shows
    // when the bytes are handed over, and is reported as false.
    const bool ok = file.write(*this) && file.flush();
    file.close();
    return ok;
}

bool VString::load(const VString& path)
{
    VFile file(path, VFile::READ);
    VString read;
    // A short or damaged file leaves the string as it was and gives false.
    const bool ok = file.read(&read);
    if (ok)
        from_q_string(read.text_or_empty());
    file.close();
    // Runs after a failed read too, so a to_char pointer does not outlive a call to load.
    free_buffer();
    return ok;
}

void VString::copy_to_clipboard()
{
    // The clipboard needs a QGuiApplication; the cast gives null both when there is no application
    // object and when it is a console one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        VWarn("VString::copy_to_clipboard -- there is no GUI application\n");
        return;
    }
    QGuiApplication::clipboard()->setText(text_or_empty(), QClipboard::Clipboard);
}

std::vector<VString> VString::string_vector(const VString& s1)
{
    return {s1};
}

std::vector<VString> VString::string_vector(const VString& s1, const VString& s2)
{
    return {s1, s2};
}

std::vector<VString> VString::string_vector(const VString& s1, const VString& s2, const VString& s3)
{
    return {s1, s2, s3};
}

std::vector<VString> VString::string_vector(const VString& s1, const VString& s2, const VString& s3,
                                            const VString& s4)
{
    return {s1, s2, s3, s4};
}

std::vector<VString> VString::string_vector(const VString& s1, const VString& s2, const VString& s3,
                                            const VString& s4, const VString& s5)
{
    return {s1, s2, s3, s4, s5};
}

QStringList VString::convert_vec_to_qstringlist(const std::vector<VString>& strings)
{
    QStringList out;
    out.reserve(static_cast<int>(strings.size()));
    for (const VString& s : strings)
        out.append(s.to_q_string());
    return out;
}

std::vector<VString> VString::parse_command_line(int argc, char** argv)
{
    std::vector<VString> out;
    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < argc; ++i)
        out.push_back(VString(QString::fromUtf8(argv[i])));
    return out;
}

// Position of the first equal string, or -1. The search is linear and matches case.
int VString::inq_index(const std::vector<VString>& strings, const VString& s)
{
    for (size_t i = 0; i < strings.size(); ++i)
        if (strings[i] == s)
            return static_cast<int>(i);
    return -1;
}

// Repeats do not count: {"x", "x"} is a subset of {"x"}. An empty a is a subset of anything.
bool VString::inq_is_subset(const std::vector<VString>& a, const std::vector<VString>& b)
{
    for (const VString& s : a)
        if (inq_index(b, s) < 0)
            return false;
    return true;
}

// The strict "less than" that std::sort requires, by code unit rather than by language rules, so
// "Z" sorts before "a".
bool VString::compare_strings_bool(VString a, VString b)
{
    return a.text_or_empty() < b.text_or_empty();
}

// The sign is reversed against compare_string_int_pairs: "a" with "b" gives 1, so sorting by it
// puts the strings in descending order.
int VString::compare_strings(VString a, VString b)
{
    const int c = QString::compare(a.text_or_empty(), b.text_or_empty(), Qt::CaseSensitive);
    return c < 0 ? 1 : (c > 0 ? -1 : 0);
}

// Has qsort's signature, with both pointers leading to VStringIntPair records. Only the strings
// are compared, so records with equal strings count as equal whatever their index.
int VString::compare_string_int_pairs(const void* p, const void* q)
{
    const VStringIntPair& a = *static_cast<const VStringIntPair*>(p);
    const VStringIntPair& b = *static_cast<const VStringIntPair*>(q);
    const int c = QString::compare(a.string.text_or_empty(), b.string.text_or_empty(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<VString> VString::sort_string_vector(std::vector<VString> strings)
{
    std::sort(strings.begin(), strings.end(), compare_strings_bool);
    return strings;
}

std::vector<VString> VString::unique(std::vector<VString> strings)
{
    // Sorting must come first because std::unique drops only neighbouring repeats. The result is
    // therefore in sorted order: {"b", "a", "b"} becomes {"a", "b"}.
    strings = sort_string_vector(std::move(strings));
    strings.erase(std::unique(strings.begin(), strings.end()), strings.end());
    return strings;
}

// Entry k of the result is the original position of the k-th smallest string: {"c", "a", "b"}
// gives {1, 2, 0}. The order among equal strings is not fixed, as std::sort is not stable.
std::vector<int> VString::sort_string_vector_index(std::vector<VString> strings)
{
    std::vector<VStringIntPair> records;
    records.reserve(strings.size());
    for (size_t i = 0; i < strings.size(); ++i)
        records.push_back({strings[i], static_cast<int>(i)});
    // The records hold Qt strings, which qsort may not move byte-wise: the
    // standard sort with the same comparator.
    std::sort(records.begin(), records.end(), [](const VStringIntPair& a, const VStringIntPair& b) {
        return compare_string_int_pairs(&a, &b) < 0;
    });
    std::vector<int> out;
    out.reserve(records.size());
    for (const VStringIntPair& r : records)
        out.push_back(r.index);
    return out;
}

VString VString::choose_from_string_vector(const std::vector<VString>& options, VString what)
{
    // Without options no answer could ever be accepted.
    if (options.empty())
        return VString();
    for (;;) {
        VPrint(VString("Choose ") + what + VString(" option:\n"));
        for (size_t i = 0; i < options.size(); ++i)
            VPrint(VString::format("%d. ", static_cast<int>(i + 1)) + options[i] + VString("\n"));
        long long answer = 0;
        // Input that is no number, or its end, gives up with an empty string. Asking again would
        // loop for ever, since the rejected word stays in the stream and clear resets only its
        // error state.
        if (!(std::cin >> answer)) {
            std::cin.clear();
            return VString();
        }
        // The list is shown from 1, hence the shift by one; a number outside it asks again.
        if (answer >= 1 && answer <= static_cast<long long>(options.size()))
            return options[static_cast<size_t>(answer - 1)];
    }
}

}  // namespace HLXVisionLib
