/*
 * Fills in the joints of a sixteen-joint skeleton that are not pinned, and reads and writes the
 * bodies such models are trained on. The representation turns joints into a column of numbers and
 * back, and a mask of the same layout tells known values from missing ones. complete predicts all
 * open joints at once with update_skeleton_data. update_next_skeleton_point starts from the same
 * prediction, then searches for one joint by scoring candidates with the model and with
 * image_cost, which must be set first. Both refuse to run unless the model's dimension equals the
 * representation's modelled length.
 */
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"

#include "BodySculpting/Skeleton/SkeletonImageFeatureCostBase.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Processing/VMeanShift.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Bone lengths of predicted joints, in forehead-chin distances.
constexpr double min_face_lengths = 0.05;
// For a forehead-chin distance of 40 pixels, predicted bones are kept between 2 and 320 pixels.
constexpr double max_face_lengths = 8.0;
// Where the chest and pelvis sit from the shoulder midpoint to the hip
// midpoint.
constexpr double chest_fraction = 0.1;
// With the shoulder midpoint at y = 100 and the hip midpoint at y = 300, the chest lands at 120
// and the pelvis at 280.
constexpr double pelvis_fraction = 0.9;
// Image sides a completion accepts, in pixels.
constexpr double max_image_side = 1e7;

// The row is add_order_mode, and the number of pinned joints picks the name within it. Each row
// must hold all sixteen joints once and begin with forehead and chin, which
// update_next_skeleton_point requires to be pinned. Chest and pelvis come last and are not
// searched for in the image.
const char* const add_orders[3][16] = {
    {"forehead", "chin", "right_shoulder", "right_elbow", "right_wrist", "left_shoulder", "left_elbow", "left_wrist",
     "right_hip", "right_knee", "right_ankle", "left_hip", "left_knee", "left_ankle", "chest", "pelvis"},
    {"forehead", "chin", "right_shoulder", "left_shoulder", "right_hip", "left_hip", "right_elbow", "left_elbow",
     "right_wrist", "left_wrist", "right_knee", "right_ankle", "left_knee", "left_ankle", "chest", "pelvis"},
    {"forehead", "chin", "right_wrist", "left_wrist", "right_ankle", "left_ankle", "right_shoulder", "right_elbow",
     "left_shoulder", "left_elbow", "right_hip", "right_knee", "left_hip", "left_knee", "chest", "pelvis"},
};

// The name must be one of the data order: an unknown one gives the order's length, which is past
// the last joint.
unsigned int data_index(const char* name)
{
    return SkeletonPositionerBase::inq_data_indices({VString(name)})[0];
}

// An empty array counts as finite. Callers rely on this when the representation carries no rows
// beyond the modelled ones.
bool all_finite(const VArray& a)
{
    const double* v = a.inq_data_ptr();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Rows first to last (inclusive) of a column as a new column.
VArray column_rows(const VArray& column, unsigned int first, unsigned int last)
{
    // Requires first <= last, since the unsigned difference would wrap otherwise. Callers check
    // the length of the column beforehand.
    VArray out(last - first + 1, 1);
    for (unsigned int r = first; r <= last; ++r)
        out.inq_data_ptr()[r - first] = column.inq_data_ptr()[r];
    return out;
}

// Compares the count only; joint names and their order are taken for granted.
bool standard_skeleton(const Skeleton& s)
{
    return s.inq_no_vertices() == SkeletonInitialiser::inq_no_skeleton_vertices();
}

}  // namespace

// The representation is dereferenced without a test throughout the class, so it has to be non-null
// from construction on.
SkeletonPositionerBase::SkeletonPositionerBase()
    : representation(SkeletonRepresentationBase::new_instance("rotated_x_y"))
{
}

// Only the type of the representation is carried over, as a new instance made by name. The image
// cost is not copied, so a copy needs its own before it can place joints from an image.
SkeletonPositionerBase::SkeletonPositionerBase(const SkeletonPositionerBase& other)
    : representation(SkeletonRepresentationBase::new_instance(other.representation->inq_type_name())),
      add_order_mode(other.add_order_mode)
{
}

// As with the copy constructor, the image cost does not travel, and the target's own is dropped.
// The self-assignment test matters here: without it, assigning an object to itself would lose its
// image cost.
SkeletonPositionerBase& SkeletonPositionerBase::operator=(const SkeletonPositionerBase& other)
{
    if (this != &other) {
        representation = SkeletonRepresentationBase::new_instance(other.representation->inq_type_name());
        add_order_mode = other.add_order_mode;
        image_cost.reset();
    }
    return *this;
}

SkeletonPositionerBase::~SkeletonPositionerBase() = default;

std::vector<VArray> SkeletonPositionerBase::inq_skeleton_hypotheses(const VArray&, const VArray&) const
{
    return {};
}

// The caller compares the row count with the values per joint, so an empty array means no samples:
// no modes are found and only the point candidates are scored.
VArray SkeletonPositionerBase::inq_skeleton_vertex_hypothesies(const VArray&, const VArray&, const VArray&,
                                                               unsigned int, VArray*) const
{
    return VArray();
}

// A constant adds the same amount to every candidate's score, which leaves the choice to the image
// terms.
double SkeletonPositionerBase::inq_skeleton_vertex_confidence(const VArray&, const VArray&, const VArray&) const
{
    return 1.0;
}

