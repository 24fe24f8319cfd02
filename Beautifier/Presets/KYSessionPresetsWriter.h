// KYSessionPresetsWriter: the session presets of a manager (its section 0)
// as an object stream "!#KYPR\n": one object 0x1000 per preset, in list
// order, holding the display name (UTF-8 and a zero byte) and then the
// preset's face-stream bytes up to the object's end.
#pragma once

#include "ZLibrary/Core/ZBOFStreamWriter.h"

class KYPresetsManager;

class KYSessionPresetsWriter : public ZBOFStreamWriter
{
public:
    enum : unsigned short { obj_preset = 0x1000 };

    explicit KYSessionPresetsWriter(const KYPresetsManager* manager);

    // "!#KYPR\n" and a zero byte.
    static ZData s_magic();
    ZData inq_magic() const override;
    void write_objects() override;

private:
    const KYPresetsManager* manager;
};
