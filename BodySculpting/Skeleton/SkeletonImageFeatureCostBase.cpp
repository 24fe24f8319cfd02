/*
 * Turns photos with placed 16-joint skeletons into descriptor matrices for a classifier, and
 * scores candidate joint positions in a new photo with the same patch code. A position goes
 * through a resampled grey patch and a descriptor to a confidence. Three parallel lists (image,
 * skeleton, exclusion mask) hold the training examples and are filled or cleared together.
 * Depending on the number of folds, either train fits one classifier on the whole set or
 * run_pipeline cross-validates. At run time set_image comes first, since the patches and the
 * colour model both read the photo it stores.
 */
#include "BodySculpting/Skeleton/SkeletonImageFeatureCostBase.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Three quarter turns per unit of the angle draw of a null example.
constexpr double null_angle_spread = 4.71238898038469;
// Scales a normal draw into a relative change of the limb length: a draw of 1 gives 1.4 times the
// length, and a draw below -2.5 makes the radius negative, which puts the point on the opposite
// side of the parent.
constexpr double null_radius_spread = 0.4;
// Upper limit on either side of a descriptor's region. sample_patch checks it before allocating,
// so an absurd region size ends in a warning and not in a huge array.
constexpr int max_region_side = 4096;
// Stands for "no likelihood at all" on the log scale. It is finite, unlike the log of 0, so sums
// and differences built from it stay ordinary numbers.
constexpr double no_colour_log_prob = -1e30;

// The grey form of an 8-bit image (one or three layers); empty otherwise.
cv::Mat grey_of(const VImage& image)
{
    // An empty matrix is the agreed sign for "no grey form". sample_patch answers it with a zero
    // patch of the normal size, so callers need no branch of their own.
    if (image.inq_is_empty())
        return cv::Mat();
    if (image.inq_no_layers() == 3)
        return image.inq_rgb_to_gray().to_cv_mat_uchar(false);
    if (image.inq_no_layers() == 1)
        return image.to_cv_mat_uchar(false);
    VWarn("SkeletonImageFeatureCostBase -- an image of %u layers has no grey form\n", image.inq_no_layers());
    return cv::Mat();
}

