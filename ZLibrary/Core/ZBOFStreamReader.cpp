#include "ZLibrary/Core/ZBOFStreamReader.h"

#include "ZLibrary/Core/ZBOFStreamWriter.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZRMemoryPos.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZScramble2.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/zpackedint.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Reads n bytes into `out`, growing it as the bytes arrive, so a length field
// that lies about the data never causes a large allocation up front.
bool read_block(ZRStream& in, int n, ZData* out)
{
    // 64 KiB steps into room that at most doubles what has arrived: a long
    // block is copied a few times, not once per step.
    out->empty_data();
    const int block = 1 << 16;
    int done = 0;
    while (done < n) {
        const int want = std::min(block, n - done);
        if (out->inq_capacity() - done < want) {
            const long long room = std::max(2LL * out->inq_capacity(), static_cast<long long>(done) + want);
            out->resize(static_cast<int>(std::min(room, static_cast<long long>(n))));
            out->truncate(done);
        }
        int got = 0;
        const bool ok = in.get(out->inq_data() + done, want, false, &got);
        got = std::min(std::max(got, 0), want);
        out->increment_nbytes(got);
        done += got;
        if (!ok || got != want)
            return false;
    }
    return true;
}

// zlib cannot expand data by more than about 1032:1; a stated size beyond
// that is a corrupt (or hostile) packet.
bool plausible_uncompressed_size(long long stated, long long compressed)
{
    if (stated < 0 || stated > ZBOFStreamReader::s_max_uncompressed)
        return false;
    return stated <= compressed * 1040 + 64;
}

// Packets stating at least this many bytes are inflated as their decoder
// reads them (image blocks, mostly); smaller ones are inflated whole first.
constexpr int streamed_packet_bytes = 1 << 20;

// A compressed packet's body inflated as its decoder reads it: the packed
// bytes come from the source a piece at a time and the inflated ones go out
// through one buffer of a megabyte (large enough that zlib's copies into its
// window, one per call, stay small beside the output; small enough to stay
// in cache), so a large block moves from the source into its destination
// without whole packed and inflated copies. The packet is only known sound
// once finish() says so.
class InflatingStream : public ZRStream
{
public:
    InflatingStream(ZRStream& src, int packed, int stated)
        : source(src), packed_left(std::max(packed, 0)), left(std::max(stated, 0)),
          input(std::min(packed_left, input_bytes)), piece(std::min(left, piece_bytes))
    {
        initialised = inflateInit(&zs) == Z_OK;
        failed = !initialised;
    }
    ~InflatingStream() override
    {
        if (initialised)
            inflateEnd(&zs);
    }

    long long inq_known_nbytes_left() override { return static_cast<long long>(left) + (chunk_len - index); }
    ZUString inq_location_desc(bool offset_form) override
    {
        return ZUString("inflated packet") + inq_offset_desc(offset_form);
    }

    // Inflates what the decoder left unread and consumes the rest of the
    // packed bytes. zbof_eos when the source ends before them, zbof_corrupt
    // unless exactly the stated size came out and the zlib stream ends there
    // with its check value; zbof_ok otherwise.
    int finish()
    {
        while (!failed && left > 0) {
            const int n = std::min(left, piece.inq_nbytes());
            if (!inflate_exactly(piece.inq_data(), n))
                break;
            left -= n;
        }
        if (!failed && !ended) {
            // One byte of room: the stream must end without using it.
            unsigned char spare = 0;
            if (!inflate_some(&spare, 1) || zs.avail_out != 1)
                failed = true;
        }
        if (packed_left > 0 && !source_ended && !source.skip_nbytes(packed_left))
            source_ended = true;
        packed_left = 0;
        if (source_ended)
            return ZBOFStreamReader::zbof_eos;
        return failed || !ended ? ZBOFStreamReader::zbof_corrupt : ZBOFStreamReader::zbof_ok;
    }

protected:
    bool read_data(const unsigned char** c, int* length) override
    {
        *c = nullptr;
        *length = 0;
        if (left <= 0 || failed)
            return false;
        const int n = std::min(left, piece.inq_nbytes());
        if (!inflate_exactly(piece.inq_data(), n))
            return false;
        left -= n;
        *c = piece.inq_data();
        *length = n;
        return true;
    }

private:
    static constexpr int input_bytes = 64 << 10;
    static constexpr int piece_bytes = 1 << 20;

