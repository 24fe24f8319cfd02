/*
 * Picks the text or binary writer once, at construction, writes its header immediately and then
 * forwards each document to it; the chosen writer is owned here, the stream is not.
 */
#include "ZLibrary/Core/ZKVDWriter.h"

#include "ZLibrary/Core/ZKVDWAscii.h"
#include "ZLibrary/Core/ZKVDWBinary.h"

ZKVDWriter::ZKVDWriter(ZWStream& stream, bool binary)
    : m_binary(binary), m_stream(&stream), m_writer(nullptr), m_header_ok(false)
{
    init_writer();
}

ZKVDWriter::~ZKVDWriter() { delete m_writer; }

void ZKVDWriter::init_writer()
{
    if (m_binary)
        m_writer = new ZKVDWBinary(m_stream);
    else
        m_writer = new ZKVDWAscii(m_stream);
    m_header_ok = m_writer->write_header();
}

bool ZKVDWriter::write(ZKVD const* kvd) { return m_writer->write_kvd(kvd); }
