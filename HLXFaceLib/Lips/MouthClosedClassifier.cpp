/*
 * Scores a mouth in a chain: preprocess_image maps photograph and points to the canonical frame,
 * create_classification_features turns them into a column, a clone of the classifier gives a
 * probability, and inq_mouth_closed compares it with the threshold. init(folder) has to succeed
 * first, since scoring gives 0 until loaded is set. The order and length of the column must match
 * what the classifier was trained on, so changing either calls for new training. The remaining
 * methods tie the class into the pipeline framework, where the object is its own first component
 * and the classifier the second.
 */
#include "HLXFaceLib/Lips/MouthClosedClassifier.h"

#include "HLXFaceLib/Lips/VLipFinderColorModel.h"
#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "HLXFaceLib/Lips/VLipFinderFeatureModels.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "HLXVisionLib/Learning/VClassifyLogRegBagging.h"

#include <cstdlib>

using namespace HLXVisionLib;

namespace HLXFaceLib {

namespace {

constexpr int kWidth = 100;
constexpr int kHeight = 80;
// Index pairs (a, b) into the canonical points. Their order fixes entries 23 to 36 of the feature
// column, and the largest index, 76, is why 77 points are needed.
constexpr unsigned int kGaps[14][2] = {{66, 71}, {61, 68}, {69, 75}, {67, 70}, {62, 67}, {70, 74}, {68, 69},
                                       {63, 66}, {71, 73}, {60, 76}, {61, 75}, {62, 74}, {63, 73}, {64, 72}};

}  // namespace

MouthClosedClassifier::MouthClosedClassifier()
{
    save_every_configuration = true;
}

MouthClosedClassifier::MouthClosedClassifier(const std::vector<VString>& arguments) : MouthClosedClassifier()
{
    parse_command_line_arguments(arguments);
}

MouthClosedClassifier::~MouthClosedClassifier() = default;

void MouthClosedClassifier::init()
{
    classifier.reset();
    color_error_margin = 3;
    closed_threshold = s_closed_threshold;
    loaded = false;
}

bool MouthClosedClassifier::init(const VString& folder)
{
    // Resetting first means that a failed load leaves scoring switched off, even when an earlier
    // folder had loaded well.
    init();
    auto bag = std::make_shared<VClassifyLogRegBagging>();
    classifier = bag;
    // The classifier pointer is already set here and stays set when loading fails, so loaded, not
    // the pointer, tells whether it can be used.
    loaded = bag->load(VLipFinderFeatureModels::s_folder_with_slash(folder), "mcc_trained", 20);
    return loaded;
}

VImage MouthClosedClassifier::preprocess_image(const VPoint2DVec& points, const VImage& image,
                                               VPoint2DVec* canonical_points) const
{
    VPoint2DVec P;
    const VTransform2DAff A =
        VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(points, &P, kWidth, kHeight);
    // Handed out before the check below, so the points may be filled while the returned image is
    // empty; callers should test the image.
    if (canonical_points)
        *canonical_points = P;
    if (P.inq_no_points() == 0 || image.inq_is_empty())
        return VImage();
    return A.apply_to_image(image, VRect(kWidth, kHeight));
}

VArray MouthClosedClassifier::create_classification_features(const VPoint2DVec& canonical_points,
                                                             const VImage& canonical_image) const
{
    if (canonical_points.inq_no_points() < VLipFinderFeatureFunctions::s_no_points) {
        VWarn("MouthClosedClassifier::create_classification_features -- 77 points are needed\n");
        return VArray();
    }
    VLipFinderColorModel colour(canonical_image, VLipFinderFeatureFunctions::open_mouth(canonical_points, 1),
                                color_error_margin, true, LIP_FINDER_LAB, 5, false);
    VArray f = VArray::zeros_array(s_no_features, 1);
    double* out = f.inq_data_ptr();
    const VPoint2DVec corners = VLipFinderFeatureFunctions::get_corner_lip_features(canonical_points);
    out[0] = corners[0].y;
    out[1] = corners[1].y;
    out[2] = colour.calculate_mouth_open_color_factor(canonical_image);
    out[3] = colour.inq_open_mouth_area();
    out[4] = colour.inq_lips_area();
    const VArray blocks[3] = {colour.inq_top_lip_color_features(), colour.inq_open_mouth_color_features(),
                              colour.inq_bottom_lip_color_features()};
    // Block b starts at 5 + 6b, that is at 5, 11 and 17. A longer block is cut at 6 entries and a
    // shorter one leaves zeros behind, so the gaps below start at 23 whatever the colour model
    // supplies.
    for (unsigned int b = 0; b < 3; ++b)
        for (unsigned int i = 0; i < s_color_block && i < blocks[b].inq_no_elements(); ++i)
            out[5 + b * s_color_block + i] = blocks[b].inq_data_ptr()[i];
    // With y downwards, a gap is negative when point a lies above point b: y values of 30 and 42
    // give -12.
    for (unsigned int g = 0; g < 14; ++g)
        out[5 + 3 * s_color_block + g] = canonical_points[kGaps[g][0]].y - canonical_points[kGaps[g][1]].y;
    return f;
}

VArray MouthClosedClassifier::create_classification_features(const std::vector<VPoint2DVec>& points,
                                                             const std::vector<VImage>& images) const
{
    if (points.empty() || points.size() != images.size()) {
        VWarn("MouthClosedClassifier::create_classification_features -- %u point sets for %u images\n",
              static_cast<unsigned int>(points.size()), static_cast<unsigned int>(images.size()));
        return VArray();
    }
    // Sample 0 is done before the parallel loop because its length sizes the matrix that the
    // threads fill.
    const VArray first = create_classification_features(points[0], images[0]);
    const unsigned int rows = first.inq_no_elements(), n = static_cast<unsigned int>(points.size());
    if (rows == 0)
        return VArray();
    VArray out(rows, n);
    for (unsigned int r = 0; r < rows; ++r)
        *out.inq_data_ptr(r, 0) = first.inq_data_ptr()[r];
    int mismatched = 0;
#pragma omp parallel for schedule(static) reduction(+ : mismatched)
    // Each pass writes only its own column j, so the threads need no lock; the counter is combined
    // by the reduction. Column 0 is already filled, hence the start at 1.
    for (int j = 1; j < static_cast<int>(n); ++j) {
        const VArray column = create_classification_features(points[static_cast<size_t>(j)],
                                                             images[static_cast<size_t>(j)]);
        if (column.inq_no_elements() != rows) {
            // An OpenMP loop cannot be left by a return, so a bad sample is only counted here and
            // the call fails after the loop.
            ++mismatched;
            continue;
        }
        for (unsigned int r = 0; r < rows; ++r)
            *out.inq_data_ptr(r, static_cast<unsigned int>(j)) = column.inq_data_ptr()[r];
    }
    if (mismatched > 0) {
        VWarn("MouthClosedClassifier::create_classification_features -- %d samples give columns of another length "
              "than sample 0's %u\n",
              mismatched, rows);
        return VArray();
    }
    return out;
}

double MouthClosedClassifier::inq_closed_probability(const VPoint2DVec& points, const VImage& image,
                                                     VArray* features) const
{
    // Cleared first, so that an early exit hands back an empty column and not one from a previous
    // call.
    if (features)
        *features = VArray();
    if (!loaded || !classifier)
        return 0.0;
    if (points.inq_no_points() < VLipFinderFeatureFunctions::s_no_points || image.inq_is_empty()) {
        VWarn("MouthClosedClassifier::inq_mouth_closed -- an image and 77 points are needed\n");
        return 0.0;
    }
    VPoint2DVec P;
    const VImage canonical = preprocess_image(points, image, &P);
    if (canonical.inq_is_empty())
        return 0.0;
    const VArray f = create_classification_features(P, canonical);
    if (features)
        *features = f;
    const std::shared_ptr<VClassifyBase> copy = classifier->clone();
    if (!copy)
        return 0.0;
    const VArray r = copy->classify_one(f);
    // Entry 1 is taken as the closed probability; a result with fewer than two entries counts as
    // 0.
    return r.inq_no_elements() >= 2 ? r.inq_data_ptr()[1] : 0.0;
}

bool MouthClosedClassifier::inq_mouth_closed(const VPoint2DVec& points, const VImage& image) const
{
    // The failure exits of inq_closed_probability return 0.0, which is below the threshold, so a
    // failure reads as an open mouth.
    return inq_closed_probability(points, image) > closed_threshold;
}

// --- Pipeline operations ----------------------------------------------------------

VString MouthClosedClassifier::inq_sub_component_name() const
{
    return VString("MouthClosedClassifier");
}

bool MouthClosedClassifier::register_opt_parameters()
{
    opt_params.assign(2, VOptParam());
    opt_params[0].initialise("sim_transform", 0.0, 1.0, 1.0, static_cast<double>(std::rand() % 2));
    opt_params[1].initialise("color_error_margin", 0.0, 7.0, 1.0, static_cast<double>(std::rand() % 8));
    // Has to agree with the two entries above and with the count inq_opt_no_params returns.
    no_opt_params = 2;
    return true;
}

VXmlNode MouthClosedClassifier::write_config_to_xml(VXmlDoc& doc)
{
    return VXmlNode(doc, "MouthClosedClassifier");
}

bool MouthClosedClassifier::read_config_from_xml(const VXmlNode&)
{
    return false;
}

bool MouthClosedClassifier::train()
{
    return false;
}

VPipelineResults MouthClosedClassifier::run_pipeline()
{
    return VPipelineResults(-0.0);
}

VPipelineResults MouthClosedClassifier::apply_pipeline()
{
    return run_pipeline();
}

bool MouthClosedClassifier::load_pipeline(const VString& file, bool read_params)
{
    if (!VPipelineBase::load_pipeline(file, read_params))
        return false;
    // Reached only after the base has loaded, so a failed load leaves the former classifier and
    // flag as they were. On success loaded ends up false, and scoring still depends on
    // init(folder).
    classifier.reset();
    loaded = false;
    for (unsigned int i = 0; i < inq_no_components(); ++i) {
        const std::shared_ptr<VPipelineComponentBase> c = inq_component(i);
        // The pipeline is one of its own components and must not be taken for the classifier. The
        // first other component decides: the break ends the search even when the cast gives null.
        if (!c || c.get() == static_cast<VPipelineComponentBase*>(this))
            continue;
        classifier = std::dynamic_pointer_cast<VClassifyBinaryBase>(c);
        break;
    }
    return true;
}

bool MouthClosedClassifier::create_pipeline_components(const std::vector<VString>& options)
{
    std::shared_ptr<VOptObject> self;
    try {
        // Registering itself needs a shared pointer to this object. shared_from_this throws when
        // no shared pointer owns it, as for an object on the stack, and the catch turns that into
        // a plain false.
        self = shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        VWarn("MouthClosedClassifier::create_pipeline_components -- the pipeline is not held by a shared pointer\n");
        return false;
    }
    add_pipeline_component(std::dynamic_pointer_cast<VPipelineComponentBase>(self));
    // The pipeline has been added by now, so a false from here on still leaves it registered as a
    // component.
    if (options.empty())
        return false;
    classifier = VClassifyBinaryBase::new_instance(options[0]);
    if (!classifier)
        return false;
    add_pipeline_component(classifier);
    return true;
}

void MouthClosedClassifier::add_pipeline_options()
{
    add_pipeline_option("Classifier Type", VClassifyBinaryBase::inq_object_types());
}

}  // namespace HLXFaceLib
