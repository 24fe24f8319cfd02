// The retexturer's smoothing record in the project file (object 0x1750):
// a file that carries it opens to the smoothed layer the opener would have
// made itself, and saves again as the same file; the record is what opens;
// damaged records, records of another layer and files without the record
// (older files) smooth the layer anew; a record that no longer belongs to
// the brushed layer is not written; the autosave's deferred form carries it;
// and an outside reader (Python's struct and zlib) walks its bands.
#include "Source/Session/KYBodySession.h"
#include "Source/Session/KYBodySessionStreamRead.h"
#include "Source/Session/KYBodySessionStreamWrite.h"

#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>

using namespace sessiontest;
using BodySculpting::ImageRetexturer;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kRecordObject = 0x1750;
constexpr int kSectionObject = 0x1701;
// The documents have two persons of 27 bytes each ahead of the section.
constexpr size_t kPersonRecords = 2 * 27;

ImageRetexturer* retexturer_of(const SessionFixture& s)
{
    return s.session()->inq_image_manipulator() ? s.session()->inq_image_manipulator()->inq_image_retexturer()
                                                : nullptr;
}

// A file read by the project reader alone (no session, so no section is
// entered afterwards and the layers are as the reader left them), with the
// warnings it gave.
struct ReadFile
{
    std::unique_ptr<BodySculpting::BodyModelProject> project = std::make_unique<BodySculpting::BodyModelProject>();
    std::unique_ptr<BodySculpting::ImageManipulator> manipulator =
        std::make_unique<BodySculpting::ImageManipulator>(project.get());
    int result = -1;
    modetest::WarningRecorder recorder;
    QStringList warnings;

    explicit ReadFile(const QString& path)
    {
        {
            KYBodySessionStreamRead reader(project.get(), manipulator.get(), nullptr);
            ZRFile file(ZFileLocation(path, false));
            result = reader.read_stream(&file, true);
        }
        warnings = recorder.messages;
    }
    int count(const char* text) const { return warnings.filter(QString::fromUtf8(text)).size(); }
    std::string all() const { return warnings.join("").toStdString(); }
    ImageRetexturer* retexturer() const { return manipulator->inq_image_retexturer(); }
};

Bytes layer_bytes(const ZGeneralPixelMap* map)
{
    Bytes out;
    if (!map)
        return out;
    for (int r = 0; r < map->inq_height(); ++r)
        out.insert(out.end(), map->inq_row(r), map->inq_row(r) + map->inq_row_bytes());
    return out;
}

// The smoothed layer as a reader without the record makes it: a retexturer
// of its own over the project read takes the file's section and smooths the
// layer itself.
Bytes smoothed_by_the_section(const SessionFixture& s, const ReadFile& read, const Bytes& file)
{
    const ImageRetexturer* r = read.retexturer();
    if (!r)
        return {};
    const Bytes payload = payload_of(file, kSectionObject);
    if (payload.size() <= kPersonRecords)
        return {};
    std::unique_ptr<ImageRetexturer> own(
        ImageRetexturer::create(read.project.get(), r->inq_cm_to_pixels(), true, s.exemplars.path()));
    if (!own)
        return {};
    const ZData section = zdata_of(Bytes(payload.begin() + static_cast<long>(kPersonRecords), payload.end()));
    ZRMemory in(section);
    modetest::WarningRecorder warnings;
    EXPECT_TRUE(own->read_from_stream(in)) << warnings.messages.join("").toStdString();
    return layer_bytes(own->inq_p_smoothed_image());
}

void put32(Bytes* b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b->push_back(static_cast<unsigned char>(v >> shift));
}

std::uint32_t get32(const Bytes& b, size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           std::uint32_t(b[at + 3]);
}

// The record's fields, read by the layout: a header of 29 bytes, the band
// count, then the bands.
struct Record
{
    Bytes header;  // up to and without the band count
    struct Band
    {
        std::uint32_t rows;
        Bytes packed;
    };
    std::vector<Band> bands;

