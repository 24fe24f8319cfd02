// Feeds arbitrary bytes to the presets index reader as the text of an
// index. Every preset kept has a section word and a plain file name, every
// default is one of the kept presets, and the text written from what was
// read reads back to the same text. Shared by the libFuzzer harness and the
// regression test over its corpus; any inconsistency aborts.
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
}
