// JpgMemory: a JPEG byte stream held in memory as a chain of chunks of at
// most 4096 bytes, with a read cursor, and the libjpeg source and
// destination managers that read from and write to such a chain.
#pragma once

struct jpeg_compress_struct;
struct jpeg_decompress_struct;
class ZData;

class JpgMemory
{
public:
    enum { chunk_capacity = 4096 };

    JpgMemory();
    ~JpgMemory();
    JpgMemory(const JpgMemory&) = delete;
    JpgMemory& operator=(const JpgMemory&) = delete;

    // Appends the bytes as new chunks of at most 4096 bytes; a length of 0
    // appends one empty chunk. Always true.
    bool write_buffer(const unsigned char* data, int length);
    // Copies up to length bytes from the cursor on, moving across chunks;
    // the number copied. With no chunk left the error flag is raised.
    int read_buffer(unsigned char* out, int length);
    // Appends the bytes of every chunk, in order.
    void get_data(ZData* out) const;

    void set_error() { m_error = true; }
    bool inq_error() const { return m_error; }

    // Number of chunks and the byte count of chunk i (0 when out of range).
    int inq_no_chunks() const;
    int inq_chunk_nbytes(int i) const;
    // Total of all chunks' byte counts.
    long long inq_total_nbytes() const;

    // Installs the destination manager on a compress object (allocated from
    // its permanent pool when it has none). True.
    bool init_save(jpeg_compress_struct* cinfo);
    // Installs the source manager on a decompress object (allocated with its
    // input buffer from the permanent pool when it has none), empties its
    // buffer and puts the read cursor at the first chunk. True.
    bool init_load(jpeg_decompress_struct* cinfo);

private:
    struct Chunk
    {
        int nbytes;
        Chunk* next;
        unsigned char bytes[chunk_capacity];
    };

    void rewind();

    Chunk* m_head;
    Chunk* m_tail;
    Chunk* m_current;
    int m_offset;
    bool m_error;
};
