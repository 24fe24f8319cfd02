/*
 * Holds what all segment descriptors share: size and mask checks, a superpixel loop built on a
 * subclass's precompute and binary-mask descriptor, two second-order poolings, word counting per
 * segment, and a factory by type name. The stored image width and height link these steps: masks
 * are compared with them and word maps are indexed by the stored width, so set_image_dimensions
 * has to run first. The power coefficient and the log mapping act on the poolings, the grid step
 * on the word counting.
 */
#include "HLXVisionLib/Features/VSegmentDescriptorBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VSegmentDescriptorBoWSIFT.h"
#include "HLXVisionLib/Features/VSegmentDescriptorBoWTexton.h"
#include "HLXVisionLib/Features/VSegmentDescriptorColorHistogram.h"
#include "HLXVisionLib/Features/VSegmentDescriptorMULTI.h"
#include "HLXVisionLib/Features/VSegmentDescriptorO2P.h"
#include "HLXVisionLib/Features/VSegmentDescriptorColorMULTI.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace HLXVisionLib {

VSegmentDescriptorBase::VSegmentDescriptorBase()
{
    init_base();
}

VSegmentDescriptorBase::~VSegmentDescriptorBase() = default;

VString VSegmentDescriptorBase::inq_component_name() const
{
    return VString("VSegmentDescriptorBase");
}

// Puts descriptor_length back to 0 along with the other fields, so a derived constructor calls
// this before it sets its own length; the other order would lose the length.
void VSegmentDescriptorBase::init_base()
{
    descriptor_length = 0;
    image_width = 0;
    image_height = 0;
    power_normalization_coefficient = 1.0;
    use_log_mapping = false;
    grid_step_size = 1;
}

// Both loaders are virtual, so a subclass changes training by overriding one of them and this
// choice stays as it is.
bool VSegmentDescriptorBase::train(VStringVector files, bool use_precomputed)
{
    return use_precomputed ? load_precomputed_dictionaries(files) : learn_dictionaries(files);
}

// A descriptor without a dictionary has nothing to learn, so the default reports success; kinds
// that own a dictionary override it.
bool VSegmentDescriptorBase::learn_dictionaries(const VStringVector&)
{
    return true;
}

bool VSegmentDescriptorBase::load_precomputed_dictionaries(const VStringVector&)
{
    return true;
}

bool VSegmentDescriptorBase::set_image_dimensions(const VArray& image)
{
    // Columns are the width and rows the height. is_valid_mask compares in the same sense, so
    // swapping them would refuse the masks of every image that is not square.
    image_width = image.inq_no_cols();
    image_height = image.inq_no_rows();
    return true;
}

bool VSegmentDescriptorBase::is_valid_mask(const VSegmentation& mask) const
{
    if (mask.inq_width() != image_width || mask.inq_height() != image_height) {
        VWarn("VSegmentDescriptorBase::is_valid_mask -- mask size different from the image used to initialize the "
              "descriptor\n");
        return false;
    }
    // The largest label alone decides: 0 means no pixel is marked, 2 or more means several
    // regions. A mask of ones throughout passes.
    const int top = mask.inq_max_label();
    if (top == 0) {
        VWarn("VSegmentDescriptorBase::is_valid_mask -- mask is empty\n");
        return false;
    }
    if (top > 1) {
        VWarn("VSegmentDescriptorBase::is_valid_mask -- mask is not binary\n");
        return false;
    }
    return top == 1;
}

// Turns each segment into a binary mask of its own and lets the subclass describe it, so a
// subclass gets superpixel support without extra code. The cost is one pass over the whole label
// map per segment, which is why a subclass may override this with a single counting pass.
VArray VSegmentDescriptorBase::compute_descriptor_superpixel_map(const VArray& image, const VSegmentation& superpixels)
{
    if (!precompute(image))
        return VArray();
    const int count = superpixels.inq_no_segments();
    // Read after precompute and used as the row count of the result; a length of 0 means there is
    // nothing to describe and gives an empty array.
    const int length = inq_descriptor_length();
    if (count <= 0 || length <= 0)
        return VArray();
    VArray result(static_cast<unsigned int>(length), static_cast<unsigned int>(count));
    // The zeros matter: the loop skips some segments, and their columns must still hold defined
    // values.
    result.zeros(static_cast<unsigned int>(length), static_cast<unsigned int>(count), 1);
    const VArrayInt& labels = superpixels.inq_label_map();
    const size_t n = labels.inq_no_elements();
#pragma omp parallel for schedule(static)
    // Each turn builds its own mask and writes column i alone, so the threads share no output
    // cell. The subclass's inq_descriptor_binary_mask must therefore not change the object.
    for (int i = 0; i < count; ++i) {
        VArrayInt own(labels.inq_no_rows(), labels.inq_no_cols());
        bool any = false;
        for (size_t k = 0; k < n; ++k) {
            // Segment i becomes 1 and the rest 0: labels 0 2 2 1 with i = 2 give 0 1 1 0.
            own.inq_data_ptr()[k] = labels.inq_data_ptr()[k] == i ? 1 : 0;
            any = any || own.inq_data_ptr()[k];
        }
        // An all-zero mask would fail is_valid_mask with a warning, so a label number without
        // pixels is passed over here.
        if (!any)
            continue;
        const VArray column = inq_descriptor_binary_mask(VSegmentation(own));
        // A descriptor that failed comes back empty. Its column stays zero, and the copy below
        // can't read past the end of the returned data.
        if (column.inq_no_elements() != static_cast<unsigned int>(length))
            continue;
        for (int r = 0; r < length; ++r)
            *result.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(i)) = column.inq_data_ptr()[r];
    }
    return result;
}

