/*
 * Turns a photograph and one face's landmarks into a hair map of the photograph's size.
 * compute_posterior completes the points, picks one of three views, warps the picture into a 480 x
 * 640 template frame, runs the network on a fixed crop, cleans the map in postprocess and warps it
 * back. With several network copies, divide_and_process cuts the crop into overlapping bands and
 * joins their outputs. Construction throws on missing or unfit files, while later failures give a
 * map of zeros. Calls share the warp maps and the network copies, so one object serves one call at
 * a time.
 */
#include "HLXFaceLib/Hair/VHairDetectionDeep.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "HLXVisionLib/Processing/VConnectedComponent.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <string>

namespace HLXFaceLib {

using HLXVisionLib::VConnectedComponent;
using HLXVisionLib::VException;
using HLXVisionLib::VFaceFeatures;

namespace {

const char* const shape_model_file = "MultiViewStasmShapeModel.bin";
const char* const network_file = "hair_class_conv_all.net";
const char* const frontal_male_file = "FrontalMaleStasmHair.png";
const char* const frontal_female_file = "FrontalFemaleStasmHair.png";
const char* const three_quarters_male_file = "ThreeQuartersMaleStasmHair.png";
const char* const three_quarters_female_file = "ThreeQuartersFemaleStasmHair.png";

// The overlap of consecutive bands, and the output rows dropped on each
// side of a seam.
constexpr int band_overlap = 32;
// Tied to band_overlap: three poolings by 2 turn 32 shared input rows into 4 output rows, and
// dropping 2 on each side of the seam leaves no part of the crop covered twice. Change the two
// together.
constexpr int seam_rows = 2;
// 64 input rows become 8 output rows, so a band between two seams still keeps 4 after losing 2 at
// each.
constexpr int smallest_band = 64;
// Regions and holes below this many pixels are dropped and filled.
constexpr int smallest_region = 400;
// The modes of the shape model used to complete a face and choose its view.
constexpr int shape_modes = 40;

// An empty folder stays empty, so the file names are then relative to the working directory
// instead of the root.
VString with_slash(const VString& folder)
{
    const std::string f = folder.to_std_string();
    return (f.empty() || f.back() == '/') ? folder : folder + VString("/");
}

VImage zeros(unsigned int rows, unsigned int cols)
{
    VImage z(rows, cols, 1);
    if (z.inq_no_elements() > 0)
        std::fill(z.inq_data_ptr(), z.inq_data_ptr() + z.inq_no_elements(), static_cast<unsigned char>(0));
    return z;
}

}  // namespace

std::vector<VString> VHairDetectionDeep::inq_file_names()
{
    return {VString(shape_model_file),   VString(network_file),
            VString(frontal_male_file),  VString(frontal_female_file),
            VString(three_quarters_male_file), VString(three_quarters_female_file)};
}

// Tests only that the files exist; the constructor can still throw over their contents.
bool VHairDetectionDeep::inq_installed(const VString& folder)
{
    const VString f = with_slash(folder);
    for (const VString& name : inq_file_names())
        if (!QFileInfo((f + name).to_q_string()).isFile())
            return false;
    return true;
}

// The size test matters later: postprocess walks mask and posterior with one running index, so
// both must have the template frame's 480 x 640 pixels.
VImage VHairDetectionDeep::read_mask(const VString& path)
{
    if (!QFileInfo(path.to_q_string()).isFile())
        throw VException(VString("VHairDetectionDeep -- the hair mask is missing: ") + path);
    VImage mask;
    const bool read = mask.load(path);
    const VRect t = inq_template_rect();
    if (!read || mask.inq_no_layers() != 1 || mask.inq_no_cols() != static_cast<unsigned int>(t.width) ||
        mask.inq_no_rows() != static_cast<unsigned int>(t.height))
        throw VException(VString("VHairDetectionDeep -- the hair mask is not one 8-bit layer of 480 x 640: ") + path);
    return mask;
}

// Each network copy reads the file anew and has its own tensors, which lets the bands run in
// parallel. A count of zero or less is accepted and leaves no network, and compute_posterior then
// returns zeros with a warning.
VHairDetectionDeep::VHairDetectionDeep(const VString& folder, int network_copies)
{
    const VString f = with_slash(folder);
    const VString model_path = f + VString(shape_model_file);
    if (!QFileInfo(model_path.to_q_string()).isFile())
        throw VException(VString("VHairDetectionDeep -- the shape model is missing: ") + model_path);
    try {
        shape_model = VFaceShapeModelBase::create_from_file(model_path);
    } catch (const std::exception& e) {
        throw VException(VString("VHairDetectionDeep -- the shape model cannot be read: ") + model_path +
                         VString(" (") + VString(e.what()) + VString(")"));
    }
    // compute_posterior relies on this: it reads the view index as 0, 1 or 2 and passes the model
    // points in the 77-point scheme.
    if (!shape_model || shape_model->inq_shape_model_type() != FACE_SHAPE_MODEL_MULTI_VIEW ||
        shape_model->inq_no_models() != 3 ||
        shape_model->inq_no_points() != VFaceFeatures::inq_no_stasm_features_internal())
        throw VException(VString("VHairDetectionDeep -- the shape model is not three views of the 77 points: ") +
                         model_path);
    for (int i = 0; i < network_copies; ++i)
        networks.emplace_back(new HairNetInstance(f + VString(network_file)));
    frontal_map.init_frontal_template(0.3, 0.4);
    three_quarters_map.init_three_quarters_template(0.3, 0.4);
    frontal_male_mask = read_mask(f + VString(frontal_male_file));
    frontal_female_mask = read_mask(f + VString(frontal_female_file));
    three_quarters_male_mask = read_mask(f + VString(three_quarters_male_file));
    three_quarters_female_mask = read_mask(f + VString(three_quarters_female_file));
}

VHairDetectionDeep::~VHairDetectionDeep() = default;

// Width comes before height: the crop spans 394 columns from x = 44 and 352 rows from y = 30 of
// the template frame.
VRect VHairDetectionDeep::inq_crop_rect()
{
    VRect r;
    r.set_by_top_left(VPoint2D(44, 30), 394, 352, 0);
    return r;
}

// --- Bands ----------------------------------------------------------------------------

std::vector<std::pair<int, int>> VHairDetectionDeep::inq_bands(int h, int n)
{
    std::vector<std::pair<int, int>> bands;
    if (h <= 0 || n <= 0)
        return bands;
    if (n == 1)
        return {{0, h - 1}};
    // The overlaps are counted twice, hence the added rows. For h = 352 and n = 2, b is 384 / 2 =
    // 192 and the bands are 0..191 and 160..351, sharing 32 rows.
    const int b = (h + band_overlap * (n - 1)) / n;
    for (int i = 0; i < n; ++i) {
        const int first = i * (b - band_overlap);
        // The last band ends at h - 1 to take up the division's remainder: with h = 352 and n = 3,
        // b is 138 and the bands are 0..137, 106..243 and 212..351, the last one 140 rows high.
        bands.push_back({first, i + 1 < n ? first + b - 1 : h - 1});
    }
    return bands;
}

// Lowers the count until the bands are high enough. A crop of 352 rows can use 10 copies, (352 +
// 288) / 10 = 64, but not 11, which would give 61; further copies stay idle.
int VHairDetectionDeep::usable_copies(int h) const
{
    int n = static_cast<int>(networks.size());
    while (n > 1 && (h + band_overlap * (n - 1)) / n < smallest_band)
        --n;
    return n;
}

// Stacks the bands from top to bottom, trimming only the sides that meet a neighbour. Two bands of
// 192 rows give 24 output rows each and join to 22 + 22 = 44, the height one run over all 352 rows
// gives.
VImage VHairDetectionDeep::join_band_outputs(const std::vector<VImage>& outputs)
{
    if (outputs.empty())
        return VImage();
    const unsigned int cols = outputs.front().inq_no_cols(), layers = outputs.front().inq_no_layers();
    unsigned int rows = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const VImage& o = outputs[i];
        // Five rows leave at least one after both trims, so the unsigned row arithmetic below
        // cannot wrap. The empty image of a failed band is refused here too, and with it the whole
        // join.
        if (o.inq_no_cols() != cols || o.inq_no_layers() != layers || o.inq_no_rows() < 2 * seam_rows + 1)
            return VImage();
        rows += o.inq_no_rows() - (i > 0 ? seam_rows : 0) - (i + 1 < outputs.size() ? seam_rows : 0);
    }
    VImage joined(rows, cols, layers);
    unsigned int at = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const VImage& o = outputs[i];
        const unsigned int first = i > 0 ? seam_rows : 0;
        const unsigned int last = o.inq_no_rows() - 1 - (i + 1 < outputs.size() ? seam_rows : 0);
        for (unsigned int l = 0; l < layers; ++l)
            for (unsigned int r = first; r <= last; ++r)
                std::copy(o.inq_data_ptr(r, 0, l), o.inq_data_ptr(r, 0, l) + cols, joined.inq_data_ptr(at + r - first, 0, l));
        at += last - first + 1;
    }
    return joined;
}

