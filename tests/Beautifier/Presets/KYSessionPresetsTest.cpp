/*
 * Checks the byte stream that carries session presets from one manager to another. The writer
 * turns list 0 of a manager into a stream, and the reader adds each preset it finds to its own
 * manager. Python code decodes what the writer made and builds streams for the reader, so a
 * mistake shared by both C++ sides cannot hide. Since each preset is added at the top, reading a
 * stream reverses the order it had.
 */
#include "Beautifier/Presets/KYSessionPresetsReader.h"
#include "Beautifier/Presets/KYSessionPresetsWriter.h"

#include "Beautifier/Presets/KYPresetsManager.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/Beautifier/FaceProject/FaceStreamFixtures.h"
#include "tests/Beautifier/Presets/PresetsTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using presetstest::read_all;

namespace {

// A manager on folders that need not exist beforehand. The directory is declared before the
// manager, so it is made first and removed last.
struct Manager
{
    QTemporaryDir tmp;
    KYPresetsManager m;
    Manager() { m.init(ZFileLocation(tmp.path() + "/b", true), ZFileLocation(tmp.path() + "/u", true), beautyculture_default); }
    QString user_index() const { return tmp.path() + "/u/index.txt"; }
};

// Takes the length from the string and does not stop at a zero byte, which the streams and preset
// data here contain.
ZData bytes_of(const std::string& s)
{
    return ZData(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

std::string text_of(const ZData& d)
{
    return std::string(reinterpret_cast<const char*>(d.inq_data()), static_cast<size_t>(d.inq_nbytes()));
}

// The stream object writes into the returned data, and the writer only gets a pointer to the
// manager, which must stay alive during the call.
ZData written(const KYPresetsManager& m)
{
    ZData out;
    ZWMemory mem(&out);
    KYSessionPresetsWriter w(&m);
    w.write_stream(&mem);
    return out;
}

// Section 0 as "name=data;" in list order.
std::string session_list(const KYPresetsManager& m)
{
    KYPresetsManager::presets_list_t list;
    std::string out;
    if (!m.get_presets_list(0, &list))
        return "<none>";
    for (const auto& p : list) {
        out += p->inq_name().toStdString() + "=" + text_of(p->inq_data()) + ";";
        // A failed expectation here counts for the calling test, so each use of this function also
        // checks that session presets are user presets without a file name.
        EXPECT_EQ(p->inq_type(), KYPreset::type_user);
        EXPECT_EQ(p->inq_filename().strlen(), 0);
    }
    return out;
}

// Python's reading of a stream given as numbers on stdin: for each object
// its type, the name's code points and the data bytes.
const char* python_reader = R"PY(
import struct, sys
b = bytes(int(x) for x in sys.stdin.read().split())
assert b[:8] == b'!#KYPR\n\0', b[:8]
assert struct.unpack('>H', b[8:10])[0] == 0
pos = 10
def packed():
    global pos
    v = b[pos]
    if v < 0x80: pos += 1; return v
    if v < 0xC0: v = ((v & 0x3F) << 8) | b[pos + 1]; pos += 2; return v
    v = ((v & 0x3F) << 24) | (b[pos + 1] << 16) | (b[pos + 2] << 8) | b[pos + 3]; pos += 4; return v
out = []
while True:
    t = struct.unpack('>H', b[pos:pos + 2])[0]; pos += 2
    n = packed()
    payload = b[pos:pos + n]; pos += n
    if t == 0: break
    name, data = payload.split(b'\0', 1)
    s = name.decode('utf-8')
    out += [t, len(s)] + [ord(c) for c in s] + [len(data)] + list(data)
assert pos == len(b), (pos, len(b))
print(len(out), ' '.join(str(x) for x in out))
)PY";

}  // namespace

TEST(KYSessionPresets, WrittenStreamReadsInPython)
{
    Manager none;
    const ZData empty = written(none.m);
    std::string err;
    std::ostringstream in;
    // Each byte goes out as a decimal number; without the cast to int it would be printed as a
    // character.
    for (int i = 0; i < empty.inq_nbytes(); ++i)
        in << int(empty.inq_data()[i]) << " ";
    std::vector<double> v = shapetest::run_python(python_reader, in.str(), &err);
    SHAPETEST_REQUIRE(!v.empty(), err);
    // Python prints the number of values first. With no presets that count is 0 and nothing
    // follows.
    EXPECT_EQ(v, std::vector<double>{0}) << "magic, version, end and nothing else";

    Manager src;
    auto add = [&](const QString& name, const std::string& data) {
        auto p = std::make_shared<KYPreset>(ZUString(L""), name, KYPreset::section_none, KYPreset::type_user);
        p->set_data(bytes_of(data));
        src.m.add_preset(p);
    };
    // The length 3 is given because of the zero byte in the data. The name has 3 characters but 5
    // bytes in UTF-8, and a decoder has to split at the first zero byte only, or the data would be
    // cut.
    add(QString::fromUtf8("\xC3\xA9t\xC3\xA9"), std::string("\x01\x00\x02", 3));
    add("B", "b");
    add("", "xyz");
    const ZData stream = written(src.m);
    std::ostringstream in2;
    for (int i = 0; i < stream.inq_nbytes(); ++i)
        in2 << int(stream.inq_data()[i]) << " ";
    v = shapetest::run_python(python_reader, in2.str(), &err);
    ASSERT_FALSE(v.empty()) << err;
    // the list is "", B, été (each added at the top)
    const std::vector<double> expected = {0,    0x1000, 0,   3,    'x', 'y', 'z', 0x1000, 1, 'B', 1,
                                          'b',  0x1000, 3,   0xE9, 't', 0xE9, 3,  1,      0, 2};
    // The first element is left out of both sides, as it is the count and not part of the presets.
    // It is checked on its own below: 6 values for the empty name, 5 for B and 9 for the last make
    // 20.
    EXPECT_EQ(std::vector<double>(v.begin() + 1, v.end()),
              std::vector<double>(expected.begin() + 1, expected.end()));
    EXPECT_EQ(v[0], static_cast<double>(v.size() - 1));

    // read into another manager: names and bytes kept, order reversed
    Manager dst;
    ZRMemory r(stream);
    KYSessionPresetsReader reader(&dst.m);
    EXPECT_EQ(reader.read_stream(&r), 0);
    // Compared over 19 bytes (10 + 4 + 5 for the three presets), since the zero byte in the data
    // would end a plain literal early.
    EXPECT_EQ(session_list(dst.m), std::string("\xC3\xA9t\xC3\xA9=\x01\x00\x02;B=b;=xyz;", 19));
    EXPECT_EQ(read_all(dst.user_index()).find("\xC3\xA9t\xC3\xA9"), std::string::npos) << "not in the index";
}

// Only the first stream is sound. It must be read although it holds an object of an unknown type,
// which is skipped, and a compressed one.
TEST(KYSessionPresets, PythonStreamsReadIntoAManager)
{
    std::string err;
    const std::vector<ZData> streams = facestream::python_streams(
        "def kypr(objs): return b'!#KYPR\\n\\0' + struct.pack('>H', 0) + b''.join(objs) + obj(0, b'')\n"
        // 0: A, B, C with an unknown object between them and a compressed one
        "emit(kypr([obj(0x1000, b'A\\0' + bytes([1, 2])), obj(0x2000, b'junk'), zobj(0x1000, b'B\\0' + b'bb' * 40),"
        " obj(0x1000, 'C\\u00c5'.encode() + b'\\0c')]))\n"
        // 1: a name that fills its object
        "emit(kypr([obj(0x1000, b'A\\0'), obj(0x1000, b'B\\0b')]))\n"
        // 2: a name running past its object
        "emit(kypr([obj(0x1000, b'AB'), obj(0x1000, b'B\\0b')]))\n"
        // 3: an object longer than the stream
        "emit(b'!#KYPR\\n\\0' + struct.pack('>H', 0) + struct.pack('>H', 0x1000) + packed(5000) + b'A\\0xx')\n"
        // 4: another magic
        "emit(b'!#KY  \\n\\0' + struct.pack('>H', 0) + obj(0x1000, b'A\\0a') + obj(0, b''))\n",
        &err);
    // All five must be there before the cases index into them.
    SHAPETEST_REQUIRE(streams.size() == 5, err);
    struct Case { int stream; bool ok; const char* list; };
    // In streams 1 and 2 a good preset B follows the bad object, yet the list stays missing: the
    // first error ends the read, and nothing after it is added.
    const Case cases[] = {
        {0, true, nullptr},
        {1, false, "<none>"},
        {2, false, "<none>"},
        {3, false, "<none>"},
        {4, false, "<none>"},
    };
    for (const Case& c : cases) {
        Manager dst;
        ZRMemory r(streams[static_cast<size_t>(c.stream)]);
        KYSessionPresetsReader reader(&dst.m);
        const int rc = reader.read_stream(&r);
        EXPECT_EQ(rc == 0, c.ok) << c.stream << " rc " << rc;
        // A null list marks stream 0, whose data is too long for the table: 40 + 40 letters b are
        // the 80 bytes that were compressed. C comes first because it was read last.
        if (c.list)
            EXPECT_EQ(session_list(dst.m), c.list) << c.stream;
        else
            EXPECT_EQ(session_list(dst.m), "C\xC3\x85=c;B=" + std::string(80 / 2, 'b') + std::string(40, 'b') +
                                               ";A=\x01\x02;");
    }
    {
        // Both readers can share one manager here, because a refused object adds nothing to it.
        // Code 5 stands for both faults: no data after the name, and no zero byte that ends the
        // name.
        Manager dst;
        ZRMemory r(streams[1]);
        KYSessionPresetsReader reader(&dst.m);
        EXPECT_EQ(reader.read_stream(&r), 5) << "a name filling its object";
        ZRMemory r2(streams[2]);
        KYSessionPresetsReader reader2(&dst.m);
        EXPECT_EQ(reader2.read_stream(&r2), 5) << "a name running past its object";
    }
}

TEST(KYSessionPresets, ReadPresetChecksTheObjectLength)
{
    struct Case { std::string object; int length; int rc; const char* list; };
    // The length decides, not the bytes available: "N\0dd" with length 3 yields the data "d" and
    // leaves the rest unread. A length of 9 over 3 bytes, or a negative one, gives 1. An object
    // with no end of name or no data behind it, the empty one included, gives 5.
    const Case cases[] = {
        {std::string("N\0d", 3), 3, 0, "N=d;"},
        {std::string("N\0", 2), 2, 5, "<none>"},
        {std::string("N\0dd", 4), 3, 0, "N=d;"},
        {std::string("Nd", 2), 2, 5, "<none>"},
        {std::string("N\0d", 3), 9, 1, "<none>"},
        {std::string("", 0), 0, 5, "<none>"},
        {std::string("N\0d", 3), -1, 1, "<none>"},
    };
    for (const Case& c : cases) {
        Manager dst;
        const ZData bytes = bytes_of(c.object);
        ZRMemory r(bytes);
        KYSessionPresetsReader reader(&dst.m);
        // Called directly on the object's bytes, without the stream header and object type that
        // read_stream would handle first.
        EXPECT_EQ(reader.read_preset(r, c.length), c.rc) << c.object << " " << c.length;
        EXPECT_EQ(session_list(dst.m), c.list) << c.object << " " << c.length;
    }
    // A null manager is enough here, as only the magic is asked for. It is 8 bytes long, including
    // the zero at its end, and must be equal for reader and writer.
    KYSessionPresetsReader reader(nullptr);
    EXPECT_EQ(text_of(reader.inq_magic()), std::string("!#KYPR\n\0", 8));
    KYSessionPresetsWriter writer(nullptr);
    EXPECT_EQ(text_of(writer.inq_magic()), std::string("!#KYPR\n\0", 8));
}
