// Feeds arbitrary bytes, as a photograph's IPTC data or XMP packet, to the
// metadata steps of the image export: the IPTC in either target form and
// the upright XMP. The first byte picks the form the bytes arrive in for
// the metadata run (odd: as the IPTC data, even: as the XMP packet); the
// rest is the input. What must hold: a form already right comes back as it
// is; records taken out of a block are no longer than it, and wrapped again
// they come out the same; the upright packet keeps its length and is
// upright for good; the source metadata is never changed. Shared by the
// libFuzzer harness and the regression test over its corpus; any
// inconsistency aborts.
#pragma once

#include "Source/Session/KYBodyImageExporter.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "fuzz/fuzz_support.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzz_export_meta_data_detail {

using fuzz_support::check;

inline QByteArray bytes_of(const std::shared_ptr<ZData>& d)
{
    return d ? QByteArray(reinterpret_cast<const char*>(d->inq_data()), d->inq_nbytes()) : QByteArray();
}

inline void iptc_forms(const QByteArray& input)
{
    const QByteArray records = KYBodyImageExporter::iptc_for(input, false);
    const QByteArray block = KYBodyImageExporter::iptc_for(input, true);
    const bool input_is_block = input.startsWith(QByteArray("Photoshop 3.0\0", 14));
    if (input.isEmpty()) {
        check(records.isEmpty() && block.isEmpty());
        return;
    }
    if (input_is_block) {
        check(block == input);
        check(records.size() <= input.size());
    } else {
        check(records == input);
    }
    if (!records.isEmpty()) {
        const QByteArray wrapped = KYBodyImageExporter::iptc_for(records, true);
        if (!records.startsWith(QByteArray("Photoshop 3.0\0", 14)))
            check(KYBodyImageExporter::iptc_for(wrapped, false) == records);
    }
}

inline void upright(const QByteArray& input)
{
    const QByteArray once = KYBodyImageExporter::upright_xmp(input);
    check(once.size() == input.size());
    check(KYBodyImageExporter::upright_xmp(once) == once);
}

inline void meta_data(const QByteArray& input, bool as_iptc)
{
    ZImageMetaData source;
    const auto part = std::make_shared<ZData>(input);
    if (as_iptc)
        source.set_iptc_data(part);
    else
        source.set_xmp_data(part);
    const QByteArray before = bytes_of(as_iptc ? source.inq_iptc_data() : source.inq_xmp_data());
    for (const char* type : {"JPeg", "Tiff", "Png"}) {
        const std::shared_ptr<ZImageMetaData> out = KYBodyImageExporter::export_meta_data(&source, ZString(type));
        check(out != nullptr);
        if (!as_iptc)
            check(bytes_of(out->inq_xmp_data()).size() == before.size());
    }
    check(bytes_of(as_iptc ? source.inq_iptc_data() : source.inq_xmp_data()) == before);
}

}  // namespace fuzz_export_meta_data_detail

inline void fuzz_export_meta_data_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_export_meta_data_detail;
    if (size == 0)
        return;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    iptc_forms(input);
    upright(input);
    meta_data(input, (data[0] & 1) != 0);
}
