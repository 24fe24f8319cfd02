/*
 * Builds packets in one reusable memory buffer and sends each to the output behind a type word and
 * a packed length. begin_object empties the buffer and hands out the stream that fills it;
 * end_object compresses and scrambles as asked, writes the packet and empties the buffer again, so
 * packets cannot be nested. The text, info, sync and seed writers are such pairs of calls.
 * Scrambling needs write_scramble_object first, and a packet ended while no output is set is
 * dropped.
 */
#include "ZLibrary/Core/ZBOFStreamWriter.h"

#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZScramble2.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Core/zpackedint.h"

ZBOFStreamWriter::ZBOFStreamWriter() = default;
ZBOFStreamWriter::~ZBOFStreamWriter() = default;

void ZBOFStreamWriter::write_stream(ZWStream* out)
{
    m_out = out;
    if (!m_out)
        return;
    begin_stream();
    write_objects();
    end_stream();
    m_out = nullptr;
}

void ZBOFStreamWriter::begin_stream()
{
    if (!m_out)
        return;
    ZData magic = inq_magic();
    m_out->put(magic.inq_data(), magic.inq_nbytes());
    // With the 8 magic bytes this makes the 10-byte head that ZBOFStreamReader takes in before the
    // first packet.
    m_out->put(static_cast<unsigned short>(0));
}

void ZBOFStreamWriter::end_stream()
{
    if (!m_out)
        return;
    // The end packet carries whatever is in the packet buffer: normally nothing.
    static const ZData empty;
    const ZData& payload = m_buffer ? *m_buffer : empty;
    write_packet(zbof_end, payload);
    m_type = 0;
    if (m_buffer)
        m_buffer->empty_data();
}

// m_memory writes into m_buffer through a plain pointer, so the two are made together and kept for
// later packets. Calling this again before end_object discards what the unfinished packet had
// collected.
ZWMemory& ZBOFStreamWriter::begin_object(unsigned short type)
{
    if (!m_buffer) {
        m_buffer = std::make_unique<ZData>();
        m_memory = std::make_unique<ZWMemory>(m_buffer.get());
    }
    m_buffer->empty_data();
    m_type = type;
    return *m_memory;
}

void ZBOFStreamWriter::write_packet(unsigned short type_word, const ZData& payload)
{
    m_out->put(type_word);
    m_out->put_packedint(static_cast<unsigned>(payload.inq_nbytes()));
    if (payload.inq_nbytes() > 0)
        m_out->put(payload.inq_data(), payload.inq_nbytes());
}

void ZBOFStreamWriter::end_object(bool compress, bool scramble)
{
    if (!m_buffer)
        begin_object(m_type);
    if (!m_out) {
        m_type = 0;
        m_buffer->empty_data();
        return;
    }
    unsigned short type_word = m_type;
    if (scramble) {
        if (!m_scrambler) {
            // Writing the bytes in the clear behind a "scrambled" flag would
            // produce a packet no reader can decode: refuse the packet.
            ZProgramErrorOutput::do_warn(ZUString("No scrambler to scramble packet."), "ZBOFStreamWriter", 319);
            m_out->set_state(6);
            m_type = 0;
            m_buffer->empty_data();
            return;
        }
        type_word |= s_scrambled_bit;
    }

    bool written = false;
    // Compression comes before scrambling because the reader descrambles first and inflates
    // afterwards.
    if (compress) {
        const int plain = m_buffer->inq_nbytes();
        ZData packed(ZLibCompress::inq_safe_compressed_buffer_size(plain));
        if (!ZLibCompress::compress(*m_buffer, &packed, ZLibCompress::zlc_good)) {
            // Nothing of this packet has reached the output yet, so dropping it here leaves the
            // stream at a packet boundary.
            m_out->set_state(6);
            m_type = 0;
            m_buffer->empty_data();
            return;
        }
        const int n = packed.inq_nbytes();
        // If packing saves nothing, the packet is written plain below with the compressed bit
        // clear.
        if (n < plain) {
            if (scramble)
                m_scrambler->scramble(&packed);
            m_out->put(static_cast<unsigned short>(type_word | s_compressed_bit));
            // The length counts the size field as well as the packed bytes: 1000 plain bytes
            // packed into 300, with a two-byte size field, give 302. Both numbers stay
            // unscrambled, as the reader uses them before it descrambles.
            m_out->put_packedint(static_cast<unsigned>(n + inq_packedint_size(static_cast<unsigned>(plain))));
            m_out->put_packedint(static_cast<unsigned>(plain));
            m_out->put(packed.inq_data(), n);
            written = true;
        }
    }
    if (!written) {
        if (scramble)
            m_scrambler->scramble(m_buffer.get());
        write_packet(type_word, *m_buffer);
    }
    m_type = 0;
    m_buffer->empty_data();
}

// The seed packet itself goes out unscrambled, since the reader creates its descrambler from it.
// It must precede the first scrambled packet.
void ZBOFStreamWriter::write_scramble_object(int seed)
{
    m_scrambler = std::make_unique<ZScramble2>(seed);
    ZWMemory& w = begin_object(zbof_scramble_seed);
    w.put(static_cast<int>(m_scrambler->inq_seed()));
    end_object(false, false);
}

void ZBOFStreamWriter::write_sync_object()
{
    ZData magic = inq_magic();
    ZWMemory& w = begin_object(zbof_sync);
    w.put(magic.inq_data(), magic.inq_nbytes());
    w.put(static_cast<unsigned short>(0));
    end_object(false, false);
}

void ZBOFStreamWriter::write_text_object(unsigned short type, const ZString& text, bool scramble)
{
    // An empty text produces no packet at all, whereas write_info writes its packet even for empty
    // strings.
    if (text.inq_nchars() == 0)
        return;
    ZWMemory& w = begin_object(type);
    w.put(text);
    end_object(false, scramble);
}

void ZBOFStreamWriter::write_copyright(const ZString& text, bool scramble)
{
    write_text_object(zbof_copyright, text, scramble);
}

void ZBOFStreamWriter::write_description(const ZString& text, bool scramble)
{
    write_text_object(zbof_description, text, scramble);
}

void ZBOFStreamWriter::write_created_by(const ZString& text, bool scramble)
{
    write_text_object(zbof_created_by, text, scramble);
}

void ZBOFStreamWriter::write_created_on(const ZString& text, bool scramble)
{
    write_text_object(zbof_created_on, text, scramble);
}

void ZBOFStreamWriter::write_info(const ZString& key, const ZString& value, bool scramble)
{
    ZWMemory& w = begin_object(zbof_info);
    w.put(key);
    w.put(value);
    end_object(false, scramble);
}

void ZBOFStreamWriter::scramble_data(ZData* data)
{
    if (m_scrambler && data)
        m_scrambler->scramble(data);
}

bool ZBOFStreamWriter::write_object(ZWStream* out, unsigned short type, ZData* payload)
{
    if (!out)
        return false;
    const int n = payload ? payload->inq_nbytes() : 0;
    bool ok = out->put(type);
    // The put stands left of "&& ok" so that it still runs after an earlier failure.
    ok = out->put_packedint(static_cast<unsigned>(n)) && ok;
    if (n > 0)
        ok = out->put(payload->inq_data(), n) && ok;
    return ok;
}
