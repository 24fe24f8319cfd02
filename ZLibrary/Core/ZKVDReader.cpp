/*
 * Takes the 8-byte header from the stream, creates the parser it names and passes each read() on
 * to it. The stream is used but not deleted, so it must outlive the reader.
 */
#include "ZLibrary/Core/ZKVDReader.h"

#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDRAscii.h"
#include "ZLibrary/Core/ZKVDRBinary.h"
#include "ZLibrary/Core/ZKVDRException.h"
#include "ZLibrary/Core/ZKVDW.h"
#include "ZLibrary/Core/ZRStream.h"

#include <cstring>

ZKVDReader::ZKVDReader(ZRStream& stream) : m_stream(&stream), m_reader(nullptr), m_binary(false)
{
    init_reader();
}

ZKVDReader::~ZKVDReader() { delete m_reader; }

void ZKVDReader::init_reader()
{
    unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int nread = 0;
    bool ok = m_stream->get(bytes, 8, false, &nread) && nread == 8;
    ZData ascii = inq_zkvd_ascii_header();
    ZData binary = inq_zkvd_binary_header();
    // The eighth byte is taken but not compared.
    if (ok && std::memcmp(bytes, ascii.inq_data(), 7) == 0) {
        m_reader = new ZKVDRAscii(m_stream);
        m_binary = false;
    } else if (ok && std::memcmp(bytes, binary.inq_data(), 7) == 0) {
        m_reader = new ZKVDRBinary(m_stream);
        m_binary = true;
    } else {
        // No parser exists yet to describe the place, so the stream does.
        throw ZKVDRException(m_stream->inq_location_desc(false), ZKVDR_NO_HEADER);
    }
}

ZKVD* ZKVDReader::read() { return m_reader ? m_reader->read_kvd() : nullptr; }