// An unknown name keeps the present representation. After a change the model must have the new
// modelled length, or the completion functions refuse to run.
bool SkeletonPositionerBase::set_representation_type(const VString& name)
{
    std::unique_ptr<SkeletonRepresentationBase> r = SkeletonRepresentationBase::new_instance(name);
    if (!r) {
        VWarn(VString("SkeletonPositionerBase::set_representation_type -- no representation is called ") + name +
              VString("\n"));
        return false;
    }
    representation = std::move(r);
    return true;
}

// --- Data files -------------------------------------------------------------------------

ZFileLocation SkeletonPositionerBase::inq_data_file_location(const char* name)
{
    ZFileLocation location = ZDataPath::inq_app_folder_path();
    location.set_filename(ZUString(name));
    return location;
}

ZFileLocation SkeletonPositionerBase::inq_training_file_location()
{
    return inq_data_file_location("skeletons.bin");
}

// The result has one column per usable body. Unusable ones are dropped, so column c need not be
// body c of the file.
VArray SkeletonPositionerBase::load_training_data(const VString& path, const SkeletonRepresentationBase& rep)
{
    // The read order, bodies and then sizes, has to match write_training_data.
    VFile file(path, VFile::READ);
    std::vector<VPoint2DVec> bodies;
    VPoint2DVec sizes;
    if (!file.read(&bodies) || !file.read(&sizes)) {
        VWarn(VString("SkeletonPositionerBase::load_training_data -- could not read the bodies of ") + path +
              VString("\n"));
        return VArray();
    }
    if (sizes.inq_no_points() != bodies.size()) {
        VWarn("SkeletonPositionerBase::load_training_data -- %u bodies but %u image sizes\n",
              static_cast<unsigned int>(bodies.size()), sizes.inq_no_points());
        return VArray();
    }
    // Only the modelled rows are kept; values a representation appends below them are not training
    // data.
    const unsigned int rows = rep.inq_modelled_length();
    std::vector<VArray> columns;
    unsigned int unusable = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The range test below is negated as a whole so that a NaN side fails it too, and its
        // upper limit keeps the casts to unsigned int in range.
        const VPoint2D& size = sizes.inq(static_cast<unsigned int>(i));
        // Sizes that do not make an image, and bodies that are not the
        // sixteen joints, give no column.
        if (bodies[i].inq_no_points() != SkeletonInitialiser::inq_no_skeleton_vertices() ||
            !(size.x >= 1.0 && size.x < max_image_side && size.y >= 1.0 && size.y < max_image_side)) {
            ++unusable;
            continue;
        }
        const VArray column = rep.convert_vertex_data_to_representation(
            bodies[i], static_cast<unsigned int>(size.x), static_cast<unsigned int>(size.y));
        // Columns that are too short or not finite are left out without entering the unusable
        // count, so the warning covers only wrong joint counts and sizes.
        if (column.inq_no_elements() < rows)
            continue;
        const VArray modelled = column_rows(column, 0, rows - 1);
        if (all_finite(modelled))
            columns.push_back(modelled);
    }
    if (unusable > 0)
        VWarn("SkeletonPositionerBase::load_training_data -- %u bodies are not sixteen joints in an image\n", unusable);
    if (columns.empty())
        return VArray();
    const unsigned int n = static_cast<unsigned int>(columns.size());
    VArray out(rows, n);
    for (unsigned int c = 0; c < n; ++c)
        for (unsigned int r = 0; r < rows; ++r)
            *out.inq_data_ptr(r, c) = columns[c].inq_data_ptr()[r];
    return out;
}

VArray SkeletonPositionerBase::load_training_data(const VString& path) const
{
    return load_training_data(path, *representation);
}

// Sizes are matched to bodies by position, so unequal counts are refused before the file is opened
// for writing.
bool SkeletonPositionerBase::write_training_data(const VString& path, const std::vector<VPoint2DVec>& bodies,
                                                 const VPoint2DVec& image_sizes)
{
    if (image_sizes.inq_no_points() != bodies.size()) {
        VWarn("SkeletonPositionerBase::write_training_data -- %u bodies but %u image sizes\n",
              static_cast<unsigned int>(bodies.size()), image_sizes.inq_no_points());
        return false;
    }
    VFile file(path, VFile::WRITE);
    // The chain stops at the first failure. The flush is part of the result, so an error that
    // appears only when buffered data goes out is reported as well.
    const bool ok = file.write(bodies) && file.write(image_sizes) && file.flush();
    if (!ok)
        VWarn(VString("SkeletonPositionerBase::write_training_data -- could not write ") + path + VString("\n"));
    return ok;
}

// The mask has 1 where a value is missing and 0 where it is known, in the row layout of the
// training columns. It keeps one column for each body, whereas load_training_data drops unusable
// ones, so the two line up only when none was dropped.
VArray SkeletonPositionerBase::calculate_missing_data(const std::vector<VPoint2DVec>& bodies,
                                                      const SkeletonRepresentationBase& rep)
{
    if (bodies.empty())
        return VArray();
    const unsigned int n = bodies[0].inq_no_points(), per = rep.inq_no_values_per_vertex();
    for (const VPoint2DVec& b : bodies)
        if (b.inq_no_points() != n) {
            VWarn("SkeletonPositionerBase::calculate_missing_data -- the bodies differ in their number of joints\n");
            return VArray();
        }
    const unsigned int cols = static_cast<unsigned int>(bodies.size());
    // Joint i owns rows i * per to i * per + per - 1; with two values per joint, an unset joint 3
    // marks rows 6 and 7. The rows of the modelled globals are left untouched and so count as
    // known.
    VArray out(n * per + rep.inq_no_modelled_globals(), cols);
    for (unsigned int c = 0; c < cols; ++c)
        for (unsigned int i = 0; i < n; ++i)
            if (!bodies[c].inq(i).set_flag)
                for (unsigned int k = 0; k < per; ++k)
                    *out.inq_data_ptr(i * per + k, c) = 1.0;
    return out;
}

