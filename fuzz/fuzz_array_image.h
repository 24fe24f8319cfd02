// Feeds arbitrary bytes to the arrays' image-file loader: the bytes are
// saved as ".jpg", ".png", ".tiff" and ".bmp" (the core JPEG, PNG and TIFF
// readers and Qt's BMP reader) and loaded into a double and an int array.
// Shared by the libFuzzer harness and the regression test over its corpus.
// A load must end as false or as a picture of one or three layers whose
// element count is its shape's; any inconsistency aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VString.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_array_image_detail {

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void quiet_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

inline void check_picture(bool ok, const HLXVisionLib::VArrayBase& a, long long max_pixels)
{
    if (!ok)
        return;
    const long long rows = a.inq_no_rows(), cols = a.inq_no_cols(), layers = a.inq_no_layers();
    check(layers == 1 || layers == 3);
    check(static_cast<long long>(a.inq_no_elements()) == rows * cols * layers);
    check(rows * cols <= max_pixels);
    // Every element is a sample: 0..255, or 0..65535 in an int array.
    const HLXVisionLib::VArray d(a);
    const double top = a.inq_type() == 'i' ? 65535 : 255;
    for (unsigned int i = 0; i < d.inq_no_elements(); ++i)
        check(*d.inq_data_ptr(i) >= 0 && *d.inq_data_ptr(i) <= top);
}

}  // namespace fuzz_array_image_detail

inline QtMessageHandler fuzz_array_image_silence()
{
    return qInstallMessageHandler(fuzz_array_image_detail::quiet_messages);
}

// stem is a scratch path without extension; max_pixels the largest picture
// the readers were allowed to decode.
inline void fuzz_array_image_one(const uint8_t* data, size_t size, const std::string& stem, long long max_pixels)
{
    using namespace fuzz_array_image_detail;
    for (const char* extension : {".jpg", ".png", ".tiff", ".bmp"}) {
        const std::string path = stem + extension;
        FILE* f = std::fopen(path.c_str(), "wb");
        check(f != nullptr);
        if (size > 0)
            check(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
        HLXVisionLib::VArray d;
        check_picture(d.load_image(HLXVisionLib::VString(path.c_str())), d, max_pixels);
        HLXVisionLib::VArrayInt i;
        check_picture(i.load_image(HLXVisionLib::VString(path.c_str())), i, max_pixels);
        std::remove(path.c_str());
    }
}