    static Record of(const Bytes& payload)
    {
        Record r;
        EXPECT_GE(payload.size(), 33u);
        if (payload.size() < 33)
            return r;
        r.header.assign(payload.begin(), payload.begin() + 29);
        const std::uint32_t n = get32(payload, 29);
        size_t at = 33;
        for (std::uint32_t i = 0; i < n && at + 8 <= payload.size(); ++i) {
            const std::uint32_t rows = get32(payload, at), length = get32(payload, at + 4);
            at += 8;
            EXPECT_LE(at + length, payload.size());
            r.bands.push_back({rows, Bytes(payload.begin() + static_cast<long>(at),
                                           payload.begin() + static_cast<long>(at + length))});
            at += length;
        }
        EXPECT_EQ(at, payload.size());
        return r;
    }
    Bytes bytes() const
    {
        Bytes out = header;
        put32(&out, static_cast<std::uint32_t>(bands.size()));
        for (const Band& b : bands) {
            put32(&out, b.rows);
            put32(&out, static_cast<std::uint32_t>(b.packed.size()));
            out.insert(out.end(), b.packed.begin(), b.packed.end());
        }
        return out;
    }
};

Bytes zlib_of(const Bytes& raw)
{
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(n);
    EXPECT_EQ(compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    out.resize(n);
    return out;
}

Bytes inflated(const Bytes& packed, size_t size)
{
    Bytes out(size);
    uLongf n = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(out.data(), &n, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
    EXPECT_EQ(n, size);
    return out;
}

// A document of the session fixture with its smoothed layer made after the
// brush edit, saved, opened and saved again (a document built in memory has
// not been through the reader's recomputations); the last file's bytes.
Bytes smoothed_document(SessionFixture& s, bool deep, const char* name)
{
    s.make_document(write_picture(s.dir, deep ? "deep.tiff" : "flat.png", 320, 300, deep));
    ImageRetexturer* r = retexturer_of(s);
    EXPECT_NE(r, nullptr);
    if (!r)
        return {};
    r->initialise_smoothed_image(true);
    EXPECT_NE(r->inq_smoothing_record(), nullptr);
    EXPECT_TRUE(s.session()->save_project(s.url("built.kyw")));
    EXPECT_TRUE(s.session()->open(s.url("built.kyw")));
    EXPECT_TRUE(s.session()->save_project(s.url(name)));
    return file_bytes(s.path(name));
}

class KYBodySessionSmoothedLayer : public ::testing::TestWithParam<bool>
{
};

}  // namespace

// Saved with the record, opened: the smoothed layer a reader without the
// record makes from the same section, without a warning; saved again: the
// same file.
TEST_P(KYBodySessionSmoothedLayer, OpensToTheLayerTheSectionSmoothsTo)
{
    SessionFixture s;
    const Bytes saved = smoothed_document(s, GetParam(), "with.kyw");
    const std::vector<int> types = types_of(saved);
    const auto at = std::find(types.begin(), types.end(), kSectionObject);
    ASSERT_NE(at, types.end());
    ASSERT_NE(at + 1, types.end());
    EXPECT_EQ(*(at + 1), kRecordObject) << "the record follows the section";

    const ReadFile read(s.path("with.kyw"));
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.count("read_smoothed_from_stream"), 0) << read.all();
    ASSERT_NE(read.retexturer(), nullptr);
    const Bytes opened = layer_bytes(read.retexturer()->inq_p_smoothed_image());
    ASSERT_FALSE(opened.empty());
    EXPECT_TRUE(opened == smoothed_by_the_section(s, read, saved));
    ASSERT_NE(read.retexturer()->inq_p_smoothed_mipmap(), nullptr);

    ASSERT_TRUE(s.session()->open(s.url("with.kyw")));
    ASSERT_TRUE(s.session()->save_project(s.url("again.kyw")));
    EXPECT_TRUE(file_bytes(s.path("again.kyw")) == saved);
}

