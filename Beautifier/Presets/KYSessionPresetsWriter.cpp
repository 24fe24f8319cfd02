/*
 * Writes the manager's session presets as one object each, sharing the magic and the object id
 * with the reader so that both agree on the format.
 */
#include "Beautifier/Presets/KYSessionPresetsWriter.h"

#include "Beautifier/Presets/KYPresetsManager.h"
#include "ZLibrary/Core/ZWMemory.h"

KYSessionPresetsWriter::KYSessionPresetsWriter(const KYPresetsManager* m) : manager(m) {}

ZData KYSessionPresetsWriter::s_magic()
{
    // The literal has seven characters; a length of 8 takes in its closing zero.
    return ZData(reinterpret_cast<const unsigned char*>("!#KYPR\n"), 8);
}

ZData KYSessionPresetsWriter::inq_magic() const
{
    return s_magic();
}

void KYSessionPresetsWriter::write_objects()
{
    KYPresetsManager::presets_list_t list;
    // No manager or no such section gives a stream without preset objects.
    if (manager == nullptr || !manager->get_presets_list(KYPreset::section_none, &list))
        return;
    for (const auto& preset : list) {
        ZWMemory& out = begin_object(obj_preset);
        out.put_utf8(preset->inq_name());
        if (preset->inq_data().inq_nbytes() > 0)
            out.put(preset->inq_data());
        end_object(false, false);
    }
}
