// Feeds arbitrary bytes to the session presets reader, into a presets
// manager over a temporary folder. Every preset read is a session preset
// with at least one byte of data; the manager's session presets written
// again and read into a second manager come back with the same names and
// bytes in reverse order. Shared by the libFuzzer harness and the
// regression test over its corpus; any inconsistency aborts.
#pragma once

#include "Beautifier/Presets/KYPresetsManager.h"
#include "Beautifier/Presets/KYSessionPresetsReader.h"
#include "Beautifier/Presets/KYSessionPresetsWriter.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>

inline void fuzz_session_presets_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

namespace fuzz_session_presets_detail {

inline const QString& folder()
{
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

inline void init(KYPresetsManager* m)
{
    m->init(ZFileLocation(folder() + "/builtin", true), ZFileLocation(folder() + "/user", true),
            beautyculture_default);
}

inline bool same_bytes(const ZData& a, const ZData& b)
{
    return a.inq_nbytes() == b.inq_nbytes() &&
           (a.inq_nbytes() == 0 || std::memcmp(a.inq_data(), b.inq_data(), static_cast<size_t>(a.inq_nbytes())) == 0);
}

}  // namespace fuzz_session_presets_detail

inline void fuzz_session_presets_one(const uint8_t* data, size_t size)
{
    using fuzz_support::check;
    using namespace fuzz_session_presets_detail;
    if (size > (1u << 18))
        return;
    KYPresetsManager m;
    init(&m);
    const ZData bytes(data, static_cast<int>(size));
    {
        ZRMemory in(bytes);
        KYSessionPresetsReader reader(&m);
        reader.read_stream(&in);
    }
    KYPresetsManager::presets_list_t first;
    m.get_presets_list(0, &first);
    for (const auto& p : first) {
        check(p->inq_section() == KYPreset::section_none && p->inq_type() == KYPreset::type_user);
        check(p->inq_filename().strlen() == 0 && p->inq_data().inq_nbytes() > 0);
    }
    ZData stream;
    {
        ZWMemory out(&stream);
        KYSessionPresetsWriter writer(&m);
        writer.write_stream(&out);
    }
    KYPresetsManager m2;
    init(&m2);
    ZRMemory in(stream);
    KYSessionPresetsReader reader(&m2);
    check(reader.read_stream(&in) == 0);
    KYPresetsManager::presets_list_t second;
    m2.get_presets_list(0, &second);
    check(second.size() == first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        const auto& a = first[i];
        const auto& b = second[second.size() - 1 - i];
        check(a->inq_name() == b->inq_name());
        check(same_bytes(a->inq_data(), b->inq_data()));
    }
}