// A record whose level is replaced by one of a single value (its checks
// kept) opens as that value: the layer comes from the record, not from a
// new smoothing.
TEST_P(KYBodySessionSmoothedLayer, TheRecordIsWhatOpens)
{
    SessionFixture s;
    const Bytes saved = smoothed_document(s, GetParam(), "with.kyw");
    Record record = Record::of(payload_of(saved, kRecordObject));
    ASSERT_FALSE(record.bands.empty());
    const std::uint32_t level_w = get32(record.header, 17);
    const size_t pixel = GetParam() ? 8 : 4;
    for (Record::Band& b : record.bands)
        b.packed = zlib_of(Bytes(b.rows * level_w * pixel, 0x5A));
    write_file(s.path("flat.kyw"), replaced(saved, kRecordObject, record.bytes()));

    const ReadFile read(s.path("flat.kyw"));
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.count("read_smoothed_from_stream"), 0) << read.all();
    ASSERT_NE(read.retexturer(), nullptr);
    const ZGeneralPixelMap* smoothed = read.retexturer()->inq_p_smoothed_image();
    ASSERT_NE(smoothed, nullptr);
    // Stretched up, a level of one value is that value in every colour
    // sample (the layer stays opaque).
    const Bytes opened = layer_bytes(smoothed);
    ASSERT_FALSE(opened.empty());
    size_t other = 0;
    for (size_t k = 0; k < opened.size(); ++k)
        if (k % pixel < pixel / 4 * 3)
            other += opened[k] != 0x5A;
    EXPECT_EQ(other, 0u);
    EXPECT_FALSE(opened == smoothed_by_the_section(s, read, saved));
}

// Records that are damaged or belong to another layer: the file opens, one
// warning names the cause, and the layer is smoothed anew (equal to the
// reader without the record); the brush edit is kept.
TEST_P(KYBodySessionSmoothedLayer, DamagedOrForeignRecordsAreSmoothedAnew)
{
    SessionFixture s;
    const Bytes saved = smoothed_document(s, GetParam(), "with.kyw");
    const Bytes payload = payload_of(saved, kRecordObject);
    ASSERT_GT(payload.size(), 60u);
    const Record record = Record::of(payload);
    ASSERT_GE(record.bands.size(), 1u);

    struct Case
    {
        const char* name;
        const char* cause;
        std::function<Bytes()> make;
    };
    auto with_header = [&](size_t at, std::uint32_t value) {
        Record r = record;
        for (int k = 0; k < 4; ++k)
            r.header[at + k] = static_cast<unsigned char>(value >> (24 - 8 * k));
        return r.bytes();
    };
    auto with_band_count = [&](std::uint32_t n) {
        Bytes b = record.bytes();
        for (int k = 0; k < 4; ++k)
            b[29 + k] = static_cast<unsigned char>(n >> (24 - 8 * k));
        return b;
    };
    const std::vector<Case> cases = {
        {"empty", "ends inside its header", [] { return Bytes(); }},
        {"header cut", "ends inside its header", [&] { return Bytes(payload.begin(), payload.begin() + 20); }},
        {"cut inside a band", "beyond the bytes left",
         [&] { return Bytes(payload.begin(), payload.begin() + 33 + 8 + record.bands[0].packed.size() / 2); }},
        {"byte count beyond the bytes left", "beyond the bytes left",
         [&] {
             Bytes b = payload;
             b[37] = 0x7F;
             b[38] = 0xFF;
             return b;
         }},
        {"byte count not positive", "not positive",
         [&] {
             Bytes b = payload;
             std::fill(b.begin() + 37, b.begin() + 41, 0);
             return b;
         }},
        {"bytes that do not inflate", "does not inflate",
         [&] {
             Record r = record;
             Bytes& p = r.bands.back().packed;
             for (size_t i = 2; i < p.size(); i += 3)
                 p[i] ^= 0x5D;
             return r.bytes();
         }},
        {"band inflating short", "does not inflate",
         [&] {
             Record r = record;
             Bytes raw = inflated(r.bands[0].packed, r.bands[0].rows * get32(r.header, 17) * (GetParam() ? 8 : 4));
             raw.resize(raw.size() - 1);
             r.bands[0].packed = zlib_of(raw);
             return r.bytes();
         }},
        {"rows beyond the level", "beyond the level",
         [&] {
             Record r = record;
             r.bands[0].rows += 1000000;
             return r.bytes();
         }},
        {"bands short of the level", "do not cover the level",
         [&] {
             Record r = record;
             if (r.bands.size() > 1)
                 r.bands.pop_back();
             else
                 r.bands[0].rows -= 1;
             return r.bytes();
         }},
        {"no bands", "band count", [&] { return with_band_count(0); }},
        {"too many bands", "band count", [&] { return with_band_count(100000); }},
        {"another width", "another size than the layer", [&] { return with_header(0, get32(record.header, 0) + 2); }},
        {"another level", "half-size level", [&] { return with_header(17, get32(record.header, 17) - 1); }},
        {"another depth", "another depth",
         [&] {
             Record r = record;
             r.header[8] = 12;
             return r.bytes();
         }},
        {"another radius", "another radius", [&] { return with_header(13, get32(record.header, 13) ^ 1u); }},
        {"another brushed layer", "another brushed layer",
         [&] { return with_header(25, get32(record.header, 25) ^ 0x00010000u); }},
    };
    Bytes reference;
    Bytes brushed_reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(s.path("damaged.kyw"), replaced(saved, kRecordObject, c.make()));
        const ReadFile read(s.path("damaged.kyw"));
        EXPECT_EQ(read.result, 0);
        EXPECT_EQ(read.count("read_smoothed_from_stream"), 1) << read.all();
        EXPECT_EQ(read.count(c.cause), 1) << read.all();
        EXPECT_EQ(read.count("smoothed anew"), 1);
        ASSERT_NE(read.retexturer(), nullptr);
        if (reference.empty()) {
            reference = smoothed_by_the_section(s, read, saved);
            ASSERT_FALSE(reference.empty());
        }
        EXPECT_TRUE(layer_bytes(read.retexturer()->inq_p_smoothed_image()) == reference);
        const Bytes brushed = layer_bytes(read.retexturer()->inq_p_brushed_image());
        if (brushed_reference.empty())
            brushed_reference = brushed;
        EXPECT_TRUE(brushed == brushed_reference);
        EXPECT_FALSE(brushed == layer_bytes(read.project->inq_image_data()->inq_p_original_image_z()))
            << "the brush edit is kept";
    }
    // The session opens such a file as well.
    write_file(s.path("damaged.kyw"), replaced(saved, kRecordObject, cases[3].make()));
    EXPECT_TRUE(s.session()->open(s.url("damaged.kyw")));
    ASSERT_NE(retexturer_of(s), nullptr);
    EXPECT_NE(retexturer_of(s)->inq_p_smoothed_image(), nullptr);
}

