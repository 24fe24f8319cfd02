// Reads key-value documents in either form, recognised by the header.
#pragma once

class ZKVD;
class ZKVDR;
class ZRStream;

class ZKVDReader
{
public:
    // Consumes the header at once; throws ZKVDRException code 0 when the
    // stream does not start with one.
    explicit ZKVDReader(ZRStream& stream);
    ~ZKVDReader();

    ZKVDReader(ZKVDReader const&) = delete;
    ZKVDReader& operator=(ZKVDReader const&) = delete;

    // The next document (owned by the caller), or null when none starts.
    ZKVD* read();

    // True when the header named the binary form.
    bool inq_is_binary() const { return m_binary; }

protected:
    void init_reader();

private:
    ZRStream* m_stream;
    ZKVDR* m_reader;
    bool m_binary;
};