// The grey value at (x, y) by bilinear interpolation, pixel centres at whole
// coordinates, 0 outside the image.
double grey_at(const cv::Mat& grey, double x, double y)
{
    // This has to come before the casts below: converting a NaN or an infinity to int is undefined
    // behaviour.
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0.0;
    const double fx = std::floor(x), fy = std::floor(y);
    // Positions down to -1 are let through because they still blend with row or column 0: x = -0.5
    // has floor -1 and takes half its weight from column 0. The same test bounds fx and fy, so the
    // int conversions cannot overflow.
    if (fx < -1.0 || fy < -1.0 || fx > grey.cols || fy > grey.rows)
        return 0.0;
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const double ax = x - fx, ay = y - fy;
    // Neighbours are checked one by one, so a sample straddling the border mixes real pixels with
    // 0 and the image fades out over one pixel instead of reading past the matrix.
    auto at = [&](int c, int r) -> double {
        if (c < 0 || r < 0 || c >= grey.cols || r >= grey.rows)
            return 0.0;
        return grey.at<unsigned char>(r, c);
    };
    // The nearer pixel gets the larger weight: x = 2.25 gives ax = 0.25, so column 2 counts 0.75
    // and column 3 counts 0.25. The rows are then blended with ay in the same way.
    return (1.0 - ay) * ((1.0 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
           ay * ((1.0 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
}

// The position test of the patch routines. It accepts every position with
// numbers for coordinates (any x is at least 0 or below the width), so
// patches reaching out of the image are sampled with 0 there; only a
// position without numbers gets the all-zero patch.
bool patch_position_accepted(const VPoint2D& p, const cv::Mat& grey)
{
    return p.x >= 0 || p.x < grey.cols || p.y > 0 || p.y < grey.rows;
}

// A count of at least 1 from the node's property name into *value; a
// smaller one warns (as so many what) and keeps *value (false).
bool read_count(const VXmlNode& node, const char* name, const char* what, int* value)
{
    int read = *value;
    // When the property yields no value the current setting stands and this counts as success, so
    // a partial configuration node is valid.
    if (!node.inq_prop_val(name, &read))
        return true;
    if (read >= 1) {
        *value = read;
        return true;
    }
    VWarn("SkeletonImageFeatureCostBase::read_config_from_xml -- %d %s: keeping %d\n", read, what, *value);
    return false;
}

}  // namespace

// With factors of one, a square patch starts out exactly as wide as the face is long, until the
// group factors are set.
SkeletonImageFeatureCostBase::SkeletonImageFeatureCostBase(const VImage& photo)
    : region_size_factors(VArray::ones_array(1, no_joints, 1))
{
    set_image(photo);
}

// Loads the training set at once from a fixed file name, resolved against the working directory. A
// failed load warns and leaves the three training lists empty; the object is still constructed.
SkeletonImageFeatureCostBase::SkeletonImageFeatureCostBase(const std::vector<VString>& arguments)
    : region_size_factors(VArray::ones_array(1, no_joints, 1)), number_of_folds(4), no_null_examples(5)
{
    if (arguments.size() >= 2)
        config_file_name = arguments[1];
    load_training_data_full(VString("bodymodels_images.bin"));
}

SkeletonImageFeatureCostBase::~SkeletonImageFeatureCostBase() = default;

// --- Component and pipeline ----------------------------------------------------------------

bool SkeletonImageFeatureCostBase::register_opt_parameters()
{
    if (opt_params.size() < 4)
        opt_params.resize(4);
    // The positions 0 to 3 are shared with update_from_opt_parameters, which reads by index and
    // not by name. Reordering here without changing it there would swap the meaning of the values.
    opt_params[0].initialise("region_size_face_length_factor_chest_pelvis", 1.0, 3.0, 0.5);
    opt_params[1].initialise("region_size_face_length_factor_shoulder_hip", 0.5, 3.0, 0.5);
    opt_params[2].initialise("region_size_face_length_factor_elbow_wrist_knee_ankle", 0.5, 2.0, 0.5);
    opt_params[3].initialise("no_null_examples", 1.0, 21.0, 5.0);
    return true;
}

bool SkeletonImageFeatureCostBase::update_from_opt_parameters()
{
    if (opt_params.size() < 4)
        return false;
    double a = 0.0, b = 0.0, c = 0.0;
    int nulls = 0;
    // All four values are fetched before any is applied, so a failed fetch leaves the present
    // settings as they were.
    if (!opt_params[0].inq_current_val(&a) || !opt_params[1].inq_current_val(&b) ||
        !opt_params[2].inq_current_val(&c) || !opt_params[3].inq_current_val(&nulls))
        return false;
    set_region_size_face_length_factors(a, b, c);
    set_no_null_examples(nulls);
    return true;
}

// Uses the same property names that read_config_from_xml looks up; a name changed on one side
// alone would make the reader silently keep its current value.
VXmlNode SkeletonImageFeatureCostBase::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "optimise_image_descriptors_config");
    node.add_property("number_of_folds", number_of_folds);
    node.add_property("results_directory", results_directory);
    // Entries 0, 1 and 2 are the chest, the left shoulder and the left
    // elbow: one joint of each group.
    const double* f = region_size_factors.inq_data_ptr();
    // One entry can stand for its whole group because set_region_size_face_length_factors gives
    // the members of a group the same factor. The reader spreads the three values back over the
    // joints.
    node.add_property("region_size_face_length_factor_chest_pelvis", f[0]);
    node.add_property("region_size_face_length_factor_shoulder_hip", f[1]);
    node.add_property("region_size_face_length_factor_elbow_wrist_knee_ankle", f[2]);
    node.add_property("no_null_examples", no_null_examples);
    return node;
}

VXmlNode SkeletonImageFeatureCostBase::write_params_to_xml(VXmlDoc& doc, VString)
{
    // There are no parameters to store here, so the node stays without properties, and
    // read_params_from_xml accepts any node in return.
    return VXmlNode(doc, "SkeletonImagefeatureCostBaseParams");
}

// Reading goes on after a refused count, so the remaining properties still take effect. A false
// result therefore means "at least one count was refused", not "nothing was changed".
bool SkeletonImageFeatureCostBase::read_config_from_xml(const VXmlNode& node)
{
    bool ok = true;
    if (!read_count(node, "number_of_folds", "folds", &number_of_folds))
        ok = false;
    VString folder;
    if (node.inq_prop_val("results_directory", &folder))
        results_directory = folder;
    const double* f = region_size_factors.inq_data_ptr();
    // The present factors serve as defaults. If the node has just the shoulder and hip factor, say
    // 2.0, then b becomes 2.0 while a and c are written back with their old values.
    double a = f[0], b = f[1], c = f[2];
    node.inq_prop_val("region_size_face_length_factor_chest_pelvis", &a);
    node.inq_prop_val("region_size_face_length_factor_shoulder_hip", &b);
    node.inq_prop_val("region_size_face_length_factor_elbow_wrist_knee_ankle", &c);
    set_region_size_face_length_factors(a, b, c);
    if (!read_count(node, "no_null_examples", "null examples", &no_null_examples))
        ok = false;
    return ok;
}

bool SkeletonImageFeatureCostBase::read_params_from_xml(const VXmlNode&)
{
    return true;
}

// One fold is a legal value with its own meaning: it turns on whole-set training in train and
// turns off the cross-validation of run_pipeline.
void SkeletonImageFeatureCostBase::set_number_of_folds(int n)
{
    if (n < 1) {
        VWarn("SkeletonImageFeatureCostBase::set_number_of_folds -- %d folds: keeping %d\n", n, number_of_folds);
        return;
    }
    number_of_folds = n;
}

// The count must stay at least 1 because usable_columns divides by it. It also fixes the column
// layout of the null arrays, so changing it between extracting the arrays and using them would
// assign columns to the wrong examples.
void SkeletonImageFeatureCostBase::set_no_null_examples(int n)
{
    if (n < 1) {
        VWarn("SkeletonImageFeatureCostBase::set_no_null_examples -- %d null examples: keeping %d\n", n,
              no_null_examples);
        return;
    }
    no_null_examples = n;
}

// Finds each joint's group by its name in a freshly built standard skeleton, so the entry order of
// region_size_factors follows the skeleton's vertex order and is not repeated here. A joint whose
// name is in no group keeps its factor.
void SkeletonImageFeatureCostBase::set_region_size_face_length_factors(double a, double b, double c)
{
    static const char* const group_b[] = {"left_shoulder", "right_shoulder", "left_hip", "right_hip"};
    static const char* const group_c[] = {"left_elbow", "left_wrist", "right_elbow", "right_wrist",
                                          "left_knee",  "left_ankle", "right_knee", "right_ankle"};
    const Skeleton standard = SkeletonInitialiser::create_skeleton(VRect::unit_square_rect());
    for (unsigned int j = 0; j < no_joints; ++j) {
        // Entry j belongs to vertex j + 2, because vertices 0 and 1, the forehead and the chin,
        // are not scored as joints. The same shift recurs wherever a joint index meets a skeleton
        // or a mask.
        const SkeletonVertex* v = standard.inq_vertex(j + 2);
        if (v == nullptr)
            continue;
        const VString& name = v->name;
        double factor = region_size_factors.inq_data_ptr()[j];
        if (name == VString("chest") || name == VString("pelvis"))
            factor = a;
        for (const char* n : group_b)
            if (name == VString(n))
                factor = b;
        for (const char* n : group_c)
            if (name == VString(n))
                factor = c;
        region_size_factors.inq_data_ptr()[j] = factor;
    }
}

// A null pointer is accepted here. The patch and extraction routines test for it, warn and return
// an empty result, so a descriptor has to be set before training or scoring yields anything.
void SkeletonImageFeatureCostBase::set_feature_descriptor(std::shared_ptr<VRegionDescriptorBase> descriptor)
{
    feature_descriptor = std::move(descriptor);
}

// --- Training data ---------------------------------------------------------------------------

void SkeletonImageFeatureCostBase::clear_training_data()
{
    training_images.clear();
    training_skeletons.clear();
    exclusion_masks.clear();
}

// Replaces the whole training set, but not before every example has been checked, so refused input
// leaves the earlier set in place. The masks are taken as given: unlike the loaders, this adds no
// exclusion for joints outside the image.
bool SkeletonImageFeatureCostBase::set_training_data(const std::vector<VImage>& images,
                                                     const std::vector<Skeleton>& skeletons,
                                                     const std::vector<VArray>& exclusion)
{
    const unsigned int n = SkeletonInitialiser::inq_no_skeleton_vertices();
    bool ok = images.size() == skeletons.size() && images.size() == exclusion.size();
    // The ok in the loop condition matters for more than speed: with lists of different lengths
    // the loop never starts, so exclusion[i] cannot run past its end.
    for (size_t i = 0; ok && i < skeletons.size(); ++i)
        ok = skeletons[i].inq_no_vertices() == n && exclusion[i].inq_no_elements() == n;
    if (!ok) {
        VWarn("SkeletonImageFeatureCostBase::set_training_data -- expects one image, one standard skeleton and "
              "one 16-value exclusion mask per example\n");
        return false;
    }
    training_images = images;
    training_skeletons = skeletons;
    exclusion_masks = exclusion;
    return true;
}

VArray SkeletonImageFeatureCostBase::bounds_exclusion(const Skeleton& skeleton, const VImage& photo)
{
    // x is compared with the row count and y with the column count, so in
    // an image wider than tall a joint right of the height's extent counts
    // as outside.
    const unsigned int n = SkeletonInitialiser::inq_no_skeleton_vertices();
    const double rows = photo.inq_no_rows(), cols = photo.inq_no_cols();
    VArray mask(n, 1);
    for (unsigned int i = 0; i < n && i < skeleton.inq_no_vertices(); ++i) {
        const VPoint2D p = skeleton.inq_vertex_position(static_cast<int>(i));
        // Written as a negated "inside" test so that a NaN coordinate, which fails each
        // comparison, is marked as excluded too.
        if (!(p.x >= 0.0 && p.x < rows && p.y >= 0.0 && p.y < cols))
            mask.inq_data_ptr()[i] = 1.0;
    }
    return mask;
}

// Builds one example per body model from a single file. The lists are cleared first, so after a
// failure the set is empty, not a leftover of the previous one.
bool SkeletonImageFeatureCostBase::load_training_data_full(const VString& path)
{
    const char* who = "SkeletonImageFeatureCostBase::load_training_data_full";
    clear_training_data();
    VFile file(path, VFile::READ);
    BodyModels models;
    std::vector<VImage> images;
    std::vector<unsigned int> indices;
    // The file is read in sequence, so models, images and indices must be fetched in exactly this
    // order. The short-circuit also stops at the first part that fails.
    if (!models.read_binary(file, false, 1000000) || !file.read(&images) || !file.read(&indices)) {
        VWarn(VString(who) + VString(" -- could not read the training set of ") + path + VString("\n"));
        return false;
    }
    const unsigned int n = models.inq_no_body_models();
    if (indices.size() != n) {
        VWarn("%s -- %u body models but %u image indices\n", who, n, static_cast<unsigned int>(indices.size()));
        return false;
    }
    const unsigned int joints = SkeletonInitialiser::inq_no_skeleton_vertices();
    for (unsigned int k = 0; k < n; ++k) {
        // The indices come from the file and are used to address images further down, so all of
        // them are checked before the first example is built. Several models may name the same
        // image.
        if (indices[k] >= images.size() || models.inq_body_model(k)->inq_skeleton()->inq_no_vertices() != joints) {
            VWarn("%s -- body model %u has no image or no standard skeleton\n", who, k);
            clear_training_data();
            return false;
        }
    }
    for (unsigned int k = 0; k < n; ++k) {
        VPrint("Processing image %d of %d\n", static_cast<int>(k + 1), static_cast<int>(n));
        const BodyModel* model = models.inq_body_model(k);
        const VImage& photo = images[indices[k]];
        // Starts from the joints outside the image. The curve loop below can add exclusions but
        // does not lift one, so a single poorly visible curve is enough to exclude a bone's end.
        VArray mask = bounds_exclusion(*model->inq_skeleton(), photo);
        // A bone end whose curves are mostly hidden shows no joint there.
        for (const BodyCurveSet* set : model->inq_curve_sets())
            for (const BodyCurve* curve : set->inq_curves()) {
                const SkeletonEdge* bone = curve->inq_bone();
                if (!curve->curve_valid || bone == nullptr)
                    continue;
                // Positions on the curve run from 0 to its number of splines, so with 8 splines
                // the stretch 0 to 2 is judged for the bone's first vertex and 6 to 8 for its
                // second. The index tests keep the writes inside the mask.
                const double length = curve->inq_no_splines();
                const unsigned int parent = bone->inq_vertex1_index(), child = bone->inq_vertex2_index();
                if (curve->inq_visibility_percentage(0.0, 0.25 * length) < 0.5 && parent < joints)
                    mask.inq_data_ptr()[parent] = 1.0;
                if (curve->inq_visibility_percentage(0.75 * length, length) < 0.5 && child < joints)
                    mask.inq_data_ptr()[child] = 1.0;
            }
        training_images.push_back(photo);
        training_skeletons.push_back(*model->inq_skeleton());
        exclusion_masks.push_back(mask);
    }
    return true;
}

// Takes one example from each .bin file: an image followed by its 16 joint positions, in that
// order. These files hold no curves, so the masks come from the image bounds alone.
bool SkeletonImageFeatureCostBase::load_training_data(const VString& folder)
{
    const char* who = "SkeletonImageFeatureCostBase::load_training_data";
    clear_training_data();
    const std::vector<VString> files = VDir::inq_full_filenames(VDir::add_slash(folder), VString("*.bin"));
    if (files.empty()) {
        VWarn(VString(who) + VString(" -- no training file in ") + folder + VString("\n"));
        return false;
    }
    const unsigned int joints = SkeletonInitialiser::inq_no_skeleton_vertices();
    const int n = static_cast<int>(files.size());
    for (int k = 0; k < n; ++k) {
        VPrint("Processing image %d of %d\n", k + 1, n);
        VFile file(files[static_cast<size_t>(k)], VFile::READ);
        VImage photo;
        VPoint2DVec points;
        if (!file.read(&photo) || !file.read(&points) || points.inq_no_points() != joints) {
            VWarn(VString(who) + VString(" -- could not read an image and 16 joints from ") +
                  files[static_cast<size_t>(k)] + VString("\n"));
            // One bad file discards the examples already gathered, so a caller gets either the
            // whole folder or an empty set.
            clear_training_data();
            return false;
        }
        const Skeleton skeleton = SkeletonInitialiser::make_skeleton_from_points(points);
        exclusion_masks.push_back(bounds_exclusion(skeleton, photo));
        training_images.push_back(photo);
        training_skeletons.push_back(skeleton);
    }
    return true;
}

// --- Patches and descriptors -----------------------------------------------------------------

bool SkeletonImageFeatureCostBase::joint_and_parent(int j, const Skeleton& skeleton, const char* who,
                                                    VPoint2D* joint, VPoint2D* parent, double* face) const
{
    // Rejecting a negative j and a skeleton of another size here is what makes the j + 2 lookup
    // below valid. On failure the output arguments are not written; on success face is the
    // distance between vertices 0 and 1.
    if (j < 0 || j >= static_cast<int>(no_joints) ||
        skeleton.inq_no_vertices() != SkeletonInitialiser::inq_no_skeleton_vertices()) {
        VWarn("%s -- joint %d of a skeleton of %u joints\n", who, j, skeleton.inq_no_vertices());
        return false;
    }
    const SkeletonVertex* v = skeleton.inq_vertex(static_cast<unsigned int>(j + 2));
    const std::vector<unsigned int> parents = v->inq_parent_indices();
    // The first parent alone defines the limb, even if the vertex lists more.
    if (parents.empty() || parents[0] >= skeleton.inq_no_vertices()) {
        VWarn("%s -- joint %d has no parent\n", who, j);
        return false;
    }
    *joint = v->position;
    *parent = skeleton.inq_vertex_position(static_cast<int>(parents[0]));
    *face = skeleton.inq_vertex_position(0).inq_dist(skeleton.inq_vertex_position(1));
    return true;
}

// Resamples a rotated rectangle of the image onto the descriptor's fixed pixel grid, so patches of
// any size in the photo become arrays of equal shape. An empty result means that no patch could be
// made; an empty image instead gives a zero patch of full size.
VArray SkeletonImageFeatureCostBase::sample_patch(const cv::Mat& g, const VPoint2D& centre, double width,
                                                  double height, double angle, const char* who) const
{
    if (!feature_descriptor) {
        VWarn("%s -- no feature descriptor\n", who);
        return VArray();
    }
    const int W = feature_descriptor->inq_region_width(), H = feature_descriptor->inq_region_height();
    // The lower limit protects the divisions by H and W in the loops, the upper one the allocation
    // that follows.
    if (W < 1 || H < 1 || W > max_region_side || H > max_region_side) {
        VWarn("%s -- a region of %d x %d pixels\n", who, W, H);
        return VArray();
    }
    VArray patch(static_cast<unsigned int>(H), static_cast<unsigned int>(W));
    if (g.empty())
        return patch;
    const double c = std::cos(angle), s = std::sin(angle);
    for (int r = 0; r < H; ++r) {
        // The half-pixel shift samples at cell centres and keeps the grid symmetric about the
        // patch centre. For 64 columns over a width of 128, u runs from -63 to 63 in steps of 2.
        const double v = ((r + 0.5) / H - 0.5) * height;
        for (int col = 0; col < W; ++col) {
            // u runs along the direction given by angle and v at right angles to it. Below, (u, v)
            // is rotated by that angle and moved to the centre to get the image position.
            const double u = ((col + 0.5) / W - 0.5) * width;
            *patch.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(col)) =
                grey_at(g, centre.x + c * u - s * v, centre.y + s * u + c * v);
        }
    }
    return patch;
}

