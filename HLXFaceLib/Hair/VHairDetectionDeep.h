// VHairDetectionDeep: an 8-bit hair probability map of a photograph around
// one face. The face's view (frontal, turned with the nose towards +x, or
// the mirror of that) comes from a multi-view shape model; the face is
// warped into a 480 x 640 template (VMapFaceToTemplate), a fixed crop of the
// template goes through the hair network (HairNetInstance), the hair regions
// that touch a gender- and view-specific hair mask are kept, and the map is
// warped back onto the photograph.
//
// The data folder holds "MultiViewStasmShapeModel.bin" (a three-view shape
// model of the 77 internal points: view 0 turned with the nose towards -x,
// 1 frontal, 2 turned towards +x), "hair_class_conv_all.net" and the four
// masks "FrontalMaleStasmHair.png", "FrontalFemaleStasmHair.png",
// "ThreeQuartersMaleStasmHair.png", "ThreeQuartersFemaleStasmHair.png"
// (one 8-bit layer of 480 x 640 each). No such data ships: hair processing
// is off in the program.
//
//   VHairDetectionDeep hair(folder, 1);                      // throws
//   VImage p = hair.compute_posterior(photo, points, female);
//
// With two or more network copies the crop is cut into overlapping bands of
// rows run on OpenMP threads, band i on copy i. One compute_posterior at a
// time per detector: each call rewrites both template maps' warps.
#pragma once

#include "HLXFaceLib/Hair/HairNetInstance.h"
#include "HLXFaceLib/Hair/VMapFaceToTemplate.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelBase.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>
#include <utility>
#include <vector>

namespace HLXFaceLib {

class VHairDetectionDeep
{
public:
    // Loads the shape model, network_copies copies of the network (none for
    // a count below 1), both templates and the four masks, in that order.
    // Throws HLXVisionLib::VException naming the file that is missing or
    // unreadable, a shape model that is not three views of 77 points, or a
    // mask that is not one 8-bit layer of the template's size.
    VHairDetectionDeep(const VString& folder, int network_copies);
    ~VHairDetectionDeep();
    VHairDetectionDeep(const VHairDetectionDeep&) = delete;
    VHairDetectionDeep& operator=(const VHairDetectionDeep&) = delete;

    // Whether the folder holds all six files.
    static bool inq_installed(const VString& folder);
    static std::vector<VString> inq_file_names();

    // image: the photograph, three 8-bit layers (red, green, blue); points:
    // the face's 49 external or 77 internal points in the photograph, (0, 0)
    // counting as missing. One layer of the photograph's size; all zero, with
    // a warning, without a network copy, for a photograph that is not three
    // layers or for another number of points.
    VImage compute_posterior(const VImage& image, VPoint2DVec points, bool female);
    // The network's map of a crop with two or more copies, at the crop's
    // size; with one copy that copy's map of the whole crop, scaled.
    VImage divide_and_process(VImage& crop);
    // The posterior's hair regions touching the view's mask, small regions
    // dropped and small holes filled (400 pixels), the posterior kept there.
    // A posterior of another size than the masks gives zeros and a warning.
    VImage postprocess(const VImage& posterior, bool frontal, bool female) const;

    // The view chosen by the last compute_posterior (0, 1 or 2; -1 before).
    int inq_last_view() const { return last_view; }
    int inq_no_network_copies() const { return static_cast<int>(networks.size()); }

    // The template frame and the network's crop inside it.
    static VRect inq_template_rect() { return VRect::image_rect(480, 640); }
    static VRect inq_crop_rect();
    // The bands of rows (first and last, inclusive) of an image h rows high
    // cut for n copies: bands of (h + 32 (n - 1)) / n rows overlapping by 32.
    static std::vector<std::pair<int, int>> inq_bands(int h, int n);
    // The band outputs joined top to bottom, two rows dropped on each side
    // of every seam; empty when they differ in width or layers or any has
    // fewer than five rows.
    static VImage join_band_outputs(const std::vector<VImage>& outputs);

private:
    // The most copies whose bands keep 64 rows of a crop h rows high.
    int usable_copies(int h) const;
    // A mask read from the folder, checked.
    static VImage read_mask(const VString& path);

    std::shared_ptr<VFaceShapeModelBase> shape_model;
    std::vector<std::unique_ptr<HairNetInstance>> networks;
    VMapFaceToTemplate frontal_map;
    VMapFaceToTemplate three_quarters_map;
    VImage frontal_male_mask;
    VImage frontal_female_mask;
    VImage three_quarters_male_mask;
    VImage three_quarters_female_mask;
    int last_view = -1;
};

}  // namespace HLXFaceLib
