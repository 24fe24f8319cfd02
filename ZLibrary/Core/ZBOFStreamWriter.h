// Writer of the tagged binary object-stream container: an 8-byte magic,
// a 16-bit version and a sequence of typed, optionally compressed or
// scrambled packets ending with the end packet. Subclasses supply the magic
// and write their packets in write_objects().
#pragma once

#include "ZLibrary/Core/ZData.h"

#include <memory>

class ZWStream;
class ZWMemory;
class ZString;
class ZScramble2;

class ZBOFStreamWriter
{
public:
    // Packet types of the container itself; application types lie above 255.
    enum
    {
        zbof_end = 0,
        zbof_sync = 2,
        zbof_scramble_seed = 12,
        zbof_copyright = 16,
        zbof_description = 18,
        zbof_created_by = 20,
        zbof_created_on = 22,
        zbof_info = 240
    };
    static const unsigned short s_compressed_bit = 0x8000;
    static const unsigned short s_scrambled_bit = 0x4000;

    ZBOFStreamWriter();
    virtual ~ZBOFStreamWriter();
    ZBOFStreamWriter(const ZBOFStreamWriter&) = delete;
    ZBOFStreamWriter& operator=(const ZBOFStreamWriter&) = delete;

    virtual ZData inq_magic() const = 0;
    virtual void write_objects() = 0;

    // Writes the whole stream: head, write_objects(), end packet.
    void write_stream(ZWStream* out);

    // The head (magic and version 0) and the end packet, for writers that
    // drive the stream themselves between these two calls.
    void begin_stream();
    void end_stream();
    void set_output(ZWStream* out) { m_out = out; }

    ZWMemory& begin_object(unsigned short type);
    void end_object(bool compress, bool scramble);

    void write_scramble_object(int seed);
    void write_sync_object();
    void write_copyright(const ZString& text, bool scramble = false);
    void write_description(const ZString& text, bool scramble = false);
    void write_created_by(const ZString& text, bool scramble = false);
    void write_created_on(const ZString& text, bool scramble = false);
    void write_info(const ZString& key, const ZString& value, bool scramble = false);

    void scramble_data(ZData* data);

    static bool write_object(ZWStream* out, unsigned short type, ZData* payload);

protected:
    ZWStream* inq_output() const { return m_out; }

private:
    void write_text_object(unsigned short type, const ZString& text, bool scramble);
    void write_packet(unsigned short type_word, const ZData& payload);

    ZWStream* m_out = nullptr;
    unsigned short m_type = 0;
    std::unique_ptr<ZData> m_buffer;
    std::unique_ptr<ZWMemory> m_memory;
    std::unique_ptr<ZScramble2> m_scrambler;
};
