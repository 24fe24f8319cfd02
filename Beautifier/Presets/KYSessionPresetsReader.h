// KYSessionPresetsReader: reads a "!#KYPR\n" stream (see
// KYSessionPresetsWriter) into a manager's session presets. Each preset is
// added at the top of section 0, so the list comes out in the reverse order
// of the stream. Every object is read from a copy of its own bytes: a name
// that does not end within its object, or that fills it, is refused (5).
#pragma once

#include "ZLibrary/Core/ZBOFStreamReader.h"

class KYPresetsManager;

class KYSessionPresetsReader : public ZBOFStreamReader
{
public:
    explicit KYSessionPresetsReader(KYPresetsManager* manager);

    ZData inq_magic() const override;
    int decode_object(ZRStream& in, unsigned short id, int length) override;
    // 0 when read, 1 when the stream ends early, 5 for a malformed object.
    int read_preset(ZRStream& in, int length);

private:
    KYPresetsManager* manager;
};