// A file without the record (as older versions wrote it) smooths the layer
// without a warning; its next save carries the record, which then opens to
// the same layer.
TEST_P(KYBodySessionSmoothedLayer, OlderFilesSmoothAndGainTheRecord)
{
    SessionFixture s;
    const Bytes saved = smoothed_document(s, GetParam(), "with.kyw");
    auto objects = objects_of(saved);
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [](const auto& o) { return o.first == kRecordObject; }),
                  objects.end());
    const Bytes older = stream_of(objects);
    write_file(s.path("older.kyw"), older);
    const ReadFile read(s.path("older.kyw"));
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.count("read_smoothed_from_stream"), 0) << read.all();
    const Bytes reference = smoothed_by_the_section(s, read, older);
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(layer_bytes(read.retexturer()->inq_p_smoothed_image()) == reference);

    ASSERT_TRUE(s.session()->open(s.url("older.kyw")));
    ASSERT_TRUE(s.session()->save_project(s.url("newer.kyw")));
    const Bytes newer = file_bytes(s.path("newer.kyw"));
    EXPECT_TRUE(payload_of(newer, kRecordObject) == payload_of(saved, kRecordObject));
    EXPECT_TRUE(payload_of(newer, kSectionObject) == payload_of(older, kSectionObject));
    const ReadFile again(s.path("newer.kyw"));
    EXPECT_EQ(again.count("read_smoothed_from_stream"), 0) << again.all();
    EXPECT_TRUE(layer_bytes(again.retexturer()->inq_p_smoothed_image()) == reference);
}