// Cuts the patch that the classifier sees: centred halfway between the point and the parent of
// joint j, aligned with the line joining them. The point is a candidate and need not be the
// skeleton's own position for j, which is how null examples and run-time scores share this code.
VArray SkeletonImageFeatureCostBase::mid_patch(const cv::Mat& g, const VPoint2D& point, int j,
                                               const Skeleton& skeleton, const char* who) const
{
    VPoint2D joint, parent;
    double face = 0.0;
    if (!joint_and_parent(j, skeleton, who, &joint, &parent, &face))
        return VArray();
    // Tested here as well as in sample_patch, because the region size is read from the descriptor
    // before sample_patch is reached.
    if (!feature_descriptor) {
        VWarn("%s -- no feature descriptor\n", who);
        return VArray();
    }
    const double W = feature_descriptor->inq_region_width(), H = feature_descriptor->inq_region_height();
    // The patch is twice as long as the limb, so it reaches half a limb beyond each end: a limb of
    // 50 pixels gives a length of 100. Scaling the other side by H / W keeps the sampling step
    // equal in both directions; a 64 x 32 region gives 50 across. W and H are doubles, so the
    // ratio is not truncated.
    const double length = 2.0 * parent.inq_dist(point), across = W > 0.0 ? H / W * length : 0.0;
    const VPoint2D mid((parent.x + point.x) / 2.0, (parent.y + point.y) / 2.0);
    if (!patch_position_accepted(point, g))
        return sample_patch(cv::Mat(), mid, length, across, 0.0, who);
    // Measuring the angle from the point to the parent puts the parent towards the high columns
    // whatever way the limb lies in the photo, so descriptors of differently posed limbs can be
    // compared.
    return sample_patch(g, mid, length, across, point.inq_angle_to_point(parent), who);
}