// --- Joint orders ----------------------------------------------------------------------

std::vector<VString> SkeletonPositionerBase::inq_vertex_add_order() const
{
    // A mode without a row gives an empty order, which update_next_skeleton_point reports as no
    // joint left to place.
    std::vector<VString> out;
    if (add_order_mode > 2)
        return out;
    for (const char* name : add_orders[add_order_mode])
        out.push_back(VString(name));
    return out;
}

unsigned int SkeletonPositionerBase::inq_no_fixed_vertices() const
{
    // Modes outside the table get the answer of mode 0. inq_no_pinnable_vertices splits the modes
    // in the same way, so the two conditions have to change together.
    return add_order_mode == 1 || add_order_mode == 2 ? 6 : 2;
}

unsigned int SkeletonPositionerBase::inq_no_pinnable_vertices() const
{
    // Gives 8 for modes 1 and 2 and 12 otherwise, which is sixteen less the fixed joints and less
    // two more: 16 - 6 - 2 and 16 - 2 - 2.
    return add_order_mode == 1 || add_order_mode == 2 ? 16 - 8 : 16 - 4;
}

// The result has one index per name, in the order given and with repeats kept. A name that is not
// found gets the length of the data order, so callers with free names must test for it.
std::vector<unsigned int> SkeletonPositionerBase::inq_data_indices(const std::vector<VString>& names)
{
    const std::vector<VString> order = SkeletonInitialiser::inq_vertex_data_order();
    std::vector<unsigned int> out;
    out.reserve(names.size());
    for (const VString& name : names) {
        unsigned int i = 0;
        while (i < order.size() && !(order[i] == name))
            ++i;
        out.push_back(i);
    }
    return out;
}

// Entry k is the data-order index of the joint added as number k.
std::vector<unsigned int> SkeletonPositionerBase::inq_train_indices_in_add_order() const
{
    return inq_data_indices(inq_vertex_add_order());
}

// --- Completion ---------------------------------------------------------------------------

VArray SkeletonPositionerBase::inq_missing_mask(const Skeleton& skeleton) const
{
    if (!standard_skeleton(skeleton)) {
        VWarn("SkeletonPositionerBase::inq_missing_mask -- the skeleton does not have the 16 standard joints\n");
        return VArray();
    }
    const unsigned int per = representation->inq_no_values_per_vertex();
    const VArray pinned = skeleton.inq_pinned_array();
    // The rows beyond the joints stay 0, so modelled globals are treated as known. An unpinned
    // joint marks all of its values.
    VArray missing(inq_modelled_length(), 1);
    for (unsigned int i = 0; i < pinned.inq_no_elements(); ++i)
        if (pinned.inq_data_ptr()[i] == 0.0)
            for (unsigned int k = 0; k < per; ++k)
                missing.inq_data_ptr()[i * per + k] = 1.0;
    return missing;
}

// The skeleton goes to a column, the model replaces the missing values, and the column goes back
// to points, which are constrained and then written. Nothing is written to the skeleton or to
// completed until every check has passed, so a false result leaves both as they were.
bool SkeletonPositionerBase::complete(Skeleton& skeleton, unsigned int width, unsigned int height,
                                      bool stop_when_complete, VPoint2DVec* completed) const
{
    const char* who = "SkeletonPositionerBase::update_skeleton_points";
    const unsigned int rows = inq_modelled_length();
    if (inq_model_no_dims() != rows) {
        VWarn("%s -- the %s model has %u dimensions, the %s representation %u: no completion\n", who,
              inq_model_name().to_std_string().c_str(), inq_model_no_dims(),
              representation->inq_type_name().to_std_string().c_str(), rows);
        return false;
    }
    if (!standard_skeleton(skeleton)) {
        VWarn("%s -- the skeleton does not have the 16 standard joints\n", who);
        return false;
    }
    const VArray missing = inq_missing_mask(skeleton);
    // With every joint pinned there is nothing to predict, and the skeleton counts as done without
    // a model call. Callers passing false want the round trip through the model even then.
    if (stop_when_complete && missing.inq_sum_all() == 0.0) {
        if (completed)
            *completed = skeleton.inq_vertex_position_vector();
        return true;
    }
    // The column may be longer than the model's input. The extra rows are set aside and put back
    // before the conversion to points, which expects the full layout.
    const VArray column = representation->convert_skeleton_to_representation(skeleton, width, height);
    if (column.inq_no_elements() < rows) {
        VWarn("%s -- the skeleton gives no column\n", who);
        return false;
    }
    VArray modelled = column_rows(column, 0, rows - 1);
    const bool carries = column.inq_no_elements() > rows;
    const VArray carried = carries ? column_rows(column, rows, column.inq_no_elements() - 1) : VArray();
    // The known values and the carried ones must be numbers (a forehead on
    // the chin gives none in the head's frame); the unknown ones are
    // replaced.
    bool known_finite = all_finite(carried);
    for (unsigned int r = 0; r < rows; ++r)
        if (missing.inq_data_ptr()[r] == 0.0 && !std::isfinite(modelled.inq_data_ptr()[r]))
            known_finite = false;
    if (!known_finite) {
        VWarn("%s -- the pinned joints give values that are not finite: no completion\n", who);
        return false;
    }
    // Rows marked missing may still hold NaN at this point, so the model must not read them as
    // data.
    VArray predicted = update_skeleton_data(modelled, missing);
    if (predicted.inq_no_elements() != rows || !all_finite(predicted)) {
        VWarn("%s -- the model gave no usable prediction\n", who);
        return false;
    }
    // The carried rows are appended below, which needs a column; a model may hand back a row
    // vector.
    if (!predicted.inq_is_column_vector())
        predicted = predicted.inq_reshape_to_column_vector();
    if (carries)
        predicted.concat_below(carried);
    VPoint2DVec points = representation->convert_representation_to_vertex_data(predicted, width, height);
    if (points.inq_no_points() != SkeletonInitialiser::inq_no_skeleton_vertices()) {
        VWarn("%s -- the prediction gives no joints\n", who);
        return false;
    }
    // Runs before the finiteness test, so that a NaN in the prediction or one that arises while
    // constraining is caught by the same loop.
    constrain_skeleton_position(points, skeleton, width, height);
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        if (!std::isfinite(points.inq(i).x) || !std::isfinite(points.inq(i).y)) {
            VWarn("%s -- the prediction gives joints that are not finite\n", who);
            return false;
        }
    skeleton.set_vertex_position_vector(points);
    if (completed)
        *completed = points;
    return true;
}