bool VSegmentDescriptorBase::set_grid_step_size(int step)
{
    if (step < 1) {
        VWarn("VSegmentDescriptorBase::set_grid_step_size -- the grid step should be at least 1\n");
        return false;
    }
    grid_step_size = step;
    return true;
}

bool VSegmentDescriptorBase::set_power_normalization_coefficient(double p)
{
    // Written as a negated range so that NaN is refused too, since comparisons with NaN are false.
    // A coefficient of 1 leaves the pooled values unchanged.
    if (!(p > 0.0 && p <= 1.0)) {
        VWarn("VSegmentDescriptorBase::set_power_normalization_coefficient -- the coefficient should lie in (0, 1]\n");
        return false;
    }
    power_normalization_coefficient = p;
    return true;
}

namespace {

// Gate for both poolings; who is the caller's name, put in front of the warning.
bool usable_features(const VArray& features, const char* who)
{
    if (features.inq_is_empty() || features.inq_no_layers() != 1) {
        VWarn(VString(who) + " -- the features should be a non-empty matrix of one column per pixel\n");
        return false;
    }
    // One infinite or NaN feature would spread through the outer products into many entries of the
    // pooled matrix, so the whole input is refused.
    for (unsigned int i = 0; i < features.inq_no_elements(); ++i)
        if (!std::isfinite(features.inq_data_ptr()[i])) {
            VWarn(VString(who) + " -- the features hold a value that is not finite\n");
            return false;
        }
    return true;
}

}  // namespace

VArray VSegmentDescriptorBase::second_order_average_pooling(const VArray& features) const
{
    if (!usable_features(features, "VSegmentDescriptorBase::second_order_average_pooling"))
        return VArray();
    // A d x d matrix for d feature rows, whatever the number of pixels; this is what gives regions
    // of different sizes descriptors of one length.
    VArray M = features.inq_covariance();
    if (use_log_mapping) {
        VArray U, S, V;
        M.inq_svd(U, S, V);
        const unsigned int d = M.inq_no_rows();
        VArray L = VArray::zeros_array(d, 1);
        for (unsigned int k = 0; k < d; ++k) {
            const double s = *S.inq_data_ptr(k, k);
            // The logarithm has no value at 0, hence the substitute. Then the floor applies: s =
            // 100 gives 4.605, s = 0.5 gives -0.693 and is raised to 0.0001, s = 0 goes from -1000
            // to 0.0001.
            const double l = s > 0.0 ? std::log(s) : -1000.0;
            L.inq_data_ptr()[k] = std::max(l, 0.0001);
        }
        // M = Vt diag(L) V, the rows of V being the right singular vectors.
        // M is symmetric and positive semi-definite, so U equals Vt on every
        // positive singular value; on the null space (pixel-location rows
        // divided by the box width and by its height always make one) U and
        // Vt may hold different bases, and U diag(L) V would then be neither
        // symmetric nor the logarithm.
        M = V.inq_transpose().inq_multiply_by_diagonal(L) * V;
    }
    // The matrix is symmetric, so the lower half would only repeat values: d = 3 leaves 6 of 9.
    // With a coefficient of 0.5 an entry of -4 becomes -2.
    return M.inq_upper_triangle().inq_power_normalization_pointwise(power_normalization_coefficient);
}

VArray VSegmentDescriptorBase::second_order_max_pooling(const VArray& features) const
{
    if (!usable_features(features, "VSegmentDescriptorBase::second_order_max_pooling"))
        return VArray();
    const unsigned int d = features.inq_no_rows(), n = features.inq_no_cols();
    VArray M(d, d);
    double* m = M.inq_data_ptr();
    // Starting from minus infinity lets negative products win; a start at 0 would hide them. The
    // features are known to be non-empty, so the first pixel replaces every entry.
    std::fill(m, m + static_cast<size_t>(d) * d, -std::numeric_limits<double>::infinity());
    const double* x = features.inq_data_ptr();
    for (unsigned int k = 0; k < n; ++k)
        for (unsigned int i = 0; i < d; ++i)
            for (unsigned int j = 0; j < d; ++j) {
                // Features are row-major with one column per pixel: with n = 3, row 1 of pixel 2
                // is x[5].
                const double v = x[static_cast<size_t>(i) * n + k] * x[static_cast<size_t>(j) * n + k];
                double& e = m[static_cast<size_t>(i) * d + j];
                if (v > e)
                    e = v;
            }
    return M.inq_upper_triangle().inq_power_normalization_pointwise(power_normalization_coefficient);
}