// The result has the crop's own size, not the network's coarser one, whether one copy ran or
// several.
VImage VHairDetectionDeep::divide_and_process(VImage& crop)
{
    const int w = static_cast<int>(crop.inq_no_cols()), h = static_cast<int>(crop.inq_no_rows());
    if (networks.empty() || w == 0 || h == 0) {
        VWarn("VHairDetectionDeep::divide_and_process -- no network copy or an empty crop\n");
        return zeros(crop.inq_no_rows(), crop.inq_no_cols());
    }
    const int n = usable_copies(h);
    if (n == 1)
        return networks.front()->run(crop, inq_crop_rect()).inq_fast_resize(w, h);
    const std::vector<std::pair<int, int>> bands = inq_bands(h, n);
    // Sized before the parallel loop so that each iteration writes only its own element and the
    // vector never reallocates.
    std::vector<VImage> outputs(static_cast<std::size_t>(n));
    // Band i on copy i: no copy runs two inputs at once.
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) {
        const std::pair<int, int> band = bands[static_cast<std::size_t>(i)];
        VRect place;
        place.set_by_top_left(VPoint2D(0, band.first), w, band.second - band.first + 1, 0);
        const VImage part = crop.inq_sub_image(static_cast<unsigned int>(band.first),
                                               static_cast<unsigned int>(band.second), 0,
                                               static_cast<unsigned int>(w - 1));
        // run returns a reference to the copy's own output image, so the assignment keeps the
        // band's map in outputs. A failed run leaves an empty image, which join_band_outputs
        // rejects.
        outputs[static_cast<std::size_t>(i)] = networks[static_cast<std::size_t>(i)]->run(part, place);
    }
    const VImage joined = join_band_outputs(outputs);
    if (joined.inq_no_elements() == 0) {
        VWarn("VHairDetectionDeep::divide_and_process -- the bands gave no map\n");
        return zeros(crop.inq_no_rows(), crop.inq_no_cols());
    }
    return joined.inq_fast_resize(w, h);
}