// Cuts a square centred on the point itself and sized by the face, so it scales with the person in
// the photo. The size factors act here; mid_patch sizes by limb length and does not read them.
VArray SkeletonImageFeatureCostBase::square_patch(const VPoint2D& point, int j, const Skeleton& skeleton,
                                                  bool oriented, const char* who) const
{
    VPoint2D joint, parent;
    double face = 0.0;
    if (!joint_and_parent(j, skeleton, who, &joint, &parent, &face))
        return VArray();
    // A face of 80 pixels and a factor of 1.5 give a square with sides of 120 pixels.
    const double side = face * region_size_factors.inq_data_ptr()[j];
    // The oriented patch looks at the joint's own position, not at the point.
    if (!patch_position_accepted(oriented ? joint : point, grey))
        return sample_patch(cv::Mat(), point, side, side, 0.0, who);
    return sample_patch(grey, point, side, side, oriented ? point.inq_angle_to_point(parent) : 0.0, who);
}

VArray SkeletonImageFeatureCostBase::calculate_image_patch(const VPoint2D& point, int j,
                                                           const Skeleton& skeleton) const
{
    return square_patch(point, j, skeleton, false, "SkeletonImageFeatureCostBase::calculate_image_patch");
}

VArray SkeletonImageFeatureCostBase::calculate_oriented_image_patch(const VPoint2D& point, int j,
                                                                    const Skeleton& skeleton) const
{
    return square_patch(point, j, skeleton, true, "SkeletonImageFeatureCostBase::calculate_oriented_image_patch");
}