bool SkeletonPositionerBase::update_skeleton_points(Skeleton& skeleton, const VRect& image_rect) const
{
    // The negated test refuses NaN sides as well. Fractions are cut off further down: a width of
    // 640.5 becomes 640.
    if (!(image_rect.width >= 1.0 && image_rect.width < max_image_side && image_rect.height >= 1.0 &&
          image_rect.height < max_image_side)) {
        VWarn("SkeletonPositionerBase::update_skeleton_points -- the image of %g x %g pixels is not one\n",
              image_rect.width, image_rect.height);
        return false;
    }
    return complete(skeleton, static_cast<unsigned int>(image_rect.width),
                    static_cast<unsigned int>(image_rect.height), true, nullptr);
}

// Works in two passes: each unpinned bone is brought into the permitted range of lengths, then
// chest and pelvis are put on the line between the shoulder and hip midpoints. The second pass
// comes last because it needs the final shoulders and hips, and it does not look at pinned flags.
void SkeletonPositionerBase::constrain_skeleton_position(VPoint2DVec& points, const Skeleton& skeleton, unsigned int,
                                                         unsigned int)
{
    const unsigned int n = SkeletonInitialiser::inq_no_skeleton_vertices();
    if (points.inq_no_points() != n || !standard_skeleton(skeleton)) {
        VWarn("SkeletonPositionerBase::constrain_skeleton_position -- expects the 16 joints of the standard "
              "skeleton\n");
        return;
    }
    // Points 0 and 1 are forehead and chin. If they coincide, both limits are 0 and each unpinned
    // joint with a parent lands on that parent.
    const double face = points.inq(0).inq_dist(points.inq(1));
    const double lo = min_face_lengths * face, hi = max_face_lengths * face;
    // Points change in place, so a joint whose parent has a lower index is measured from the
    // parent's corrected position.
    for (unsigned int i = 0; i < n; ++i) {
        const SkeletonVertex* v = skeleton.inq_vertex(i);
        if (v->pinned_flag)
            continue;
        const std::vector<unsigned int> parents = v->inq_parent_indices();
        if (parents.empty() || parents[0] >= n)
            continue;
        const VPoint2D parent = points.inq(parents[0]);
        const VPoint2D p = points.inq(i);
        const double d = p.inq_dist(parent);
        if (d < lo || d > hi) {
            // Only the length changes, the direction is kept: a 1 pixel bone with a lower limit of
            // 2 is pushed out to 2. A joint exactly on its parent has angle 0 and moves along
            // positive x. A NaN distance fails both comparisons and is left for the caller to
            // find.
            const double theta = std::atan2(p.y - parent.y, p.x - parent.x);
            const double r = d < lo ? lo : hi;
            points.inq(i) = VPoint2D(parent.x + r * std::cos(theta), parent.y + r * std::sin(theta));
        }
    }
    // Looked up by name on the first call only; the data order is taken to stay the same for the
    // life of the program.
    static const unsigned int left_shoulder = data_index("left_shoulder"), right_shoulder = data_index("right_shoulder"),
                              left_hip = data_index("left_hip"), right_hip = data_index("right_hip"),
                              chest = data_index("chest"), pelvis = data_index("pelvis");
    const VPoint2D s((points.inq(left_shoulder).x + points.inq(right_shoulder).x) / 2.0,
                     (points.inq(left_shoulder).y + points.inq(right_shoulder).y) / 2.0);
    const VPoint2D p((points.inq(left_hip).x + points.inq(right_hip).x) / 2.0,
                     (points.inq(left_hip).y + points.inq(right_hip).y) / 2.0);
    // When both midpoints coincide the length is 0, and chest and pelvis both fall on that point.
    const double theta = std::atan2(p.y - s.y, p.x - s.x), length = p.inq_dist(s);
    points.inq(chest) = VPoint2D(s.x + chest_fraction * length * std::cos(theta),
                                 s.y + chest_fraction * length * std::sin(theta));
    points.inq(pelvis) = VPoint2D(s.x + pelvis_fraction * length * std::cos(theta),
                                  s.y + pelvis_fraction * length * std::sin(theta));
}

