// Base of the key-value document writers, and the headers of both forms.
#pragma once

#include "ZLibrary/Core/ZData.h"

class ZKVD;

// "ZKVD:A0" and a line feed.
ZData inq_zkvd_ascii_header();
// "ZKVD:B0" and the byte 0x1A.
ZData inq_zkvd_binary_header();

class ZKVDW
{
public:
    ZKVDW();
    virtual ~ZKVDW();

    // Writes the 8 header bytes; false when the stream refused them.
    virtual bool write_header() = 0;
    // Writes one whole document; false when the stream refused a write.
    virtual bool write_kvd(ZKVD const* kvd) = 0;
};