VArray SkeletonImageFeatureCostBase::calculate_oriented_image_patch_mid(const VPoint2D& point, int j,
                                                                        const Skeleton& skeleton) const
{
    return mid_patch(grey, point, j, skeleton, "SkeletonImageFeatureCostBase::calculate_oriented_image_patch_mid");
}

// Turns a patch into a column of the descriptor's declared length, or into an empty array. A
// non-empty patch implies that a descriptor is set, since sample_patch returns an empty one
// otherwise; that is why the pointer is used without a test.
VArray SkeletonImageFeatureCostBase::describe(const VArray& patch) const
{
    if (patch.inq_is_empty())
        return VArray();
    VArray d = feature_descriptor->compute(patch);
    // The training matrices are allocated with the declared length as their row count, so a
    // descriptor of any other length is dropped before it can reach them.
    if (d.inq_no_elements() != feature_descriptor->inq_descriptor_length()) {
        VWarn("SkeletonImageFeatureCostBase -- the descriptor gave %u values instead of %u\n", d.inq_no_elements(),
              feature_descriptor->inq_descriptor_length());
        return VArray();
    }
    if (!d.inq_is_column_vector())
        d = d.inq_reshape_to_column_vector();
    return d;
}

VArray SkeletonImageFeatureCostBase::calculate_feature_descriptor(const VPoint2D& point, int j,
                                                                  const Skeleton& skeleton) const
{
    return describe(calculate_oriented_image_patch_mid(point, j, skeleton));
}

// Scores a candidate position with the same mid patch and descriptor that training uses; changing
// the patch on one side alone would make the classifier see unfamiliar input. A patch or
// descriptor that cannot be made scores 0.
double SkeletonImageFeatureCostBase::calculate_confidence(const VPoint2D& point, int j,
                                                          const Skeleton& skeleton) const
{
    const VArray descriptor = calculate_feature_descriptor(point, j, skeleton);
    if (descriptor.inq_is_empty())
        return 0.0;
    return inq_descriptor_confidence(descriptor, j);
}

// --- Training matrices -----------------------------------------------------------------------

bool SkeletonImageFeatureCostBase::excluded(unsigned int e, int j) const
{
    return exclusion_masks[e].inq_data_ptr()[j + 2] != 0.0;
}