// --- Clean-up ---------------------------------------------------------------------------

VImage VHairDetectionDeep::postprocess(const VImage& posterior, bool frontal, bool female) const
{
    // The frontal masks serve view 1 and the three-quarters masks both side views, since a view 0
    // face arrives here already mirrored.
    const VImage& mask = frontal ? (female ? frontal_female_mask : frontal_male_mask)
                                 : (female ? three_quarters_female_mask : three_quarters_male_mask);
    if (posterior.inq_no_layers() != 1 || posterior.inq_no_rows() != mask.inq_no_rows() ||
        posterior.inq_no_cols() != mask.inq_no_cols()) {
        VWarn("VHairDetectionDeep::postprocess -- the posterior is not one layer of the masks' size\n");
        return zeros(posterior.inq_no_rows(), posterior.inq_no_cols());
    }
    const unsigned int n = posterior.inq_no_elements();
    VImage hair = zeros(posterior.inq_no_rows(), posterior.inq_no_cols());
    VImage inside = zeros(posterior.inq_no_rows(), posterior.inq_no_cols());
    for (unsigned int i = 0; i < n; ++i) {
        // Strict comparison: a posterior of 128 is not hair, 129 is.
        hair.set(i, posterior.inq(i) > 128 ? 1 : 0);
        inside.set(i, mask.inq(i) > 75 ? 1 : 0);
    }
    // Hair regions that do not touch the mask go first; a region that touches it is kept whole,
    // including what lies outside the mask. The size filter then works only on the regions that
    // remain.
    hair = VConnectedComponent::keep_overlapping_components(hair, inside);
    hair = VConnectedComponent::filter_regions_by_size(hair, true, true, smallest_region);
    VImage out = zeros(posterior.inq_no_rows(), posterior.inq_no_cols());
    // The cleaned regions only select pixels, and the values stay those of the posterior. A pixel
    // in a filled hole therefore keeps its value of 128 or less instead of being raised.
    for (unsigned int i = 0; i < n; ++i)
        if (hair.inq(i))
            out.set(i, posterior.inq(i));
    return out;
}