// A point that is already set is kept, but the two joints are looked up first, so a skeleton
// without them gives false even then.
bool SkeletonPositionerBase::update_belly_button_point(const Skeleton& skeleton, const VRect&, VPoint2D& point) const
{
    const SkeletonVertex* chest = skeleton.inq_vertex(VString("chest"));
    const SkeletonVertex* pelvis = skeleton.inq_vertex(VString("pelvis"));
    if (chest == nullptr || pelvis == nullptr) {
        VWarn("SkeletonPositionerBase::update_belly_button_point -- the skeleton has no chest or pelvis\n");
        return false;
    }
    if (point.set_flag)
        return true;
    const VPoint2D c = chest->position, p = pelvis->position;
    // A quarter of the way from pelvis to chest: with the pelvis at y = 280 and the chest at y =
    // 120 the point lies at 240.
    point = VPoint2D(p.x + (c.x - p.x) / 4.0, p.y + (c.y - p.y) / 4.0);
    return true;
}

// Gives one hypothesis or none. The skeleton passed in is completed too, not only the returned
// points.
std::vector<VPoint2DVec> SkeletonPositionerBase::get_multiple_skeleton_hypothesies(Skeleton& skeleton,
                                                                                   unsigned int width,
                                                                                   unsigned int height) const
{
    if (width == 0 || height == 0 || width >= max_image_side || height >= max_image_side) {
        VWarn("SkeletonPositionerBase::get_multiple_skeleton_hypothesies -- the image of %u x %u pixels is not "
              "one\n",
              width, height);
        return {};
    }
    VPoint2DVec points;
    // Passing false sends a fully pinned skeleton through the model as well.
    if (!complete(skeleton, width, height, false, &points))
        return {};
    return {points};
}

// --- Shared checks of the model operations ---------------------------------------------------

bool SkeletonPositionerBase::target_selection(const VArray& column, const VArray& known, const VArray& target,
                                              const char* where, VArray* selection) const
{
    // The selection has one entry per unknown value, in row order, with 1 where the target asks
    // for it. With known = 1 1 0 0 0 and target = 0 0 0 1 0 it becomes 0 1 0.
    const unsigned int D = inq_model_no_dims();
    if (D == 0 || !column.inq_is_vector() || !known.inq_is_vector() || !target.inq_is_vector() ||
        column.inq_no_elements() != D || known.inq_no_elements() != D || target.inq_no_elements() != D) {
        VWarn("%s -- expects a column and masks of the model's %u values\n", where, D);
        return false;
    }
    unsigned int unknown = 0;
    for (unsigned int d = 0; d < D; ++d)
        unknown += known.inq_data_ptr()[d] == 0.0;
    // One row at least, so that no array of size zero is made when everything is known; that case
    // ends in the warning below.
    VArray out(unknown > 0 ? unknown : 1, 1);
    bool any = false;
    // The counter u moves on at each unknown value, selected or not, which keeps the entries in
    // step with a model's list of unknowns. Targets on known values are ignored.
    for (unsigned int d = 0, u = 0; d < D; ++d)
        if (known.inq_data_ptr()[d] == 0.0) {
            if (target.inq_data_ptr()[d] != 0.0) {
                out.inq_data_ptr()[u] = 1.0;
                any = true;
            }
            ++u;
        }
    if (!any) {
        VWarn("%s -- the target selects no unknown value\n", where);
        return false;
    }
    *selection = out;
    return true;
}

// Picks values with the same test and in the same order as target_selection, so the two results
// match up: the column 5 6 7 8 9 with the masks of that example gives 8. The lengths are not
// checked here.
VArray SkeletonPositionerBase::target_values(const VArray& column, const VArray& known, const VArray& target)
{
    std::vector<double> v;
    for (unsigned int d = 0; d < column.inq_no_elements(); ++d)
        if (known.inq_data_ptr()[d] == 0.0 && target.inq_data_ptr()[d] != 0.0)
            v.push_back(column.inq_data_ptr()[d]);
    return VArray(v);
}

// --- Next joint from image evidence -------------------------------------------------------------

namespace {

// Candidates closer to the parent than this are not scored (pixels).
constexpr double min_parent_distance = 20.0;
// Together with the 20 pixel minimum this leaves room for samples only when the face is longer
// than about 6.7 pixels.
constexpr double max_parent_face_lengths = 3.0;
constexpr unsigned int samples_quick = 750, samples_thorough = 4500;
// Applies to distances in pixels, while direction_bandwidth applies to unit vectors, so the two
// values cannot be compared.
constexpr double distance_bandwidth = 0.75;
constexpr int distance_iterations = 10, distance_seeds_quick = 30, distance_seeds_thorough = 250;
constexpr double direction_bandwidth = 1e-5;
constexpr int direction_iterations = 10, direction_seeds = 40;
// The cosine of about 10 degrees: directions this close to the way back to
// the grandparent are not scored.
constexpr double back_along_bone_cosine = 0.9848077786116991;
constexpr unsigned int random_candidates = 100;
// Scales normal draws to pixels around the joint's old position.
constexpr double random_spread = 4.0;
constexpr double confidence_threshold = 0.35;
constexpr double colour_weight = 0.5, confidence_weight = 0.5;
// The two values are ordered so that a slot still holding unscored can never pass the acceptance
// test.
constexpr double unscored = -1e100, accept_above = -1e99;
// The shares add up to 1, so the quick result lies on the line between the old and the chosen
// position.
constexpr double best_share = 0.7, old_share = 0.3;

}  // namespace