// Returns one array per joint, with one column per example, and on request a second series of
// arrays with K null examples per training example. Joint j is array j in the first series and
// array no_joints + j in the second, an order that the labels and usable_columns rely on.
std::vector<VArray> SkeletonImageFeatureCostBase::extract_features(bool with_null) const
{
    const char* who = "SkeletonImageFeatureCostBase::extract_training_descriptor_features";
    if (!feature_descriptor) {
        VWarn("%s -- no feature descriptor\n", who);
        return {};
    }
    const unsigned int L = feature_descriptor->inq_descriptor_length();
    const unsigned int E = inq_no_training_examples();
    const unsigned int K = static_cast<unsigned int>(no_null_examples);
    std::vector<cv::Mat> greys;
    greys.reserve(E);
    // Each photo is converted once up front, because it is sampled again for each joint and each
    // null example.
    for (const VImage& photo : training_images)
        greys.push_back(grey_of(photo));
    std::vector<VArray> out;
    out.reserve(with_null ? no_descriptor_arrays : no_joints);
    // Copies a descriptor into its column. An empty one, from a failed patch, is ignored and the
    // column keeps its initial values, so the column numbering is unaffected.
    auto put = [&](VArray& a, unsigned int col, const VArray& d) {
        if (d.inq_no_elements() != L)
            return;
        for (unsigned int r = 0; r < L; ++r)
            *a.inq_data_ptr(r, col) = d.inq_data_ptr()[r];
    };
    for (int j = 0; j < static_cast<int>(no_joints); ++j) {
        VArray a(L, E);
        for (unsigned int e = 0; e < E; ++e) {
            // An excluded example is skipped but keeps its column, since the column number is the
            // link back to the example. usable_columns later leaves such columns out.
            if (excluded(e, j))
                continue;
            const Skeleton& s = training_skeletons[e];
            put(a, e, describe(mid_patch(greys[e], s.inq_vertex_position(j + 2), j, s, who)));
        }
        out.push_back(a);
    }
    if (!with_null)
        return out;
    for (int j = 0; j < static_cast<int>(no_joints); ++j) {
        VArray a(L, E * K);
        for (unsigned int e = 0; e < E; ++e) {
            if (excluded(e, j))
                continue;
            const Skeleton& s = training_skeletons[e];
            VPoint2D joint, parent;
            double face = 0.0;
            if (!joint_and_parent(j, s, who, &joint, &parent, &face))
                continue;
            // Null positions are drawn in polar form around the parent, starting from the true
            // limb length and direction.
            const double distance = parent.inq_dist(joint), towards = parent.inq_angle_to_point(joint);
            for (unsigned int k = 0; k < K; ++k) {
                // The two draws are made in separate statements so that their order is fixed; as
                // arguments of one expression they could be evaluated in either order and the same
                // random sequence would give other examples.
                const double spin = VRandNormal();
                const double stretch = VRandNormal();
                // For a limb of 50 pixels a stretch of 0.5 gives a radius of 60. With both draws
                // near 0 the null point lies close to the true joint, so null examples are not
                // kept at a minimum distance from it.
                const double r = (1.0 + null_radius_spread * stretch) * distance;
                const double angle = towards + null_angle_spread * spin;
                const VPoint2D p(parent.x + r * std::cos(angle), parent.y + r * std::sin(angle));
                // The K null columns of an example lie side by side: with K = 5, draw 3 of example
                // 2 goes to column 13, and 13 / 5 leads back to example 2.
                put(a, e * K + k, describe(mid_patch(greys[e], p, j, s, who)));
            }
        }
        out.push_back(a);
    }
    return out;
}

std::vector<VArray> SkeletonImageFeatureCostBase::extract_training_descriptor_features_null() const
{
    return extract_features(true);
}

std::vector<VArray> SkeletonImageFeatureCostBase::extract_training_descriptor_features() const
{
    return extract_features(false);
}

// Lists the columns of array a whose example is not excluded for that array's joint. It undoes the
// layout of extract_features, so the two must change together.
std::vector<unsigned int> SkeletonImageFeatureCostBase::usable_columns(unsigned int a, unsigned int cols) const
{
    std::vector<unsigned int> out;
    const unsigned int K = static_cast<unsigned int>(no_null_examples);
    for (unsigned int c = 0; c < cols; ++c) {
        // A joint array has one column per example, a null array K of them. The remainder of a by
        // no_joints gives the joint in both cases.
        const unsigned int e = a < no_joints ? c : c / K;
        const int j = static_cast<int>(a % no_joints);
        if (e < exclusion_masks.size() && !excluded(e, j))
            out.push_back(c);
    }
    return out;
}

// Trains on all usable columns at once. With any other number of folds it does nothing and reports
// success, because perform_cross_validation then does its own training.
bool SkeletonImageFeatureCostBase::train()
{
    if (number_of_folds != 1)
        return true;
    const char* who = "SkeletonImageFeatureCostBase::train";
    const std::vector<VArray> arrays = extract_training_descriptor_features_null();
    if (arrays.size() != no_descriptor_arrays) {
        VWarn("%s -- no training arrays\n", who);
        return false;
    }
    std::vector<std::pair<unsigned int, unsigned int>> picked;
    // Collects (array, column) pairs first, so that the feature matrix can be allocated at its
    // exact size and excluded columns never enter it.
    for (unsigned int a = 0; a < no_descriptor_arrays; ++a)
        for (unsigned int c : usable_columns(a, arrays[a].inq_no_cols()))
            picked.emplace_back(a, c);
    if (picked.empty()) {
        VWarn("%s -- no training example\n", who);
        return false;
    }
    const unsigned int L = arrays[0].inq_no_rows(), N = static_cast<unsigned int>(picked.size());
    VArray features(L, N), labels(1, N);
    for (unsigned int i = 0; i < N; ++i) {
        const VArray& src = arrays[picked[i].first];
        for (unsigned int r = 0; r < L; ++r)
            *features.inq_data_ptr(r, i) = *src.inq_data_ptr(r, picked[i].second);
        // The label is the array index: values below no_joints mean that joint, and no_joints + j
        // means a null example of joint j.
        labels.inq_data_ptr()[i] = picked[i].first;
    }
    return train_classifier(features, labels);
}

