#include "ZLibrary/Core/ZBOFStreamReader.h"

#include "ZLibrary/Core/ZBOFStreamWriter.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZRMemoryPos.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZScramble2.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/zpackedint.h"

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
