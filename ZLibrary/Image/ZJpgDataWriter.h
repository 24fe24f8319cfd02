// ZJpgDataWriter: compresses an 8-bit pixel map into JPEG bytes in memory,
// with the library's default JFIF header and no other markers. Failures are
// reported to the internal-error sink and give false or a null pointer.
#pragma once

class ZData;
class ZPixelMap;

class ZJpgDataWriter
{
public:
    explicit ZJpgDataWriter(int quality);

    // Appends the JPEG bytes of the map to out.
    bool compress(const ZPixelMap* map, ZData* out);
    // A new ZData (the caller owns it) with the JPEG bytes, or null.
    ZData* compress(const ZPixelMap* map);

    int inq_quality() const { return quality; }

private:
    int quality;
};
