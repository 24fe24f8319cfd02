// The picture item's conversion of rendered maps over arbitrary bytes (see
// fuzz_image_canvas_pixmap.h).
#include "fuzz/fuzz_image_canvas_pixmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_image_canvas_pixmap_silence(), true);
    (void)silenced;
    fuzz_image_canvas_pixmap_one(data, size);
    return 0;
}
