// Writes key-value documents in the text or the binary form.
#pragma once

class ZKVD;
class ZKVDW;
class ZWStream;

class ZKVDWriter
{
public:
    // Writes the header of the chosen form at once.
    ZKVDWriter(ZWStream& stream, bool binary);
    ~ZKVDWriter();

    ZKVDWriter(ZKVDWriter const&) = delete;
    ZKVDWriter& operator=(ZKVDWriter const&) = delete;

    // Appends one whole document; false when the stream refused a write.
    bool write(ZKVD const* kvd);

    bool inq_is_binary() const { return m_binary; }
    // False when the header could not be written.
    bool inq_header_ok() const { return m_header_ok; }

protected:
    void init_writer();

private:
    bool m_binary;
    ZWStream* m_stream;
    ZKVDW* m_writer;
    bool m_header_ok;
};