    // The next piece of packed bytes; false when none are left or the
    // source ends first.
    bool refill()
    {
        if (packed_left <= 0 || source_ended)
            return false;
        const int n = std::min(packed_left, input.inq_nbytes());
        int got = 0;
        if (!source.get(input.inq_data(), n, false, &got) || got != n) {
            source_ended = true;
            return false;
        }
        packed_left -= n;
        zs.next_in = input.inq_data();
        zs.avail_in = static_cast<uInt>(n);
        return true;
    }

    // Inflates into out until n bytes came out or the zlib stream ended;
    // false on a zlib error or packed bytes running out first.
    bool inflate_some(unsigned char* out, int n)
    {
        zs.next_out = out;
        zs.avail_out = static_cast<uInt>(n);
        while (zs.avail_out > 0 && !ended) {
            if (zs.avail_in == 0 && !refill())
                return false;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                ended = true;
            else if (rc != Z_OK)
                return false;
        }
        return true;
    }

    bool inflate_exactly(unsigned char* out, int n)
    {
        if (failed || !inflate_some(out, n) || zs.avail_out != 0)
            failed = true;
        return !failed;
    }

    ZRStream& source;
    int packed_left = 0;
    int left = 0;
    ZData input;
    ZData piece;
    z_stream zs{};
    bool initialised = false;
    bool failed = false;
    bool ended = false;
    bool source_ended = false;
};

}  // namespace

ZBOFStreamReader::ZBOFStreamReader() = default;
ZBOFStreamReader::~ZBOFStreamReader() = default;

int ZBOFStreamReader::read_head(ZRStream& in, bool check_magic)
{
    int got = 0;
    if (!in.get(m_magic, 8, false, &got))
        return zbof_eos;
    if (check_magic) {
        ZData expected = inq_magic();
        if (expected.inq_nbytes() != 8 || std::memcmp(expected.inq_data(), m_magic, 8) != 0)
            return zbof_bad_magic;
    }
    unsigned short version = 0;
    if (!in.get(&version))
        return zbof_eos;
    m_version = version;
    m_head_read = true;
    return zbof_ok;
}

int ZBOFStreamReader::read_stream(ZRStream* in, bool check_magic)
{
    if (!in || in->inq_at_eos())
        return zbof_no_data;
    m_end_seen = false;
    int rc = read_head(*in, check_magic);
    if (rc != zbof_ok)
        return rc;
    for (;;) {
        unsigned short type_word = 0;
        if (!in->get(&type_word))
            return zbof_eos;
        unsigned length = 0;
        if (!in->get_packedint(&length))
            length = 0;
        if (type_word == 0) {
            if (length != 0)
                return zbof_corrupt;
            m_end_seen = true;
            end_of_stream();
            read_stream_complete();
            return zbof_ok;
        }
        rc = decode_packet(*in, type_word, static_cast<int>(length));
        if (rc != zbof_ok)
            return rc;
    }
}

int ZBOFStreamReader::decode_packet(ZRStream& in, unsigned short type_word, int length)
{
    const bool compressed = (type_word & ZBOFStreamWriter::s_compressed_bit) != 0;
    const bool scrambled = (type_word & ZBOFStreamWriter::s_scrambled_bit) != 0;
    const unsigned short type = type_word & 0x3FFF;

    if (compressed) {
        unsigned stated = 0;
        if (!in.get_packedint(&stated))
            return zbof_eos;
        const int body = length - inq_packedint_size(stated);
        if (body <= 0)
            return zbof_corrupt;
        if (!scrambled && stated >= static_cast<unsigned>(streamed_packet_bytes)
            && plausible_uncompressed_size(stated, body) && in.inq_known_nbytes_left() >= body) {
            // The result is that of the packet as a whole: a cut one is
            // zbof_eos and one that does not inflate to exactly its stated
            // size zbof_corrupt, whatever its decoder made of the bytes
            // that came out. Only a packet whose bytes are all present goes
            // this way, so the stated size is bounded by them as below.
            InflatingStream inflated(in, body, static_cast<int>(stated));
            const int rc = decode_type(inflated, type, static_cast<int>(stated));
            const int status = inflated.finish();
            return status != zbof_ok ? status : rc;
        }
        ZData packed;
        if (!read_block(in, body, &packed))
            return zbof_eos;
        if (scrambled) {
            if (!m_descrambler)
                return zbof_no_descrambler;
            m_descrambler->scramble(&packed);
        }
        if (!plausible_uncompressed_size(stated, body))
            return zbof_corrupt;
        ZData plain(static_cast<int>(stated));
        if (!ZLibCompress::uncompress(packed, &plain))
            return zbof_corrupt;
        ZRMemory mem(plain);
        return decode_type(mem, type, plain.inq_nbytes());
    }
    if (scrambled) {
        ZData bytes;
        if (!read_block(in, length, &bytes))
            return zbof_eos;
        if (!m_descrambler)
            return zbof_no_descrambler;
        m_descrambler->scramble(&bytes);
        ZRMemory mem(bytes);
        return decode_type(mem, type, bytes.inq_nbytes());
    }
    return decode_type(in, type, length);
}

