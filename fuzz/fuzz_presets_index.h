// Feeds arbitrary bytes to the presets index reader as the text of an
// index. Every preset kept has a section word and a plain file name, every
// default is one of the kept presets, and the text written from what was
// read reads back to the same text, the same records and the same
// defaults. Shared by the libFuzzer harness and the regression test over
// its corpus; any inconsistency aborts.
#pragma once

#include "Beautifier/Presets/KYPresetsIndexFile.h"
#include "fuzz/fuzz_support.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>

inline void fuzz_presets_index_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_presets_index_one(const uint8_t* data, size_t size)
{
    using fuzz_support::check;
    if (size > (1u << 20))
        return;
    KYPresetsIndexFile index(ZFileLocation("/nowhere/index.txt", false));
    index.read_text(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    const auto& list = index.inq_presets();
    for (const auto& p : list) {
        check(p && KYPreset::s_section_index_word(p->inq_section()) != nullptr);
        check(KYPreset::s_is_plain_filename(p->inq_filename()));
        check(p->inq_type() >= KYPreset::type_user && p->inq_type() <= KYPreset::type_builtin_deleted);
    }
    for (const auto* d : {&index.inq_default_female(), &index.inq_default_male(), &index.inq_default_child()})
        check(!*d || std::find(list.begin(), list.end(), *d) != list.end());
    const QByteArray text = index.inq_text();
    KYPresetsIndexFile again(ZFileLocation("/nowhere/index.txt", false));
    again.read_text(text);
    check(again.inq_presets().size() == list.size());
    check(again.inq_text() == text);
    // What the written text reads back to is what was read, record by
    // record, defaults included: two lists writing the same text would be a
    // field the writer drops.
    const auto& back = again.inq_presets();
    for (size_t i = 0; i < list.size(); ++i) {
        const KYPreset& a = *list[i];
        const KYPreset& b = *back[i];
        check(a.inq_filename() == b.inq_filename());
        check(a.inq_name() == b.inq_name());
        check(a.inq_section() == b.inq_section());
        check(a.inq_type() == b.inq_type());
        check(a.inq_filter_gender() == b.inq_filter_gender());
        check(a.inq_filter_age() == b.inq_filter_age());
    }
    const auto position = [](const std::vector<KYPresetsIndexFile::preset_ptr>& in,
                             const KYPresetsIndexFile::preset_ptr& p) {
        return p ? std::find(in.begin(), in.end(), p) - in.begin() : -1;
    };
    check(position(list, index.inq_default_female()) == position(back, again.inq_default_female()));
    check(position(list, index.inq_default_male()) == position(back, again.inq_default_male()));
    check(position(list, index.inq_default_child()) == position(back, again.inq_default_child()));
}
