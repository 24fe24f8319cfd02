#include "ZLibrary/Image/JpgMemory.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "ZLibrary/Core/ZData.h"

namespace {

struct MemoryDestination
{
    jpeg_destination_mgr pub;
    JpgMemory* memory;
    JOCTET* buffer;
};

struct MemorySource
{
    jpeg_source_mgr pub;
    JpgMemory* memory;
    JOCTET* buffer;
    bool start_of_stream;
};

void dest_init(j_compress_ptr cinfo)
{
    MemoryDestination* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, JpgMemory::chunk_capacity * sizeof(JOCTET)));
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = JpgMemory::chunk_capacity;
}

boolean dest_empty(j_compress_ptr cinfo)
{
    MemoryDestination* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->memory->write_buffer(d->buffer, JpgMemory::chunk_capacity);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = JpgMemory::chunk_capacity;
    return TRUE;
}

void dest_term(j_compress_ptr cinfo)
{
    MemoryDestination* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    int used = JpgMemory::chunk_capacity - int(d->pub.free_in_buffer);
    d->memory->write_buffer(d->buffer, used);
}

void src_init(j_decompress_ptr cinfo)
{
    MemorySource* s = reinterpret_cast<MemorySource*>(cinfo->src);
    s->start_of_stream = true;
}

boolean src_fill(j_decompress_ptr cinfo)
{
    MemorySource* s = reinterpret_cast<MemorySource*>(cinfo->src);
    int n = s->memory->read_buffer(s->buffer, JpgMemory::chunk_capacity);
    if (n <= 0) {
        if (s->start_of_stream)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A fake end-of-image marker, as the library's file source gives.
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        n = 2;
    }
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = size_t(n);
    s->start_of_stream = false;
    return TRUE;
}

void src_skip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        (void)(*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += size_t(count);
    src->bytes_in_buffer -= size_t(count);
}

void src_term(j_decompress_ptr) {}

}  // namespace

JpgMemory::JpgMemory()
    : m_head(nullptr), m_tail(nullptr), m_current(nullptr), m_offset(0), m_error(false)
{
}

JpgMemory::~JpgMemory()
{
    Chunk* c = m_head;
    while (c) {
        Chunk* next = c->next;
        delete c;
        c = next;
    }
}

bool JpgMemory::write_buffer(const unsigned char* data, int length)
{
    if (length < 0 || (length > 0 && !data))
        length = 0;
    int pos = 0;
    do {
        int n = length - pos;
        if (n > chunk_capacity)
            n = chunk_capacity;
        Chunk* c = new Chunk;
        c->nbytes = n;
        c->next = nullptr;
        if (n > 0)
            std::memcpy(c->bytes, data + pos, size_t(n));
        if (m_tail)
            m_tail->next = c;
        else
            m_head = c;
        m_tail = c;
        pos += n;
    } while (pos < length);
    return true;
}

int JpgMemory::read_buffer(unsigned char* out, int length)
{
    if (!m_current) {
        m_error = true;
        return 0;
    }
    int copied = 0;
    while (copied < length && m_current) {
        int avail = m_current->nbytes - m_offset;
        int n = length - copied < avail ? length - copied : avail;
        if (n > 0) {
            std::memcpy(out + copied, m_current->bytes + m_offset, size_t(n));
            copied += n;
            m_offset += n;
        }
        if (m_offset >= m_current->nbytes) {
            m_current = m_current->next;
            m_offset = 0;
        }
    }
    return copied;
}

void JpgMemory::get_data(ZData* out) const
{
    if (!out)
        return;
    for (Chunk* c = m_head; c; c = c->next)
        if (c->nbytes > 0)
            out->append(c->bytes, c->nbytes);
}

int JpgMemory::inq_no_chunks() const
{
    int n = 0;
    for (Chunk* c = m_head; c; c = c->next)
        ++n;
    return n;
}

int JpgMemory::inq_chunk_nbytes(int i) const
{
    if (i < 0)
        return 0;
    for (Chunk* c = m_head; c; c = c->next, --i)
        if (i == 0)
            return c->nbytes;
    return 0;
}

long long JpgMemory::inq_total_nbytes() const
{
    long long n = 0;
    for (Chunk* c = m_head; c; c = c->next)
        n += c->nbytes;
    return n;
}

void JpgMemory::rewind()
{
    m_current = m_head;
    m_offset = 0;
}

bool JpgMemory::init_save(jpeg_compress_struct* cinfo)
{
    if (!cinfo->dest) {
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemoryDestination)));
    }
    MemoryDestination* d = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    d->pub.init_destination = dest_init;
    d->pub.empty_output_buffer = dest_empty;
    d->pub.term_destination = dest_term;
    d->memory = this;
    d->buffer = nullptr;
    return true;
}

bool JpgMemory::init_load(jpeg_decompress_struct* cinfo)
{
    if (!cinfo->src) {
        MemorySource* s = static_cast<MemorySource*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
        s->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, chunk_capacity * sizeof(JOCTET)));
        cinfo->src = &s->pub;
    }
    MemorySource* s = reinterpret_cast<MemorySource*>(cinfo->src);
    s->pub.init_source = src_init;
    s->pub.fill_input_buffer = src_fill;
    s->pub.skip_input_data = src_skip;
    s->pub.resync_to_restart = jpeg_resync_to_restart;
    s->pub.term_source = src_term;
    s->pub.next_input_byte = nullptr;
    s->pub.bytes_in_buffer = 0;
    s->memory = this;
    s->start_of_stream = true;
    rewind();
    return true;
}