int ZBOFStreamReader::decode_type(ZRStream& in, unsigned short type, int length)
{
    if (type > 255) {
        int rc = decode_object(in, type, length);
        if (rc == zbof_skip)
            return in.skip_nbytes(length) ? zbof_ok : zbof_eos;
        return rc;
    }
    switch (type) {
    case ZBOFStreamWriter::zbof_end:
        if (length != 0)
            return zbof_bad_length;
        m_end_seen = true;
        end_of_stream();
        return zbof_ok;
    case ZBOFStreamWriter::zbof_sync: {
        if (length != 10)
            return zbof_bad_length;
        unsigned char magic[8];
        unsigned short version = 0;
        if (!in.get(magic, 8, false, nullptr) || !in.get(&version))
            return zbof_eos;
        m_version = version;
        return zbof_ok;
    }
    case ZBOFStreamWriter::zbof_scramble_seed: {
        if (length != 4)
            return zbof_bad_length;
        int seed = 0;
        if (!in.get(&seed))
            return zbof_eos;
        m_descrambler = std::make_unique<ZScramble2>(seed);
        return zbof_ok;
    }
    case ZBOFStreamWriter::zbof_copyright:
    case ZBOFStreamWriter::zbof_description:
    case ZBOFStreamWriter::zbof_created_by:
    case ZBOFStreamWriter::zbof_created_on: {
        ZString text;
        if (!in.get(&text, false))
            return zbof_eos;
        if (type == ZBOFStreamWriter::zbof_copyright)
            copyright(text);
        else if (type == ZBOFStreamWriter::zbof_description)
            description(text);
        else if (type == ZBOFStreamWriter::zbof_created_by)
            created_by(text);
        else
            created_on(text);
        return zbof_ok;
    }
    case ZBOFStreamWriter::zbof_info: {
        ZString key, value;
        if (!in.get(&key, false) || !in.get(&value, false))
            return zbof_eos;
        info(key, value);
        return zbof_ok;
    }
    default:
        return in.skip_nbytes(length) ? zbof_ok : zbof_eos;
    }
}

int ZBOFStreamReader::stream_in(const ZData& data)
{
    ZData pending;
    pending.move_data_from(&m_leftover);
    pending.append(data);

    ZRMemory mem(pending);
    if (!m_head_read) {
        if (pending.inq_nbytes() < 10) {
            m_leftover.move_data_from(&pending);
            return zbof_ok;
        }
        int rc = read_head(mem, true);
        if (rc != zbof_ok)
            return rc;
    }

    int result = zbof_ok;
    while (mem.inq_nbytes_left() >= 3) {
        ZRMemoryPos start(mem);
        unsigned short type_word = 0;
        mem.get(&type_word);
        const int first = mem.peek_byte();
        const int packed_size = first < 0 ? 4 : ((first & 0xC0) == 0xC0 ? 4 : ((first & 0x80) ? 2 : 1));
        if (first < 0 || !mem.inq_has_nbytes(packed_size)) {
            mem.seek(start);
            break;
        }
        unsigned length = 0;
        mem.get_packedint(&length);
        if (!mem.inq_has_nbytes(static_cast<int>(length))) {
            mem.seek(start);
            break;
        }
        const long long payload_start = mem.inq_offset();
        int rc = decode_packet(mem, type_word, static_cast<int>(length));
        if (mem.inq_offset() != payload_start + static_cast<long long>(length)) {
            // The decoder lost its place: nothing after this can be framed.
            m_leftover.clear();
            return rc != zbof_ok ? rc : zbof_bad_length;
        }
        if (rc != zbof_ok)
            result = rc;
    }
    m_leftover.clear();
    mem.extract_data(&m_leftover);
    return result;
}
