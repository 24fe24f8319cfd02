#include "Beautifier/Presets/KYSessionPresetsReader.h"

#include "Beautifier/Presets/KYPresetsManager.h"
#include "Beautifier/Presets/KYSessionPresetsWriter.h"
#include "ZLibrary/Core/ZRMemory.h"

#include <QString>

#include <algorithm>

namespace {

// The object's bytes, taken in pieces so that a stated length the stream
// does not hold allocates no more than arrived.
bool copy_object(ZRStream& in, int length, ZData* out)
{
    if (length < 0)
        return false;
    const long long known = in.inq_known_nbytes_left();
    if (known >= 0 && known < length)
        return false;
    constexpr int piece = 1 << 16;
    unsigned char chunk[piece];
    ZData buffer;
    for (int done = 0; done < length;) {
        const int n = std::min(piece, length - done);
        if (!in.get(chunk, n, false, nullptr) || !buffer.append(chunk, n))
            return false;
        done += n;
    }
    *out = std::move(buffer);
    return true;
}

}  // namespace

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
    if (!copy_object(in, length, &bytes))
        return zbof_eos;
    ZRMemory object(bytes);
    QString name;
    int name_bytes = 0;
    if (!object.get_utf8(&name, &name_bytes))
        return zbof_corrupt;  // no terminating zero within the object
    if (name_bytes >= length)
        return zbof_corrupt;
    auto preset = std::make_shared<KYPreset>(ZUString(L""), name, KYPreset::section_none, KYPreset::type_user);
    const int data_bytes = length - name_bytes;
    preset->set_data(ZData(bytes.inq_data() + name_bytes, data_bytes));
    if (manager)
        manager->add_preset(preset);
    return zbof_ok;
}