// Trains once per fold on the other folds and averages the scores of the columns held out. The
// arrays must come from the current training set and null count, since usable_columns interprets
// their columns by both.
bool SkeletonImageFeatureCostBase::perform_cross_validation(const std::vector<VArray>& descriptors, double* pos,
                                                            double* neg)
{
    const char* who = "SkeletonImageFeatureCostBase::perform_cross_validation";
    if (descriptors.size() < no_descriptor_arrays || number_of_folds < 2) {
        VWarn("%s -- needs the %u training arrays and at least 2 folds (%d)\n", who, no_descriptor_arrays,
              number_of_folds);
        return false;
    }
    const unsigned int L = descriptors[0].inq_no_rows();
    const unsigned int F = static_cast<unsigned int>(number_of_folds);
    // Per array, its usable columns in a random order and each one's fold.
    std::vector<std::vector<unsigned int>> order(no_descriptor_arrays), fold_of(no_descriptor_arrays);
    // Each array is split into folds separately, so each class is spread over the folds in about
    // the same proportion, however many columns it has.
    for (unsigned int a = 0; a < no_descriptor_arrays; ++a) {
        if (descriptors[a].inq_no_rows() != L) {
            VWarn("%s -- the arrays differ in their descriptor length\n", who);
            return false;
        }
        std::vector<unsigned int>& o = order[a];
        o = usable_columns(a, descriptors[a].inq_no_cols());
        // Shuffles from the end downwards, so that neighbouring examples in the file do not end up
        // in one fold. Columns are shuffled, not examples, so null columns of one photo may fall
        // into different folds.
        for (unsigned int i = static_cast<unsigned int>(o.size()); i > 1; --i)
            std::swap(o[i - 1], o[VRandInt(i - 1)]);
        const size_t n = o.size();
        fold_of[a].assign(n, F - 1);
        for (unsigned int f = 0; f < F; ++f) {
            // Integer bounds spread the remainder: 10 columns in 4 folds are cut at 0, 2, 5, 7 and
            // 10, giving sizes 2, 3, 2 and 3. Each fold ends where the next begins, so no column
            // is lost or used twice. With fewer columns than folds, some folds hold none of this
            // array.
            const size_t first = f * n / F, last = f + 1 == F ? n : (f + 1) * n / F;
            for (size_t i = first; i < last; ++i)
                fold_of[a][i] = f;
        }
    }
    double pos_sum = 0.0, neg_sum = 0.0;
    unsigned int pos_n = 0, neg_n = 0;
    VArray column(L, 1);
    auto take = [&](unsigned int a, unsigned int c) {
        for (unsigned int r = 0; r < L; ++r)
            column.inq_data_ptr()[r] = *descriptors[a].inq_data_ptr(r, c);
    };
    for (unsigned int f = 0; f < F; ++f) {
        unsigned int N = 0;
        // Counts first, so the matrices below are allocated once; the filling loop must use the
        // same fold test, or k would not end at N.
        for (unsigned int a = 0; a < no_descriptor_arrays; ++a)
            for (unsigned int i = 0; i < order[a].size(); ++i)
                N += fold_of[a][i] != f;
        if (N == 0) {
            VWarn("%s -- fold %u leaves nothing to train on\n", who, f);
            continue;
        }
        VArray features(L, N), labels(1, N);
        unsigned int k = 0;
        for (unsigned int a = 0; a < no_descriptor_arrays; ++a)
            for (unsigned int i = 0; i < order[a].size(); ++i) {
                if (fold_of[a][i] == f)
                    continue;
                for (unsigned int r = 0; r < L; ++r)
                    *features.inq_data_ptr(r, k) = *descriptors[a].inq_data_ptr(r, order[a][i]);
                labels.inq_data_ptr()[k++] = a;
            }
        // The held-out columns are scored right after this call, before the next fold trains
        // again. A fold whose training fails is left out of both sums and both counts, so it does
        // not pull the averages down.
        if (!train_classifier(features, labels)) {
            VWarn("%s -- training without fold %u failed\n", who, f);
            continue;
        }
        for (unsigned int a = 0; a < no_descriptor_arrays; ++a)
            for (unsigned int i = 0; i < order[a].size(); ++i) {
                if (fold_of[a][i] != f)
                    continue;
                // The column buffer is shared by all held-out examples, so it has to be refilled
                // before each confidence query.
                take(a, order[a][i]);
                if (a < no_joints) {
                    pos_sum += inq_descriptor_confidence(column, static_cast<int>(a));
                    ++pos_n;
                } else {
                    neg_sum += 1.0 - inq_null_confidence(column, static_cast<int>(a % no_joints));
                    ++neg_n;
                }
            }
    }
    *pos = pos_n > 0 ? pos_sum / pos_n : 0.0;
    *neg = neg_n > 0 ? neg_sum / neg_n : 0.0;
    // A fold that was skipped does not turn the result into a failure; an average with no examples
    // behind it is reported as 0.
    return true;
}

// The counterpart of train: with one fold there is nothing held out to measure, so the results
// stay empty.
VPipelineResults SkeletonImageFeatureCostBase::run_pipeline()
{
    if (number_of_folds <= 1)
        return VPipelineResults();
    double pos = 0.0, neg = 0.0;
    if (!perform_cross_validation(extract_training_descriptor_features_null(), &pos, &neg))
        return VPipelineResults();
    // Positive examples weigh three times as much as null ones: pos = 0.8 and neg = 0.6 give 0.6 +
    // 0.15 = 0.75.
    VPipelineResults results_of_run(0.75 * pos + 0.25 * neg);
    results_of_run.add_result(pos, "Positive example accuracy");
    results_of_run.add_result(neg, "Negative example accuracy");
    return results_of_run;
}

// --- Run time --------------------------------------------------------------------------------

void SkeletonImageFeatureCostBase::set_image(const VImage& photo)
{
    // Both forms must be replaced together, because colour_samples reads image while the patches
    // read grey. The colour model is not touched, so learn_colour_model has to be called again to
    // fit the new photo.
    image = photo;
    grey = grey_of(photo);
}