// False means a check failed and the skeleton is as it was. True means at least the model's
// prediction has been written to it, whether or not a searched position followed. Although const,
// the method changes the object behind image_cost, so calls on one positioner must not overlap.
bool SkeletonPositionerBase::update_next_skeleton_point(Skeleton& skeleton, const VImage& image,
                                                        bool thorough) const
{
    const char* who = "SkeletonPositionerBase::update_next_skeleton_point";
    const unsigned int w = image.inq_no_cols(), h = image.inq_no_rows();
    if (!image_cost) {
        VWarn("%s -- the positioner has no image cost\n", who);
        return false;
    }
    if (w == 0 || h == 0 || w >= max_image_side || h >= max_image_side) {
        VWarn("%s -- the image of %u x %u pixels is not one\n", who, w, h);
        return false;
    }
    if (!standard_skeleton(skeleton)) {
        VWarn("%s -- the skeleton does not have the 16 standard joints\n", who);
        return false;
    }
    const std::vector<VString> order = inq_vertex_add_order();
    const VArray pinned = skeleton.inq_pinned_array();
    // The count of pinned joints is used as a position in the add order, so the joints are
    // expected to be pinned in that order. In mode 0, three pinned joints select right_elbow.
    const unsigned int k = static_cast<unsigned int>(pinned.inq_sum_all());
    if (order.size() != SkeletonInitialiser::inq_no_skeleton_vertices() || k >= order.size()) {
        VWarn("%s -- no joint is left to place (add order mode %u)\n", who, add_order_mode);
        return false;
    }
    // The distance between these two joints is the unit for the search range, so neither may be
    // left open.
    const std::vector<unsigned int> first_two = inq_data_indices({order[0], order[1]});
    if (pinned.inq_data_ptr()[first_two[0]] == 0.0 || pinned.inq_data_ptr()[first_two[1]] == 0.0) {
        VWarn("%s -- the forehead and chin must be placed first\n", who);
        return false;
    }
    const unsigned int rows = inq_modelled_length();
    if (inq_model_no_dims() != rows) {
        VWarn("%s -- the %s model has %u dimensions, the %s representation %u\n", who,
              inq_model_name().to_std_string().c_str(), inq_model_no_dims(),
              representation->inq_type_name().to_std_string().c_str(), rows);
        return false;
    }

    // 1-3: the joint, the masks, the column.
    const VString name = order[k];
    // From here on j is the joint's place in the data order, while k was its place in the add
    // order.
    const unsigned int j = inq_data_indices({name})[0];
    const unsigned int q = representation->inq_no_values_per_vertex();
    VArray target(rows, 1), known(rows, 1);
    // Joint j owns q successive rows: with q = 2 and j = 5 these are rows 10 and 11.
    for (unsigned int r = j * q; r < (j + 1) * q; ++r)
        target.inq_data_ptr()[r] = 1.0;
    for (unsigned int i = 0; i < pinned.inq_no_elements(); ++i)
        for (unsigned int r = i * q; r < (i + 1) * q; ++r)
            known.inq_data_ptr()[r] = pinned.inq_data_ptr()[i] != 0.0 ? 1.0 : 0.0;
    // Rows after the sixteen joints are modelled globals; they come from the skeleton and count as
    // known.
    for (unsigned int r = 16 * q; r < rows; ++r)
        known.inq_data_ptr()[r] = 1.0;

    const VArray full = representation->convert_skeleton_to_representation(skeleton, w, h);
    if (full.inq_no_elements() < rows) {
        VWarn("%s -- the skeleton gives no column\n", who);
        return false;
    }
    const VArray x = column_rows(full, 0, rows - 1);
    const bool carries = full.inq_no_elements() > rows;
    const VArray carried = carries ? column_rows(full, rows, full.inq_no_elements() - 1) : VArray();
    bool known_finite = all_finite(carried);
    // Open joints may give NaN here, since their rows are predicted anyway.
    for (unsigned int r = 0; r < rows; ++r)
        if (known.inq_data_ptr()[r] != 0.0 && !std::isfinite(x.inq_data_ptr()[r]))
            known_finite = false;
    if (!known_finite) {
        VWarn("%s -- the pinned joints give values that are not finite\n", who);
        return false;
    }
    // Has to be read before the prediction overwrites all positions. It serves as a candidate, as
    // the centre of the random ones and as one end of the quick blend.
    const VPoint2D p_old = skeleton.inq_vertex_position(static_cast<int>(j));

    // Back from a modelled column to joint positions; empty when the
    // column gives no finite joints.
    auto to_points = [&](const VArray& modelled) -> VPoint2DVec {
        VArray column = modelled;
        if (!column.inq_is_column_vector())
            column = column.inq_reshape_to_column_vector();
        if (carries)
            column.concat_below(carried);
        const VPoint2DVec points = representation->convert_representation_to_vertex_data(column, w, h);
        if (points.inq_no_points() != SkeletonInitialiser::inq_no_skeleton_vertices())
            return VPoint2DVec();
        for (unsigned int i = 0; i < points.inq_no_points(); ++i)
            if (!std::isfinite(points.inq(i).x) || !std::isfinite(points.inq(i).y))
                return VPoint2DVec();
        return points;
    };

    // 4: the prediction from the pinned joints, applied to every joint.
    VArray missing(rows, 1);
    // update_skeleton_data takes the mask the other way round, with 1 for missing, whereas the
    // sampling and confidence calls take known.
    for (unsigned int r = 0; r < rows; ++r)
        missing.inq_data_ptr()[r] = known.inq_data_ptr()[r] == 0.0 ? 1.0 : 0.0;
    const VArray predicted = update_skeleton_data(x, missing);
    const VPoint2DVec predicted_points =
        predicted.inq_no_elements() == rows && all_finite(predicted) ? to_points(predicted) : VPoint2DVec();
    if (predicted_points.inq_no_points() == 0) {
        VWarn("%s -- the model gave no usable prediction\n", who);
        return false;
    }
    // The first change to the skeleton. No return below gives false, so this prediction is the
    // fallback for whatever the search fails to find.
    skeleton.set_vertex_position_vector(predicted_points);
    const VPoint2D p_pred = predicted_points.inq(j);

    // 5: only a limb joint of a parent inside the image that is still open
    // is searched for.
    const std::vector<unsigned int> parents = skeleton.inq_vertex(j)->inq_parent_indices();
    if (parents.empty() || parents[0] >= SkeletonInitialiser::inq_no_skeleton_vertices())
        return true;
    const unsigned int parent = parents[0];
    // Read after the prediction, so an unpinned parent is taken at its predicted place.
    const VPoint2D p_par = skeleton.inq_vertex_position(static_cast<int>(parent));
    double overlap = 0.0;
    for (unsigned int r = 0; r < rows; ++r)
        overlap += known.inq_data_ptr()[r] * target.inq_data_ptr()[r];
    // A non-zero overlap means joint j is itself pinned, which happens when joints were pinned out
    // of order. The prediction then stands and the joint is not searched for.
    if (name == VString("chest") || name == VString("pelvis") || !(p_par.x > 0.0 && p_par.x < w) ||
        !(p_par.y > 0.0 && p_par.y < h) || target.inq_sum_all() != q || overlap != 0.0)
        return true;

    // 6: the image model of this photograph and person.
    SkeletonImageFeatureCostBase& cost = *image_cost;
    // The image goes in before the colour model is learned. The skeleton used for learning already
    // holds the predicted positions.
    cost.set_image(image);
    cost.learn_colour_model(skeleton);

    // 7-8: samples of the joint given the pinned ones, as positions.
    const VArray samples =
        inq_skeleton_vertex_hypothesies(x, known, target, thorough ? samples_thorough : samples_quick, nullptr);
    // Without a grandparent the parent stands in for it, so the way back has no length and no
    // direction is ruled out later.
    const std::vector<unsigned int> grandparents = skeleton.inq_vertex(parent)->inq_parent_indices();
    const VPoint2D p_gp = !grandparents.empty() && grandparents[0] < SkeletonInitialiser::inq_no_skeleton_vertices()
                              ? skeleton.inq_vertex_position(static_cast<int>(grandparents[0]))
                              : p_par;
    const double face = skeleton.inq_vertex_position(0).inq_dist(skeleton.inq_vertex_position(1));
    std::vector<double> distances;
    std::vector<VPoint2D> offsets;
    if (samples.inq_no_rows() == q)
        for (unsigned int s = 0; s < samples.inq_no_cols(); ++s) {
            // Only the rows of joint j take the sampled values; the rest are those of the skeleton
            // before the prediction.
            VArray xs = x;
            for (unsigned int r = 0; r < q; ++r)
                xs.inq_data_ptr()[j * q + r] = *samples.inq_data_ptr(r, s);
            const VPoint2DVec points = to_points(xs);
            if (points.inq_no_points() == 0)
                continue;
            // 10: samples nearer than 20 pixels or beyond 3 face lengths
            // from the parent are dropped.
            const VPoint2D o(points.inq(j).x - p_par.x, points.inq(j).y - p_par.y);
            // The lower limit also keeps the divisions by distance below away from zero.
            const double r = o.inq_length();
            if (r > min_parent_distance && r < max_parent_face_lengths * face) {
                distances.push_back(r);
                offsets.push_back(o);
            }
        }

    // 11: the modes of distance and of direction.
    std::vector<VMeanShiftMode> distance_modes, direction_modes;
    if (!distances.empty()) {
        const unsigned int n = static_cast<unsigned int>(distances.size());
        // Distance and direction are clustered separately and combined again later, so a likely
        // length can meet a likely direction even if no single sample had both.
        VArray r_row(1, n), d_cols(2, n);
        for (unsigned int i = 0; i < n; ++i) {
            r_row.inq_data_ptr()[i] = distances[i];
            *d_cols.inq_data_ptr(0, i) = offsets[i].x / distances[i];
            *d_cols.inq_data_ptr(1, i) = offsets[i].y / distances[i];
        }
        VMeanShift by_distance(distance_bandwidth);
        by_distance.max_iterations = distance_iterations;
        by_distance.no_start_points = thorough ? distance_seeds_thorough : distance_seeds_quick;
        distance_modes = by_distance.find_modes(r_row, VArray::ones_array(1, n, 1));
        VMeanShift by_direction(direction_bandwidth);
        by_direction.max_iterations = direction_iterations;
        by_direction.no_start_points = direction_seeds;
        // Directions are unit vectors, so they are grouped on the circle, where angles just either
        // side of a full turn are neighbours.
        direction_modes = by_direction.find_modes_circular(d_cols);
    }

    // 12-13: the slots and the point candidates (drawn here, on the calling
    // thread).
    const unsigned int n_dist = static_cast<unsigned int>(distance_modes.size());
    const unsigned int n_dir = static_cast<unsigned int>(direction_modes.size());
    const unsigned int n_points = 2 + random_candidates;
    // Mode combinations take the first slots and the 102 point candidates the last. Three
    // directions and two distances give 6 + 102 = 108 slots.
    const unsigned int S = n_dir * n_dist + n_points;
    // Every slot starts as unscored, so a candidate skipped for any reason simply cannot win.
    std::vector<double> scores(S, unscored);
    std::vector<VPoint2D> positions(S);
    std::vector<VPoint2D> candidates;
    candidates.reserve(n_points);
    candidates.push_back(p_old);
    candidates.push_back(p_pred);
    for (unsigned int i = 0; i < random_candidates; ++i) {
        // Two statements fix the order of the draws; as arguments of one call they could be
        // evaluated in either order.
        const double dx = random_spread * VRandNormal();
        const double dy = random_spread * VRandNormal();
        candidates.push_back(VPoint2D(p_old.x + dx, p_old.y + dy));
    }

    // The parallel loops reach the image cost through this const reference, so they can call only
    // its const methods.
    const SkeletonImageFeatureCostBase& evidence = cost;
    // The image cost's joint index starts two places later in the data order. Joints 0 and 1 are
    // forehead and chin, which are pinned by now, so the result is not negative.
    const int cost_joint = static_cast<int>(j) - 2;
    // 16: prior, image confidence and colour of joint j at p.
    auto score_of = [&](const VPoint2D& p, double confidence) -> double {
        // Each call moves the joint in a copy of its own, because the skeleton is shared by all
        // threads of the loops below.
        Skeleton moved(skeleton);
        moved.set_vertex_position(static_cast<int>(j), p);
        const VArray column = representation->convert_skeleton_to_representation(moved, w, h);
        if (column.inq_no_elements() < rows)
            return unscored;
        const double lp = inq_skeleton_vertex_confidence(column_rows(column, 0, rows - 1), known, target);
        const double colour = evidence.inq_colour_model_prob(p);
        // Callers pass only confidences above 0.35, so the logarithm is finite; at that threshold
        // the term is about -0.52 and at 1 it is 0. A score that is not finite is turned into
        // unscored, since NaN would upset the comparisons when the best slot is picked.
        const double score = colour_weight * colour + lp + confidence_weight * std::log(confidence);
        return std::isfinite(score) ? score : unscored;
    };

    // A candidate costs a skeleton copy, its representation and the image
    // confidence: some twenty thousand units.
    const long long candidate_units = 20000;
    // 14: the point candidates, from the last slot backwards.
    const int point_team = VParallelTeam(static_cast<long long>(n_points) * candidate_units);
#pragma omp parallel for schedule(static) num_threads(point_team) if (point_team > 1)
    // Each index writes to its own slot, so the threads need no lock and the outcome does not
    // depend on how the work is divided.
    for (int i = 0; i < static_cast<int>(n_points); ++i) {
        const VPoint2D& p = candidates[static_cast<size_t>(i)];
        if (p.inq_dist(p_par) <= min_parent_distance)
            continue;
        const double confidence = evidence.calculate_confidence(p, cost_joint, skeleton);
        // The confidence test comes first because scoring copies and converts a whole skeleton.
        if (confidence > confidence_threshold) {
            // With 108 slots the old position goes to slot 107, the prediction to 106 and the last
            // random candidate to 6, just after the combinations.
            const size_t slot = S - 1 - static_cast<size_t>(i);
            scores[slot] = score_of(p, confidence);
            positions[slot] = p;
        }
    }

    // 15: the mode combinations, skipping directions back along the parent
    // bone.
    const VPoint2D back = VPoint2D(p_gp.x - p_par.x, p_gp.y - p_par.y).inq_normalise();
    // The cast comes first so that the product is formed in 64 bits.
    const int mode_team = VParallelTeam(static_cast<long long>(n_dir) * n_dist * candidate_units);
#pragma omp parallel for schedule(static) num_threads(mode_team) if (mode_team > 1)
    for (int a = 0; a < static_cast<int>(n_dir); ++a) {
        const VArray& d = direction_modes[static_cast<size_t>(a)].position;
        if (d.inq_no_elements() != 2)
            continue;
        const double dx = d.inq_data_ptr()[0], dy = d.inq_data_ptr()[1];
        // The dot product of two unit vectors is the cosine of the angle between them, so a larger
        // value means closer to the way back.
        if (dx * back.x + dy * back.y >= back_along_bone_cosine)
            continue;
        for (unsigned int b = 0; b < n_dist; ++b) {
            const VArray& rm = distance_modes[b].position;
            if (rm.inq_no_elements() != 1)
                continue;
            const double r = rm.inq_data_ptr()[0];
            if (!(r > min_parent_distance))
                continue;
            const VPoint2D p(p_par.x + r * dx, p_par.y + r * dy);
            // A position outside the image gets confidence 0 without asking the image cost, and so
            // fails the threshold.
            const double confidence = p.x > 0.0 && p.x < w && p.y > 0.0 && p.y < h
                                          ? evidence.calculate_confidence(p, cost_joint, skeleton)
                                          : 0.0;
            if (confidence > confidence_threshold) {
                // Row by row over the directions: a = 2 and b = 1 with two distances give slot 5.
                const size_t slot = static_cast<size_t>(a) * n_dist + b;
                scores[slot] = score_of(p, confidence);
                positions[slot] = p;
            }
        }
    }

    // 17: the first of the best slots.
    size_t best = 0;
    // The strict comparison keeps the lowest slot among equals, so a mode combination is preferred
    // to a point candidate, and the old position comes last.
    for (size_t s = 1; s < S; ++s)
        if (scores[s] > scores[best])
            best = s;
    // Fails when no candidate was scored, and the joint then stays where the prediction put it.
    if (scores[best] > accept_above) {
        const VPoint2D chosen = positions[best];
        // In quick mode the step is damped: with the old x at 100 and the chosen x at 110 the
        // joint goes to 107, a position that was not scored itself.
        skeleton.set_vertex_position(static_cast<int>(j),
                                     thorough ? chosen
                                              : VPoint2D(best_share * chosen.x + old_share * p_old.x,
                                                         best_share * chosen.y + old_share * p_old.y));
    }
    return true;
}

}  // namespace BodySculpting
