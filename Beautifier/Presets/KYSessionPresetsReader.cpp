/*
 * Takes preset objects out of a session stream one at a time: decode_object lets through the one
 * id it knows and skips others, read_preset splits the object's bytes into a name and face data,
 * and the finished preset goes to the manager.
 */
#include "Beautifier/Presets/KYSessionPresetsReader.h"

#include "Beautifier/FaceProject/KYReader.h"
#include "Beautifier/Presets/KYPresetsManager.h"
#include "Beautifier/Presets/KYSessionPresetsWriter.h"
#include "ZLibrary/Core/ZRMemory.h"

#include <QString>

KYSessionPresetsReader::KYSessionPresetsReader(KYPresetsManager* m) : manager(m) {}

ZData KYSessionPresetsReader::inq_magic() const
{
    return KYSessionPresetsWriter::s_magic();
}

int KYSessionPresetsReader::decode_object(ZRStream& in, unsigned short id, int length)
{
    if (id == KYSessionPresetsWriter::obj_preset)
        return read_preset(in, length);
    return zbof_skip;
}

int KYSessionPresetsReader::read_preset(ZRStream& in, int length)
{
    ZData bytes;
    if (!KYReader::s_read_object_bytes(in, length, &bytes))
        return zbof_eos;
    ZRMemory object(bytes);
    QString name;
    int name_bytes = 0;
    if (!object.get_utf8(&name, &name_bytes))
        return zbof_corrupt;  // no terminating zero within the object
    if (name_bytes >= length)
        return zbof_corrupt;
    auto preset = std::make_shared<KYPreset>(ZUString(L""), name, KYPreset::section_none, KYPreset::type_user);
    // The rest of the object belongs to the face data: a length of 20 with a name of 4 bytes
    // leaves 16.
    const int data_bytes = length - name_bytes;
    preset->set_data(ZData(bytes.inq_data() + name_bytes, data_bytes));
    // Without a manager the object is still parsed and checked, only not added.
    if (manager)
        manager->add_preset(preset);
    return zbof_ok;
}