VArray VSegmentDescriptorBase::histogram_over_BoW(const VSegmentation& superpixels, const VArray& words,
                                                  int no_words) const
{
    const int segments = superpixels.inq_no_segments();
    const unsigned int rows = superpixels.inq_height(), cols = superpixels.inq_width();
    if (no_words <= 0 || segments <= 0) {
        VWarn("VSegmentDescriptorBase::histogram_over_BoW -- there should be at least one word and one segment\n");
        return VArray();
    }
    // Checks the last word the loops could read. With 3 rows, 4 columns and an image width of 5
    // that is index 13, so 14 words are needed. The test rows > 0 comes first because rows - 1
    // would wrap around for an unsigned 0.
    if (rows > 0 && (cols > image_width ||
                     static_cast<size_t>(rows - 1) * image_width + cols > words.inq_no_elements())) {
        VWarn("VSegmentDescriptorBase::histogram_over_BoW -- the word map does not cover the label map\n");
        return VArray();
    }
    VArray counts = VArray::zeros_array(static_cast<unsigned int>(no_words), static_cast<unsigned int>(segments));
    // A step of 0 would keep the loops from advancing. With a step of 2, a row of 5 pixels is read
    // at columns 0, 2 and 4.
    const unsigned int step = static_cast<unsigned int>(std::max(grid_step_size, 1));
    const int* labels = superpixels.inq_label_map().inq_data_ptr();
    const double* w = words.inq_data_ptr();
    bool outside = false;
    for (unsigned int r = 0; r < rows; r += step)
        for (unsigned int c = 0; c < cols; c += step) {
            // Words advance by the image width, labels by the label map's own width, so a label
            // map narrower than the image is still read row by row correctly.
            const double word = w[static_cast<size_t>(r) * image_width + c];
            if (word < 0.0) {
                VWarn("VSegmentDescriptorBase::histogram_over_BoW -- word assignment is invalid\n");
                break;
            }
            const int label = labels[static_cast<size_t>(r) * cols + c];
            // The negated comparison also catches NaN, which passes the test for negative words
            // and must not reach the cast to an index.
            if (!(word < no_words) || label < 0 || label >= segments) {
                outside = true;
                continue;
            }
            *counts.inq_data_ptr(static_cast<unsigned int>(word), static_cast<unsigned int>(label)) += 1.0;
        }
    // The flag gathers all such pixels into one warning after the loops instead of one per pixel.
    if (outside)
        VWarn("VSegmentDescriptorBase::histogram_over_BoW -- words or labels out of range were not counted\n");
    return counts;
}

// Has to agree with the branches of new_instance, which refuses names that are not listed here.
VStringVector VSegmentDescriptorBase::inq_object_types()
{
    return VStringVector(std::vector<VString>{"VSegmentDescriptorO2P", "VSegmentDescriptorMULTI",
                                              "VSegmentDescriptorBoWSIFT", "VSegmentDescriptorBoWTexton",
                                              "VSegmentDescriptorColorHistogram", "VSegmentDescriptorColorMULTI"});
}

std::shared_ptr<VSegmentDescriptorBase> VSegmentDescriptorBase::new_instance(const VString& type)
{
    const VStringVector types = inq_object_types();
    if (!type.inq_in_string_vector(types.inq(0, types.inq_no_strings() - 1))) {
        VWarn("VSegmentDescriptorBase:: new instance -- proposed type is not valid\n");
        return nullptr;
    }
    // The exact spelling was checked above; the branches compare in lower case, so their literals
    // must be written in lower case.
    const VString name = type.inq_lower_case();
    if (name == "vsegmentdescriptorcolorhistogram")
        return std::make_shared<VSegmentDescriptorColorHistogram>(V_COLOR_HISTOGRAM_JOINT);
    if (name == "vsegmentdescriptorcolormulti")
        return std::make_shared<VSegmentDescriptorColorMULTI>(V_SEGMENT_COLOR_RGB_LAB_HSV);
    if (name == "vsegmentdescriptormulti")
        return std::make_shared<VSegmentDescriptorMULTI>(V_SEGMENT_MULTI_SIFT_RGB);
    if (name == "vsegmentdescriptoro2p")
        return std::make_shared<VSegmentDescriptorO2P>(V_SEGMENT_O2P_SIFT);
    if (name == "vsegmentdescriptorbowsift")
        return std::make_shared<VSegmentDescriptorBoWSIFT>();
    if (name == "vsegmentdescriptorbowtexton")
        return std::make_shared<VSegmentDescriptorBoWTexton>();
    // Reached when a listed name has no branch above, so a new kind needs both a list entry and a
    // branch.
    VWarn(VString("VSegmentDescriptorBase:: new instance -- ") + type + " is not part of this library\n");
    return nullptr;
}

}  // namespace HLXVisionLib