// --- The map ------------------------------------------------------------------------------

VImage VHairDetectionDeep::compute_posterior(const VImage& image, VPoint2DVec points, bool female)
{
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    if (networks.empty()) {
        VWarn("VHairDetectionDeep::compute_posterior -- no network copy to run: an empty map\n");
        return zeros(rows, cols);
    }
    if (image.inq_no_layers() != 3 || rows == 0 || cols == 0) {
        VWarn("VHairDetectionDeep::compute_posterior -- the photograph is not three 8-bit layers\n");
        return zeros(rows, cols);
    }
    // A point at (0, 0) stands for a missing one, so it must be unset before the scheme conversion
    // and the filling, or it would count as a real position in the corner.
    points.unset_points_at_origin();
    if (static_cast<int>(points.inq_no_points()) == VFaceFeatures::inq_no_stasm_features_external())
        points = VFaceFeatures::stasm_external_to_internal_features(points);
    if (static_cast<int>(points.inq_no_points()) != VFaceFeatures::inq_no_stasm_features_internal()) {
        VWarn("VHairDetectionDeep::compute_posterior -- %u points: neither the 49 external nor the 77 internal\n",
              points.inq_no_points());
        return zeros(rows, cols);
    }
    // Completes the face before the view is chosen, because both the view posterior and the warp
    // work on the full set of points.
    points = shape_model->inq_fill_missing(points, shape_modes);
    const int view = static_cast<int>(shape_model->inq_model_posterior(points, shape_modes).inq_max_prob_index());
    last_view = view;
    // Guards the warp against a face that is still incomplete or holds NaN coordinates.
    if (points.inq_no_points() != 77u || !points.inq_all_points_set() || points.inq_nan()) {
        VWarn("VHairDetectionDeep::compute_posterior -- the shape model could not complete the face\n");
        return zeros(rows, cols);
    }

    // There is no template for view 0: its picture and points are flipped to use the
    // three-quarters one, and the finished map is flipped back at the end. Picture and points must
    // be flipped together.
    const bool mirrored = view == 0;
    // A reference, not a copy: the warp computed below is stored in the member, and the later warp
    // calls on the same map depend on it.
    VMapFaceToTemplate& map = view == 1 ? frontal_map : three_quarters_map;
    const VPoint2DVec face = mirrored ? VFaceFeatures::flip_stasm_internal_points_x(points, cols) : points;
    if (!map.compute_warp_to_template(face))
        return zeros(rows, cols);
    const VImage t = map.warp_image_to_template(mirrored ? image.inq_flip_x() : image);

    const VRect crop_rect = inq_crop_rect();
    // inq_sub_image takes inclusive bounds, hence the - 1 on the far edges: rows 30 to 381 and
    // columns 44 to 437.
    VImage crop = t.inq_sub_image(static_cast<unsigned int>(crop_rect.inq_min_y()),
                                  static_cast<unsigned int>(crop_rect.inq_max_y()) - 1,
                                  static_cast<unsigned int>(crop_rect.inq_min_x()),
                                  static_cast<unsigned int>(crop_rect.inq_max_x()) - 1);
    const VImage p = networks.size() == 1 ? networks.front()->run(crop, crop_rect) : divide_and_process(crop);
    if (p.inq_no_elements() == 0) {
        VWarn("VHairDetectionDeep::compute_posterior -- the network gave no map\n");
        return zeros(rows, cols);
    }
    const VRect frame = inq_template_rect();
    // The network's map goes back to where the crop was taken from; the template frame around it
    // stays 0, so no hair is reported there.
    VImage q = zeros(static_cast<unsigned int>(frame.height), static_cast<unsigned int>(frame.width))
                   .inq_insert_rect(crop_rect, p);
    q = postprocess(q, view == 1, female);

    // The way back needs its own warp, computed from the same possibly mirrored points. The
    // photograph's rectangle fits both cases, as flipping does not change its size.
    if (!map.compute_warp_to_image(VRect(image), face))
        return zeros(rows, cols);
    const VImage back = map.warp_template_to_image(q);
    return mirrored ? back.inq_flip_x() : back;
}

}  // namespace HLXFaceLib