// A brush edit after the smoothing changes the half-size level the record
// was made from: the save leaves the record out, and the file opens to the
// layer its section smooths to.
TEST_P(KYBodySessionSmoothedLayer, NoRecordOnceTheBrushedLayerChanged)
{
    SessionFixture s;
    smoothed_document(s, GetParam(), "with.kyw");
    ImageRetexturer* r = retexturer_of(s);
    ASSERT_NE(r, nullptr);
    ZGeneralPixelMap patch(10, 6, r->inq_p_brushed_image()->inq_pixelformat());
    patch.fill(static_cast<unsigned char>(17));
    r->set_brushed_rect(&patch, ZIntRect(ZIntVector2(120, 90), 10, 6));
    ASSERT_TRUE(s.session()->save_project(s.url("edited.kyw")));
    const Bytes edited = file_bytes(s.path("edited.kyw"));
    const std::vector<int> types = types_of(edited);
    EXPECT_EQ(std::find(types.begin(), types.end(), kRecordObject), types.end());
    EXPECT_EQ(r->inq_smoothing_record(), nullptr) << "a stale record is let go";
    const ReadFile read(s.path("edited.kyw"));
    EXPECT_EQ(read.result, 0);
    ASSERT_NE(read.retexturer(), nullptr);
    EXPECT_TRUE(layer_bytes(read.retexturer()->inq_p_smoothed_image()) == smoothed_by_the_section(s, read, edited));
}

// The autosave's GUI-thread part shares the record and the worker's
// encoding gives the bytes of a save in one go.
TEST_P(KYBodySessionSmoothedLayer, TheAutosavesDeferredFormCarriesTheRecord)
{
    SessionFixture s;
    ScratchHome home;
    const Bytes saved = smoothed_document(s, GetParam(), "with.kyw");
    const Bytes whole = s.stream();
    std::shared_ptr<KYBodySessionWrite::Prepared> prepared = KYBodySessionWrite::prepare(s.session(), true);
    ASSERT_EQ(prepared->deferred.size(), 3u);
    EXPECT_EQ(prepared->deferred[2].type, kRecordObject);
    EXPECT_TRUE(bytes_of(KYBodySessionStreamWrite::finish(prepared->written, prepared->deferred)) == whole);
    EXPECT_TRUE(payload_of(whole, kRecordObject) == payload_of(saved, kRecordObject));
}

INSTANTIATE_TEST_SUITE_P(Depths, KYBodySessionSmoothedLayer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Bits16" : "Bits8"; });

// Python's struct and zlib walk the record's bytes: its fields, and the
// bands' rows inflate to the retexturer's level, byte for byte (CRC-32 of
// both).
TEST(KYBodySessionSmoothedLayerFile, AnOutsideReaderWalksTheRecord)
{
    SessionFixture s;
    smoothed_document(s, true, "walk.kyw");
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    const char* script = R"(
import struct, sys, zlib
record = sys.stdin.buffer.read()
w, h, bits, radius, lw, lh, check, bands = struct.unpack('>iiBdiiIi', record[:33])
q = 33
level = b''
counts = []
for _ in range(bands):
    rows, length = struct.unpack('>ii', record[q:q + 8]); q += 8
    part = zlib.decompress(record[q:q + length]); q += length
    assert len(part) == rows * lw * (8 if bits == 16 else 4)
    counts.append(rows)
    level += part
print(w, h, bits, repr(radius), lw, lh, bands, sum(counts), len(level), zlib.crc32(level), q == len(record))
)";
    const Bytes payload = payload_of(file_bytes(s.path("walk.kyw")), kRecordObject);
    ASSERT_FALSE(payload.empty());
    const visiontest::ProcessResult out = visiontest::run_process(
        python, {"-c", script},
        QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<int>(payload.size())));
    ASSERT_EQ(out.code, 0) << out.err;
    const ImageRetexturer* r = retexturer_of(s);
    ASSERT_NE(r, nullptr);
    const auto record = r->inq_smoothing_record();
    ASSERT_NE(record, nullptr);
    const ZGeneralPixelMap* level = record->blurred.get();
    ASSERT_NE(level, nullptr);
    const Bytes bytes = layer_bytes(level);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    std::istringstream fields(out.out);
    int w = 0, h = 0, bits = 0, lw = 0, lh = 0, bands = 0, rows = 0;
    size_t size = 0;
    unsigned long check = 0;
    double radius = 0;
    std::string whole;
    fields >> w >> h >> bits >> radius >> lw >> lh >> bands >> rows >> size >> check >> whole;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(radius, r->inq_half_blur_radius());
    EXPECT_EQ(lw, 160);
    EXPECT_EQ(lh, 150);
    EXPECT_GE(bands, 1);
    EXPECT_EQ(rows, 150);
    EXPECT_EQ(size, 160u * 150u * 8u);
    EXPECT_EQ(check, static_cast<unsigned long>(crc));
    EXPECT_EQ(whole, "True");
}