// Collects the colours of a small square around the centre as a matrix of 3 rows and one column
// per pixel. The result is empty if the square misses the image altogether.
VArray SkeletonImageFeatureCostBase::colour_samples(const VPoint2D& centre) const
{
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    const unsigned int layers = image.inq_no_layers();
    // The finite and magnitude tests must precede the rounding: a coordinate up to 1e9 fits an int
    // and leaves room for adding the patch offsets without overflow.
    if (rows == 0 || cols == 0 || (layers != 1 && layers != 3) || !std::isfinite(centre.x) ||
        !std::isfinite(centre.y) || std::fabs(centre.x) > 1e9 || std::fabs(centre.y) > 1e9)
        return VArray();
    // The square spans 2 * half + 1 pixels, so sizes 4 and 5 both give half = 2 and a square 5
    // pixels wide.
    const int half = colour_patch_size / 2;
    const int cx = static_cast<int>(std::lround(centre.x)), cy = static_cast<int>(std::lround(centre.y));
    std::vector<double> values;
    for (int dr = -half; dr <= half; ++dr)
        for (int dc = -half; dc <= half; ++dc) {
            const int r = cy + dr, c = cx + dc;
            // Pixels outside are left out rather than counted as black, so near the border there
            // are fewer samples but no false colours.
            if (r < 0 || c < 0 || r >= rows || c >= cols)
                continue;
            // A single-layer image has its value repeated three times, so the colour model deals
            // with three dimensions for either kind of photo.
            for (unsigned int l = 0; l < 3; ++l)
                values.push_back(image.inq(static_cast<unsigned int>(r), static_cast<unsigned int>(c),
                                           layers == 3 ? l : 0u));
        }
    if (values.empty())
        return VArray();
    const unsigned int n = static_cast<unsigned int>(values.size() / 3);
    VArray out(3, n);
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int l = 0; l < 3; ++l)
            *out.inq_data_ptr(l, i) = values[3 * i + l];
    return out;
}

// Fits the colour model to the pixels around the middle of the face and around the joints already
// placed. It needs set_image to have been called with the photo that the skeleton belongs to.
bool SkeletonImageFeatureCostBase::learn_colour_model(const Skeleton& skeleton)
{
    const char* who = "SkeletonImageFeatureCostBase::learn_colour_model";
    if (skeleton.inq_no_vertices() < 2) {
        VWarn("%s -- the skeleton has no forehead and chin\n", who);
        return false;
    }
    const VPoint2D f = skeleton.inq_vertex_position(0), c = skeleton.inq_vertex_position(1);
    std::vector<VPoint2D> centres = {VPoint2D((f.x + c.x) / 2.0, (f.y + c.y) / 2.0)};
    // Starts at 1, so the forehead adds no patch of its own and enters through the face midpoint
    // alone. Joints that are neither pinned nor immovable are still open, and their colours would
    // distort the model.
    for (unsigned int i = 1; i < skeleton.inq_no_vertices(); ++i) {
        const SkeletonVertex* v = skeleton.inq_vertex(i);
        if (v->pinned_flag || !v->moveable_flag)
            centres.push_back(v->position);
    }
    std::vector<VArray> blocks;
    unsigned int n = 0;
    for (const VPoint2D& centre : centres) {
        blocks.push_back(colour_samples(centre));
        // A centre outside the image gives an empty block that adds no columns, so it drops out
        // here without a special case.
        n += blocks.back().inq_no_cols();
    }
    if (n == 0) {
        VWarn("%s -- no placed joint lies in the image\n", who);
        return false;
    }
    VArray data(3, n);
    unsigned int col = 0;
    for (const VArray& b : blocks)
        for (unsigned int i = 0; i < b.inq_no_cols(); ++i, ++col)
            for (unsigned int l = 0; l < 3; ++l)
                *data.inq_data_ptr(l, col) = *b.inq_data_ptr(l, i);
    // The fit runs on a new object that replaces colour_model once it has succeeded, so after a
    // failure the previous model remains in use.
    std::unique_ptr<VProbModelMixGauss> model(new VProbModelMixGauss());
    if (!model->fit_ml(data, 2, V_GAUSS_FULL)) {
        VWarn("%s -- the colours of the placed joints give no colour model\n", who);
        return false;
    }
    colour_model = std::move(model);
    return true;
}

double SkeletonImageFeatureCostBase::inq_colour_model_prob(const VPoint2D& point) const
{
    // Without a model each point gets the same 0, so the colour term prefers no position over
    // another. This differs from a point without colour samples, which gets the very low value
    // below.
    if (!colour_model)
        return 0.0;
    const VArray data = colour_samples(point);
    if (data.inq_is_empty())
        return no_colour_log_prob;
    const VArray logs = colour_model->inq_log_prob(data);
    const unsigned int n = logs.inq_no_elements();
    if (n == 0)
        return no_colour_log_prob;
    double top = -std::numeric_limits<double>::infinity();
    for (unsigned int i = 0; i < n; ++i)
        top = std::max(top, logs.inq_data_ptr()[i]);
    // If no pixel has a finite log likelihood, subtracting top below would give infinity minus
    // infinity, a NaN; the fixed low value is returned instead.
    if (!std::isfinite(top))
        return no_colour_log_prob;
    // Two pixels with logs of -1000 show the need for the shift: exp(-1000) is 0 in a double, but
    // relative to the largest term the sum is 2, log(2 / 2) is 0 and the result is -1000.
    double sum = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        sum += std::exp(logs.inq_data_ptr()[i] - top);
    // The log of the mean likelihood, shifted by the largest term so that
    // small likelihoods do not vanish.
    return top + std::log(sum / n);
}

}  // namespace BodySculpting
