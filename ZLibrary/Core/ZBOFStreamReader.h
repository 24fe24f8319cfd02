// Reader of the tagged binary object-stream container (see ZBOFStreamWriter).
// Format problems never throw: the read operations return result codes.
#pragma once

#include "ZLibrary/Core/ZData.h"

#include <memory>

class ZRStream;
class ZString;
class ZScramble2;

class ZBOFStreamReader
{
public:
    // Result codes of read_stream and stream_in; decoders may return others,
    // which are passed through.
    enum
    {
        zbof_ok = 0,
        zbof_eos = 1,
        zbof_bad_length = 2,
        zbof_bad_magic = 3,
        zbof_skip = 4,
        zbof_corrupt = 5,
        zbof_no_descrambler = 6,
        zbof_no_data = 8
    };

    ZBOFStreamReader();
    virtual ~ZBOFStreamReader();
    ZBOFStreamReader(const ZBOFStreamReader&) = delete;
    ZBOFStreamReader& operator=(const ZBOFStreamReader&) = delete;

    virtual ZData inq_magic() const = 0;
    // Decodes one application packet (type above 255) of `length` bytes.
    // Returning 4 asks the container to skip the packet.
    virtual int decode_object(ZRStream& in, unsigned short type, int length) = 0;
    virtual void end_of_stream() {}
    virtual void read_stream_complete() {}
    virtual void copyright(const ZString&) {}
    virtual void description(const ZString&) {}
    virtual void created_by(const ZString&) {}
    virtual void created_on(const ZString&) {}
    virtual void info(const ZString& /*key*/, const ZString& /*value*/) {}

    int read_stream(ZRStream* in, bool check_magic = true);
    // Incremental reading: decodes the complete packets available and keeps
    // the rest for the next call.
    int stream_in(const ZData& data);

    unsigned short inq_version() const { return m_version; }
    bool inq_end_seen() const { return m_end_seen; }
    const unsigned char* inq_magic_read() const { return m_magic; }

    // Sanity limit on the stated uncompressed size of one packet.
    static const int s_max_uncompressed = 1 << 30;

private:
    int read_head(ZRStream& in, bool check_magic);
    int decode_packet(ZRStream& in, unsigned short type_word, int length);
    int decode_type(ZRStream& in, unsigned short type, int length);

    unsigned short m_version = 0;
    bool m_head_read = false;
    bool m_end_seen = false;
    ZData m_leftover;
    unsigned char m_magic[8] = {};
    std::unique_ptr<ZScramble2> m_descrambler;
};
