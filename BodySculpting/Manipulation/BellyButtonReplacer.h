// BellyButtonReplacer: the belly-button exemplars of the belly tuck and the
// three ways of changing a person's belly button on the tucked belly.
//
// An exemplar is a square 8-bit three-layer detail image centred on a belly
// button: the high frequencies of the region (image minus its 2 cm blur)
// plus 127, faded to 127 over the outer centimetre of its disc and 127
// outside it. The exemplar file ("bb_female.bin") is a 32-bit little-endian
// count and that many images in the vision library's image encoding.
//
// compute_replacement inpaints the region's inner disc (radius 0.375 w)
// and adds the exemplar's detail there; in the ring out to the region's
// half width the detail goes onto the mean of the region and its inpainted
// copy; outside the outer disc the region stays. make_smaller and
// make_bigger pull or push a 10 x 10 grid over the region towards or away
// from its centre by t = (1 - d / r) / 2 inside the radius r (half the
// region's height) and warp the region along.
//
// The exemplars are read-only after reading; the operations are const and
// may run on several threads.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"

#include <vector>

namespace HLXVisionLib {
class VFile;
}

namespace BodySculpting {

class BodyModel;

class BellyButtonReplacer
{
public:
    // Half the side of an exemplar square, in centimetres.
    static constexpr int REGION_SIZE_IN_CM = 4;

    // No exemplars.
    BellyButtonReplacer();
    // The exemplars of the file; a file that cannot be opened or does not
    // read whole throws VException (nothing is kept then).
    explicit BellyButtonReplacer(const HLXVisionLib::VString& path);

    // Replaces the exemplars by the file's. A count that is negative or
    // above what the bytes left can hold, or an image that does not read or
    // is not a square of three layers: a warning, false and the exemplars
    // as they were.
    bool read_from_file(HLXVisionLib::VFile* file);
    bool write_to_file(HLXVisionLib::VFile* file) const;

    // Cuts an exemplar of 2 REGION_SIZE_IN_CM cm around the model's belly
    // button out of the three-layer image and appends it; false with a
    // warning when the model has no belly button, the image is not colour or
    // the square does not lie inside the image.
    bool add_exemplar(BodyModel* model, const HLXVisionLib::VImage& image);

    // Each gives a new three-layer image of the region's size; an index
    // outside the exemplars, or a region that is not three 8-bit layers of
    // at least 2 x 2 pixels, gives a copy of the region.
    HLXVisionLib::VImage compute_replacement(const HLXVisionLib::VImage& region, int index) const;
    HLXVisionLib::VImage make_smaller(const HLXVisionLib::VImage& region) const;
    HLXVisionLib::VImage make_bigger(const HLXVisionLib::VImage& region) const;

    const std::vector<HLXVisionLib::VImage>& inq_exemplars() const { return exemplars; }
    int inq_no_exemplars() const { return static_cast<int>(exemplars.size()); }

private:
    HLXVisionLib::VImage resize_belly_button(const HLXVisionLib::VImage& region, bool smaller) const;

    std::vector<HLXVisionLib::VImage> exemplars;
};

}  // namespace BodySculpting
