// ZData: the byte buffer of the core library. A buffer either owns its
// storage (always allocated with new[]) or refers to bytes that belong to
// someone else, such as an image's pixel memory wrapped for streaming.
#pragma once

#include <QByteArray>

class ZString;
class ZWStream;
class ZRStream;

// Copies are exact fits (capacity == nbytes); growth by appending leaves
// spare room (at least 256 bytes more and at least double). A referring
// buffer never releases its bytes: appends that fit go into the referred
// memory, the first one that does not fit moves the content into an owned
// block. Bytes beyond nbytes are uninitialised. Positions and counts are not
// checked: reading past nbytes is the caller's error.
class ZData
{
public:
    // Largest count that load accepts from a stream.
    static constexpr int s_max_load_nbytes = 9999999;

    ZData() = default;
    // Owning, n uninitialised bytes.
    explicit ZData(int n);
    ZData(const ZData& src);
    // Copy of the bytes from pos; n < 0 or n beyond the end takes the rest;
    // nothing available gives an empty, non-owning buffer.
    ZData(const ZData& src, int pos, int n);
    ZData(ZData&& src) noexcept;
    // The string's characters, without the NUL.
    ZData(const ZString& s);
    // The bytes up to the NUL; null gives zero bytes.
    ZData(const char* s);
    ZData(const QByteArray& a);
    ZData(const unsigned char* src, int n);
    // Refers to src (not owning) when reference is true, else copies it.
    ZData(unsigned char* src, int n, bool reference);
    ~ZData();

    ZData& operator=(const ZData& src);
    ZData& operator=(ZData&& src) noexcept;
    ZData& operator=(const ZString& s);
    ZData& operator=(const char* s);
    ZData& operator=(const QByteArray& a);

    operator QByteArray() const;

    int inq_nbytes() const { return nbytes; }
    int inq_capacity() const { return capacity; }
    bool inq_owns_data() const { return owns_data; }
    unsigned char* inq_data() { return data; }
    const unsigned char* inq_data() const { return data; }

    // Allocates n owned bytes and copies them from src when src is not null.
    bool init_copy(const unsigned char* src, int n);
    // Refers to n bytes at src without owning them.
    void init_reference(unsigned char* src, int n);
    // Adopts src (allocated with new[]) as owned storage of n bytes.
    void init_handover(unsigned char* src, int n);
    // Hands the storage to the caller (release with delete[]); a referring
    // buffer hands over a fresh copy. The buffer is left empty.
    unsigned char* extract_data();
    // Takes over src's storage and ownership; src is left empty.
    void move_data_from(ZData* src);
    // Releases owned storage; empty and not owning afterwards.
    void clear();
    // Exactly n bytes, keeping the first min(nbytes, n); nothing happens when
    // both the count and the capacity are n already.
    bool resize(int n);
    // Shortens nbytes to n; storage unchanged.
    void truncate(int n);
    // nbytes = 0, storage kept.
    void empty_data() { nbytes = 0; }
    void set_zero();
    // Grows the storage by max(256, extra, capacity) bytes.
    bool dynamic_resize(int extra);
    // Adds n to nbytes after the caller wrote into reserved room; false when
    // the count now exceeds the capacity.
    bool increment_nbytes(int n);

    bool append(unsigned char b);
    bool append(const unsigned char* src, int n);
    bool append(const ZData& src);
    bool append(const ZData& src, int pos, int n);
    bool append(const ZString& s);

    ZData& operator+=(const ZData& src);
    ZData& operator+=(const ZString& s);
    ZData& operator+=(const char* s);
    ZData& operator+=(const QByteArray& a);

    bool operator==(const ZData& o) const;
    bool operator!=(const ZData& o) const { return !(*this == o); }
    // Compares the first n bytes when both hold at least n, else operator==.
    bool ncmp(const ZData& other, int n) const;

    // The count as a big-endian 32-bit integer, then the bytes.
    void store(ZWStream& w) const;
    // Reads a stored buffer back. A negative count, a count above
    // s_max_load_nbytes or one larger than the bytes the stream is known to
    // hold is refused before anything is allocated; the buffer is unchanged.
    bool load(ZRStream& r);

private:
    void release();
    // Makes room for extra more bytes after nbytes by the growth rule.
    void grow_for(int extra);
    // Frees the old storage and takes over block (new[]-allocated, cap bytes)
    // holding n bytes.
    void adopt_block(unsigned char* block, int n, int cap);
    // Moves the bytes held into a new block of new_capacity bytes.
    void move_to_capacity(long long new_capacity);

    bool owns_data = false;
    int nbytes = 0;
    int capacity = 0;
    unsigned char* data = nullptr;
};
