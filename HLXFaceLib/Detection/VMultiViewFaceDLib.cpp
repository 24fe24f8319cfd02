/*
 * Finds faces in pictures with a bank of dlib HOG filters, sorted by pose family and roll, joined
 * when installed by a face box network whose faces are filed under the bank's components. A search
 * collects raw detections from the network and from scans of an image pyramid, settle merges them
 * into results, and some searches then verify and improve these. Pyramid, cached hits and network
 * detections live in Models, while member_groups ties the latest merge to its detection list. A
 * picture must therefore be loaded before components are scanned, and one object cannot run two
 * searches at once. The models are read by the constructor or ahead of it by a background preload.
 */
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"

#include "HLXFaceLib/Detection/VFaceDetectorFileCode.h"
#include "HLXFaceLib/Detection/VFaceVerifierNetwork.h"
#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXFaceLib/Networks/WholeFactorShrink.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <dlib/opencv/cv_image.h>
#include <dlib/serialize.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <limits>
#include <mutex>

using HLXVisionLib::VException;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VTransform2DSim;

namespace HLXFaceLib {

const char* const VMultiViewFaceDLib::s_predictor_name = "shape_predictor_68_face_landmarks.dat";


namespace {

// The pose families in load order: code, yaw, pitch (degrees).
struct Family {
    const char* code;
    double yaw, pitch;
};
// The position in this table is part of the component number: s_box_component returns family * 24
// + roll / 15 with F as 0, L as 1, R as 2, LP as 3 and RP as 4. Moving one of these rows would
// file the network's faces under the wrong pose.
constexpr Family families[] = {{"F", 0.0, 0.0},   {"L", -35.0, 0.0}, {"R", 35.0, 0.0}, {"LP", -75.0, 0.0},
                               {"RP", 75.0, 0.0}, {"A", 0.0, -30.0}, {"B", 0.0, 30.0}};
// One roll per 15 degrees of a full turn. load_family's 15 * k and s_box_component's r / 15 rest
// on the same step, so the three change together.
constexpr int no_rolls = 24;

// Far larger than any plausible detector file; a bigger one is refused
// before it is read.
constexpr qint64 max_detector_bytes = 64LL * 1024 * 1024;
// Bounds of a sane detector: filters per file, scanner sizes.
constexpr unsigned long max_filters_per_file = 16;
constexpr unsigned long max_window_side = 1024;
constexpr unsigned long max_cell_size = 64;
constexpr unsigned long max_padding = 64;
constexpr unsigned long max_pyramid_levels = 10000;
// Caps a filter at 4194304 values, about 32 MiB as doubles. read_detector holds the scanner to
// this bound first and then each filter to the scanner.
constexpr long max_dimensions = 1L << 22;

using Scanner = VFaceDetectorComponent::Scanner;
using Detector = VFaceDetectorComponent::Detector;

// The combined detector runs its filters on one scanner, so filters laid out for different
// windows, cells or padding cannot share it. The strength is compared exactly, which suits values
// read from files and not computed.
bool same_configuration(const Scanner& a, const Scanner& b)
{
    return a.get_detection_window_width() == b.get_detection_window_width() &&
           a.get_detection_window_height() == b.get_detection_window_height() &&
           a.get_cell_size() == b.get_cell_size() && a.get_padding() == b.get_padding() &&
           a.get_max_pyramid_levels() == b.get_max_pyramid_levels() &&
           a.get_min_pyramid_layer_width() == b.get_min_pyramid_layer_width() &&
           a.get_min_pyramid_layer_height() == b.get_min_pyramid_layer_height() &&
           a.get_nuclear_norm_regularization_strength() == b.get_nuclear_norm_regularization_strength();
}

// The length a dlib column vector at the stream's position claims; the
// position is kept.
long claimed_vector_length(std::istream& in)
{
    // Reads the two counts and seeks back, so that dlib's own reader then starts at the same place
    // and sees the whole vector.
    const std::streampos at = in.tellg();
    long rows = 0, cols = 0;
    dlib::deserialize(rows, in);
    dlib::deserialize(cols, in);
    in.seekg(at);
    // dlib negates both when either is negative (the newer form stores
    // both negated), so a positive row count with -1 columns is read as a
    // negative row count: follow the same rule.
    if (rows == std::numeric_limits<long>::min() || cols == std::numeric_limits<long>::min())
        return -1;
    if (rows < 0 || cols < 0) {
        rows = -rows;
        cols = -cols;
    }
    // Whatever is not a column vector gives -1, which cannot equal the length read_detector
    // expects. Stored as 3001 and 1, or as -3001 and -1, the claim is 3001; stored as 5 and -1 it
    // turns into -5 and 1 and gives -1. The smallest long was turned away above because negating
    // it overflows.
    return cols == 1 && rows >= 0 ? rows : -1;
}

// A object_detector in dlib's serialisation (version 2), read piece by
// piece so that no size it claims is allocated before it is checked.
// Throws dlib::serialization_error on anything else.
Detector read_detector(const std::string& bytes)
{
    // The parse works on bytes already in memory, whose number s_read_detector_file has limited,
    // and this stream can be sought back for the checks that look ahead.
    std::istringstream in(bytes);
    auto fail = [](const char* what) { throw dlib::serialization_error(what); };
    int version = 0;
    dlib::deserialize(version, in);
    if (version != 2)
        fail("not a HOG detector of version 2");
    // The scanner's feature pyramid must be empty: its array sizes follow
    // the scanner's own version number. Its cell size and window follow,
    // checked here too: dlib's reader divides by the cell size (kept as an
    // int) and lays out the window before it returns.
    {
        // Looks ahead at the head of the scanner's record in the order dlib writes it. The
        // position is restored afterwards, because the reader below parses the same bytes from the
        // start.
        const std::streampos at = in.tellg();
        int scanner_version = 0;
        unsigned long max_size = 0, size = 0;
        dlib::deserialize(scanner_version, in);
        dlib::deserialize(max_size, in);
        dlib::deserialize(size, in);
        if (scanner_version != 1 || max_size != 0 || size != 0)
            fail("the scanner holds a feature pyramid or is of another version");
        // These must stay in stored order: cell size, padding, window width, window height.
        // Padding has just an upper bound, since zero padding is valid.
        unsigned long cell_size = 0, padding = 0, window_width = 0, window_height = 0;
        dlib::deserialize(cell_size, in);
        dlib::deserialize(padding, in);
        dlib::deserialize(window_width, in);
        dlib::deserialize(window_height, in);
        if (cell_size < 1 || cell_size > max_cell_size || padding > max_padding || window_width < 1 ||
            window_width > max_window_side || window_height < 1 || window_height > max_window_side)
            fail("the scanner's sizes are out of range");
        in.seekg(at);
    }
    Scanner scanner;
    dlib::deserialize(scanner, in);
    // Checks again what dlib has parsed and adds what the look ahead did not reach: pyramid
    // levels, smallest layer sizes, regularisation strength, and the number of dimensions that
    // follows from window, cell size and padding. That number bounds the filter lengths below.
    if (scanner.get_detection_window_width() < 1 || scanner.get_detection_window_width() > max_window_side ||
        scanner.get_detection_window_height() < 1 || scanner.get_detection_window_height() > max_window_side ||
        scanner.get_cell_size() < 1 || scanner.get_cell_size() > max_cell_size ||
        scanner.get_padding() > max_padding || scanner.get_max_pyramid_levels() < 1 ||
        scanner.get_max_pyramid_levels() > max_pyramid_levels || scanner.get_min_pyramid_layer_width() < 1 ||
        scanner.get_min_pyramid_layer_height() < 1 || scanner.get_num_dimensions() < 1 ||
        scanner.get_num_dimensions() > max_dimensions ||
        !std::isfinite(scanner.get_nuclear_norm_regularization_strength()))
        fail("the scanner's sizes are out of range");
    dlib::test_box_overlap overlap;
    dlib::deserialize(overlap, in);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(overlap.get_iou_thresh() >= 0.0 && overlap.get_iou_thresh() <= 1.0) ||
        !(overlap.get_percent_covered_thresh() >= 0.0 && overlap.get_percent_covered_thresh() <= 1.0))
        fail("the overlap test is out of range");
    unsigned long n = 0;
    // The count is checked before the vector of filters is made from it; zero is refused because a
    // detector without a filter has nothing to run.
    dlib::deserialize(n, in);
    if (n < 1 || n > max_filters_per_file)
        fail("the number of filters is out of range");
    std::vector<Scanner::feature_vector_type> weights(n);
    for (auto& w : weights) {
        // The length is compared before the filter is read, so a false claim fails here and not in
        // a huge allocation. The extra value is the filter's own threshold, stored behind its
        // weights, which run_component reads back at index get_num_dimensions().
        if (claimed_vector_length(in) != scanner.get_num_dimensions() + 1)
            fail("a filter's length does not fit the scanner");
        dlib::deserialize(w, in);
        // One NaN or infinite weight would spread into the scores, and a NaN score breaks the
        // comparisons that later sort and threshold the hits.
        for (long i = 0; i < w.size(); ++i)
            if (!std::isfinite(w(i)))
                fail("a filter holds a value that is not finite");
    }
    return Detector(scanner, overlap, weights);
}

}  // namespace

// Held through one unique_ptr, so a bank read on a background thread changes hands whole. Apart
// from the files' contents it keeps the state of the search under way, which load_grey_pyramid,
// mview_search and reset_searches renew.
struct VMultiViewFaceDLib::Models {
    explicit Models(const VString& data_folder) : boxes(data_folder) {}

    // The index in this list is a component's identity: it is the weight_index of a detection and
    // the index into filter_of and the hits lists. Components without a file keep their place with
    // an empty detector, so the arithmetic of s_box_component holds for an incomplete bank.
    std::vector<VFaceDetectorComponent> components;
    // The filters of the components that hold one, combined; filter_of[i]
    // is component i's filter in it, or -1.
    Detector combined;
    std::vector<int> filter_of;
    // The pyramid of the picture last loaded, and each component's hits on
    // it at the threshold it last ran with (a roll that a search runs twice
    // is scanned once).
    Scanner scanner;
    // False also after a picture of one grey level or with a bank without filters; the scans then
    // add nothing, while the network's detections still count.
    bool loaded = false;
    std::vector<std::vector<dlib::rect_detection>> hits;
    std::vector<double> hits_threshold;
    // Tells a component scanned without a hit from one not scanned yet, which an empty list alone
    // cannot do. A change of threshold makes a known list stale too.
    std::vector<char> hits_known;
    // The reduced passes' picture of the search's input, while it is the
    // one loaded: the input it was made of, its scale and padding.
    const VImage* reduced_of = nullptr;
    double reduced_scale = 1.0;
    int reduced_offset = 0;
    // The verification answers of the multi-view search under way (each
    // settlement verifies the faces of the ones before it again): a face
    // rectangle, the threshold and improvement asked, its faciness and
    // improved rectangle.
    struct Verified {
        // The rectangle as asked, before improvement. With the threshold and the improve flag it
        // forms the key; the picture is not part of it, so entries must not outlive the search
        // that made them.
        VRect rect;
        double threshold;
        bool improve;
        double faciness;
        VRect improved;
    };
    // True just while mview_search's guard lives. At other times verify_faces stores nothing, and
    // the list is empty.
    bool remember_verified = false;
    std::vector<Verified> verified;
    // The pyramid of the frontal filters' faciness patches, apart from the
    // search's.
    Scanner patch_scanner;
    // The verifier network, when the data folder has one.
    VFaceVerifierNetwork verifier;
    // The face box network and whether it takes part; its faces of the
    // search's picture as detections.
    FaceBoxDetector boxes;
    // Set once by load_models, while boxes_on is the caller's switch; the network takes part when
    // both are true.
    bool boxes_installed = false;
    bool boxes_on = true;
    // Each weight_index is the component number that s_box_component chose, and the rectangles are
    // in pixels of the whole input picture, unlike the cached hits, which stay in pyramid pixels.
    std::vector<dlib::rect_detection> box_detections;

    // Appends the 24 components of a family from folder (which ends in a
    // separator).
    void load_family(const QString& folder, const char* code, double yaw, double pitch)
    {
        for (int k = 0; k < no_rolls; ++k) {
            const int roll = 15 * k;
            VFaceDetectorComponent c(code, yaw, roll, pitch);
            const QString path = folder + QString::fromStdString(VFaceDetectorFileCode::s_file_name(code, roll));
            const QFileInfo info(path);
            // A missing file is no error: the component is added without a filter and holds its
            // place. A file that exists but cannot be read, or whose scanner differs, stops the
            // load with an exception.
            if (info.exists()) {
                c.detector = VMultiViewFaceDLib::s_read_detector_file(VString(path));
                if (!combined_scanner_fits(c.detector))
                    throw VException(VString("VMultiViewFaceDLib -- the face detector file's scanner differs from "
                                             "the bank's: ") + VString(path));
            }
            components.push_back(c);
        }
        // Built anew after a whole family rather than per file, since combining copies the
        // detectors gathered so far.
        combine();
    }

    bool combined_scanner_fits(const Detector& d) const
    {
        // Comparing with the first filter is enough, because the later ones passed this same check
        // before they were added. While no filter is present the first one to come sets the
        // configuration.
        for (std::size_t i = 0; i < components.size(); ++i)
            if (components[i].inq_has_filter())
                return same_configuration(components[i].detector.get_scanner(), d.get_scanner());
        return true;
    }

    void combine()
    {
        std::vector<Detector> present;
        filter_of.assign(components.size(), -1);
        for (std::size_t i = 0; i < components.size(); ++i)
            if (components[i].inq_has_filter()) {
                filter_of[i] = static_cast<int>(present.size());
                present.push_back(components[i].detector);
            }
        // dlib's constructor from a list needs at least one detector, so an empty bank gets a
        // default one with no filters, which load_models recognises by its count of zero.
        combined = present.empty() ? Detector() : Detector(present);
        // The cached hits were sized for the former components, so the picture has to be loaded
        // again before the next scan.
        loaded = false;
    }
};

namespace {

// The one preload of the process: the folder it reads and its result, and
// whether the preloads have ended (end_preload).
template <typename Models>
struct Preload {
    // Guards the three members below. Waiting for a read to end is done outside it, by moving the
    // future out first, in end_preload and take_preloaded.
    std::mutex mutex;
    QString folder;
    std::future<std::unique_ptr<Models>> models;
    bool ended = false;
};

}  // namespace

VMultiViewFaceDLib::VMultiViewFaceDLib(const VString& data_folder)
{
    // Null means that no preload for this folder is waiting, and the bank is then read here. A
    // preload that failed rethrows its exception from this call instead, and the read is not tried
    // a second time.
    models = take_preloaded(data_folder);
    if (!models)
        models = load_models(data_folder);
}

namespace {

// One spelling per folder: absolute, without a trailing separator.
QString same_folder_key(const VString& folder)
{
    // A relative path is resolved against the current directory, and symbolic links are kept. Two
    // spellings that differ by a link therefore count as different folders, which costs a second
    // read and not a wrong bank.
    return QDir(folder.to_q_string()).absolutePath();
}

template <typename Models>
Preload<Models>& preload_of()
{
    // Made at first use and shared by the whole process; C++ makes this first use thread-safe, so
    // the mutex inside exists before two threads can contend for it.
    static Preload<Models> p;
    return p;
}

}  // namespace

void VMultiViewFaceDLib::preload(const VString& data_folder)
{
    Preload<Models>& p = preload_of<Models>();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Once end_preload has run no new read may start, since nothing would wait for it before the
    // application's objects are gone.
    if (p.ended)
        return;
    static std::once_flag end_at_exit;
    // Registered once however often preload is called. Qt runs the routine when the
    // QCoreApplication is destroyed, so a read still using Qt is waited for at that point.
    std::call_once(end_at_exit, [] { qAddPostRoutine(&VMultiViewFaceDLib::end_preload); });
    p.folder = same_folder_key(data_folder);
    // The folder is captured by value because the read can outlive the caller's reference.
    // Assigning over an earlier future from std::async waits for that read to end, so a second
    // preload returns after the first one's read is done, and the first bank is dropped.
    p.models = std::async(std::launch::async, [data_folder] { return load_models(data_folder); });
}

void VMultiViewFaceDLib::end_preload()
{
    Preload<Models>& p = preload_of<Models>();
    std::future<std::unique_ptr<Models>> pending;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.ended = true;
        // Moved out under the lock and waited for after it, so a constructor calling
        // take_preloaded meanwhile is not held up by the read.
        pending = std::move(p.models);
        p.folder.clear();
    }
    // A read in progress finishes here; what it read (or its exception) is
    // dropped with the future.
    if (pending.valid())
        pending.wait();
}

std::unique_ptr<VMultiViewFaceDLib::Models> VMultiViewFaceDLib::take_preloaded(const VString& data_folder)
{
    Preload<Models>& p = preload_of<Models>();
    std::future<std::unique_ptr<Models>> pending;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // The move below leaves the stored future invalid, so one preload serves one object. A
        // second object for the same folder finds nothing here and reads the bank itself. A
        // preload for another folder stays where it is.
        if (!p.models.valid() || p.folder != same_folder_key(data_folder))
            return nullptr;
        pending = std::move(p.models);
    }
    // Blocks until the read is done and rethrows what it threw.
    return pending.get();
}

std::unique_ptr<VMultiViewFaceDLib::Models> VMultiViewFaceDLib::load_models(const VString& data_folder)
{
    auto models = std::make_unique<Models>(data_folder);
    QString bank = data_folder.to_q_string();
    if (!bank.endsWith(QLatin1Char('/')))
        bank += QLatin1Char('/');
    bank += QStringLiteral("data/");
    // Seven families of 24 rolls make 168 components, numbered in the table's order, whether or
    // not their files exist.
    for (const Family& f : families)
        models->load_family(bank, f.code, f.yaw, f.pitch);
    // Single files may be missing, but a bank with no filter at all is an error, even where the
    // face box network could still find faces.
    if (models->combined.num_detectors() == 0)
        throw VException(VString("VMultiViewFaceDLib -- no face detector file in ") + VString(bank));
    const QString verifier = bank + QString::fromStdString(VFaceDetectorFileCode::s_verifier_file_name());
    // The verifier is optional. Once loaded it decides faciness alone, and the overlap with filter
    // or network faces is no longer consulted.
    if (QFileInfo::exists(verifier))
        models->verifier.load(VString(verifier));
    // A folder without the face networks' manifest has no networks to
    // check, and no warning to give about them.
    const QString manifest = data_folder.to_q_string() + QStringLiteral("/face_networks/manifest.txt");
    // Evaluated from left to right, so the network is loaded just when the manifest exists and the
    // installation check passes. A false from either check or from the load leaves the search to
    // the filters.
    models->boxes_installed =
        QFileInfo::exists(manifest) && FaceBoxDetector::s_inq_installed(data_folder) && models->boxes.load();
    return models;
}

// Defaulted here, where Models is a complete type, as the unique_ptr that owns it needs for
// deleting.
VMultiViewFaceDLib::~VMultiViewFaceDLib() = default;

// --- The bank ---------------------------------------------------------------------

VFaceDetectorComponent::Detector VMultiViewFaceDLib::s_read_detector_file(const VString& file)
{
    const QString path = file.to_q_string();
    const QFileInfo info(path);
    // Built ahead of the checks because three places use the same text; the last one adds the
    // reason given by the library.
    const VString bad = VString("VMultiViewFaceDLib -- the face detector file cannot be read: ") + file;
    // The size is taken from the file's entry before a byte is read. A file of exactly 67108864
    // bytes still passes.
    if (!info.exists() || !info.isFile() || info.size() > max_detector_bytes)
        throw VException(bad);
    try {
        std::ifstream in(path.toStdString(), std::ios::binary);
        if (!in)
            throw VException(bad);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return read_detector(bytes);
    } catch (const VException&) {
        // Passed on as it is, ahead of the general handler, so that its text is not wrapped a
        // second time.
        throw;
    } catch (const std::exception& e) {
        throw VException(bad + VString(" (") + VString(e.what()) + VString(")"));
    }
}

void VMultiViewFaceDLib::load_detectors(const VString& folder, const char* pose_code, double yaw, double pitch)
{
    QString f = folder.to_q_string();
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    // Appends behind the components already there, so the numbers of the built-in families stay
    // valid. A pose code already in use is allowed: the searches run every component that matches
    // code and roll. The picture must be loaded again afterwards, as combining marks it unloaded.
    models->load_family(f, pose_code, yaw, pitch);
}

const std::vector<VFaceDetectorComponent>& VMultiViewFaceDLib::inq_components() const
{
    return models->components;
}

int VMultiViewFaceDLib::inq_no_filters() const
{
    // Counts the filters in the combined detector, which can be fewer than the components, since a
    // component without a file has none.
    return static_cast<int>(models->combined.num_detectors());
}

void VMultiViewFaceDLib::process_image(const VImage& image)
{
    // The network's faces belong to an earlier picture and would otherwise be mixed into this
    // one's detections. The picture is loaded at its own size, so direct calls to
    // find_faces_internal go with scale 1 and offset 0.
    models->box_detections.clear();
    load_pyramid(image);
}

namespace {

// The picture in 8-bit grey (other layer counts than three take the first
// layer); empty for an empty picture.
cv::Mat grey_of(const VImage& image)
{
    if (image.inq_no_rows() == 0 || image.inq_no_cols() == 0)
        return cv::Mat();
    if (image.inq_no_layers() == 1)
        return image.to_cv_mat_uchar(false);
    if (image.inq_no_layers() == 3)
        return image.inq_rgb_to_gray().to_cv_mat_uchar(false);
    std::vector<cv::Mat> planes = image.to_cv_mat_uchar_vec();
    // The clone gives the result pixels of its own, apart from the image's planes.
    return planes.empty() ? cv::Mat() : planes[0].clone();
}

// Whether the grey picture is empty or of one level: no face in it.
bool plain_grey(const cv::Mat& grey)
{
    if (grey.empty())
        return true;
    double lo = 0.0, hi = 0.0;
    cv::minMaxLoc(grey, &lo, &hi);
    return lo == hi;
}

// Whether the picture's grey (grey_of) is empty or of one level. The grey
// is made pixel by pixel, so a first row of two levels answers at once;
// only a picture whose first row is of one level is made grey whole.
bool plain(const VImage& image)
{
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    if (rows > 1 && cols > 1 && image.inq_no_layers() > 0 &&
        !plain_grey(grey_of(image.inq_sub_image(0, 0, 0, cols - 1))))
        return false;
    return plain_grey(grey_of(image));
}

// Loads the grey picture into the scanner; false for a picture of one
// grey level, which holds no face.
bool load_scanner(Scanner* scanner, const Detector& combined, const cv::Mat& grey)
{
    // dlib's cv_image of unsigned char needs one 8-bit channel, so other matrix types are turned
    // away here instead of failing inside dlib.
    if (grey.empty() || grey.type() != CV_8UC1 || combined.num_detectors() == 0)
        return false;
    double lo = 0.0, hi = 0.0;
    cv::minMaxLoc(grey, &lo, &hi);
    if (lo == hi)
        return false;
    // The configuration must come before the load: cell size, padding and layer limits shape the
    // pyramid, and the filters' weights fit just that layout.
    scanner->copy_configuration(combined.get_scanner());
    scanner->load(dlib::cv_image<unsigned char>(grey));
    return true;
}

// Component i of the combined detector alone on a loaded scanner, as dlib
// runs a detector of that one filter: its threshold term off the score,
// then its own overlap suppression.
void run_component(const Scanner& scanner, const Detector& combined, int filter, const dlib::test_box_overlap& overlaps,
                   unsigned long component, double threshold, std::vector<dlib::rect_detection>* out)
{
    const auto& w = combined.get_processed_w(static_cast<unsigned long>(filter));
    // The scanner compares raw scores, from which the filter's own threshold has not been taken.
    // With an own threshold of 0.8 and 0.25 asked, the scan keeps raw scores from 1.05 up, and a
    // raw 1.3 is reported as a confidence of 0.5.
    const double own_threshold = w.w(scanner.get_num_dimensions());
    std::vector<std::pair<double, dlib::rectangle>> hits;
    scanner.detect(w.get_detect_argument(), hits, own_threshold + threshold);
    // The list may already hold other hits, so suppression looks no further back than this call's
    // first one. dlib hands the hits over strongest first, so of two overlapping ones the stronger
    // stays.
    const std::size_t first = out->size();
    for (const auto& h : hits) {
        bool overlapping = false;
        for (std::size_t k = first; k < out->size(); ++k)
            if (overlaps(h.second, (*out)[k].rect)) {
                overlapping = true;
                break;
            }
        if (!overlapping)
            out->push_back(dlib::rect_detection{h.first - own_threshold, component, h.second});
    }
}

}  // namespace

void VMultiViewFaceDLib::load_pyramid(const VImage& image)
{
    load_grey_pyramid(grey_of(image));
}

void VMultiViewFaceDLib::load_grey_pyramid(const cv::Mat& grey)
{
    // The scanner is about to hold another picture, so the claim that it holds the reduced one
    // ends here. run_reduced_pass sets it again after its own load.
    models->reduced_of = nullptr;
    models->loaded = load_scanner(&models->scanner, models->combined, grey);
    const std::size_t n = models->components.size();
    // Emptied even when the load fails, so hits of the former picture cannot be taken for this
    // one's.
    models->hits.assign(n, std::vector<dlib::rect_detection>());
    models->hits_threshold.assign(n, 0.0);
    models->hits_known.assign(n, 0);
}

double VMultiViewFaceDLib::load_full_resolution(const VImage& image)
{
    // Multiplied as doubles, since the product of two unsigned sizes could overflow for a very
    // large picture.
    const double pixels = static_cast<double>(image.inq_no_rows()) * image.inq_no_cols();
    if (!(pixels > max_search_pixels)) {
        load_grey_pyramid(grey_of(image));
        return 1.0;
    }
    // The square root, because the scale applies to both sides. With a limit of 1000000 pixels, a
    // 4000 by 1000 picture gives 0.5 and is searched at 2000 by 500. The caller passes the
    // returned scale to find_faces_internal to get back to input pixels.
    const double s = std::sqrt(max_search_pixels / pixels);
    load_pyramid(image.inq_fast_resize(s));
    return s;
}

void VMultiViewFaceDLib::reset_searches()
{
    // Drops what earlier pictures and settings left behind and keeps the loaded models. With the
    // hits lists emptied and loaded false, scans add nothing until a picture is loaded again.
    remembered_face_size = 0;
    current_face_size_guess = 0;
    max_search_pixels = s_default_max_search_pixels;
    member_groups.clear();
    models->boxes_on = true;
    models->box_detections.clear();
    models->boxes.set_any_roll(true);
    models->loaded = false;
    models->reduced_of = nullptr;
    models->hits.clear();
    models->hits_threshold.clear();
    models->hits_known.clear();
    models->remember_verified = false;
    models->verified.clear();
}

void VMultiViewFaceDLib::set_max_search_pixels(double pixels)
{
    // A value that is not finite or is below one pixel is ignored, and the former limit stays in
    // force.
    if (std::isfinite(pixels) && pixels >= 1.0)
        max_search_pixels = pixels;
}

void VMultiViewFaceDLib::find_faces_internal(std::vector<dlib::rect_detection>* detections, const VString& pose_code,
                                             int roll, double threshold, double scale, int offset)
{
    // One turn is added, so -30 becomes 330. A roll below -360 is still negative afterwards and is
    // refused by the next test.
    if (roll < 0)
        roll += 360;
    if (!detections || roll < 0 || roll >= 360 || !(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(threshold))
        return;
    const bool left_profile = pose_code == "LP", right_profile = pose_code == "RP";
    // Runs through the whole list without stopping at a match, because load_detectors may have
    // added another component of the same pose and roll.
    for (std::size_t i = 0; i < models->components.size(); ++i) {
        const VFaceDetectorComponent& c = models->components[i];
        if (!(c.pose_code == pose_code) || c.roll != roll)
            continue;
        if (models->loaded && models->filter_of[i] >= 0 && i < models->hits.size()) {
            std::vector<dlib::rect_detection>& own = models->hits[i];
            // The cached list holds for exactly one threshold; another one, even a higher one,
            // means a new scan. After scan_components has run with this threshold nothing is left
            // to scan here.
            if (!models->hits_known[i] || models->hits_threshold[i] != threshold) {
                own.clear();
                run_component(models->scanner, models->combined, models->filter_of[i],
                              c.detector.get_overlap_tester(), static_cast<unsigned long>(i), threshold, &own);
                models->hits_known[i] = 1;
                models->hits_threshold[i] = threshold;
            }
            // Taken by value: the cached hit must stay in pyramid pixels, as a later pass of the
            // same search may copy it again.
            for (dlib::rect_detection d : own) {
                // Undoes the padding and then the scaling. With an offset of 40 and a scale of
                // 0.5, column 140 of the pyramid's picture is column 200 of the input. The cast
                // cuts towards zero.
                auto back = [&](long v) { return static_cast<long>((static_cast<double>(v) - offset) / scale); };
                d.rect = dlib::rectangle(back(d.rect.left()), back(d.rect.top()), back(d.rect.right()),
                                         back(d.rect.bottom()));
                if (left_profile || right_profile)
                    d.rect = s_narrow_profile(d.rect, left_profile);
                detections->push_back(d);
            }
        }
        // The face box network's faces of this component, already in the
        // input picture's pixels and the filters' frame.
        for (const dlib::rect_detection& d : models->box_detections)
            if (d.weight_index == i && d.detection_confidence > threshold)
                detections->push_back(d);
    }
}

void VMultiViewFaceDLib::scan_components(const std::vector<std::pair<const char*, int>>& runs, double threshold)
{
    if (!models->loaded || !std::isfinite(threshold))
        return;
    // A component named twice is listed once, since two threads scanning it would write the same
    // hits list.
    std::vector<std::size_t> pending;
    for (const auto& run : runs) {
        const int roll = run.second < 0 ? run.second + 360 : run.second;
        for (std::size_t i = 0; i < models->components.size() && i < models->hits.size(); ++i) {
            const VFaceDetectorComponent& c = models->components[i];
            if (!(c.pose_code == run.first) || c.roll != roll || models->filter_of[i] < 0)
                continue;
            if ((!models->hits_known[i] || models->hits_threshold[i] != threshold) &&
                std::find(pending.begin(), pending.end(), i) == pending.end())
                pending.push_back(i);
        }
    }
    // Each component's scan reads the shared pyramid and writes its own
    // list alone.
    cv::parallel_for_(cv::Range(0, static_cast<int>(pending.size())), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k) {
            const std::size_t i = pending[static_cast<std::size_t>(k)];
            std::vector<dlib::rect_detection>& own = models->hits[i];
            own.clear();
            run_component(models->scanner, models->combined, models->filter_of[i],
                          models->components[i].detector.get_overlap_tester(), static_cast<unsigned long>(i),
                          threshold, &own);
        }
    });
    // Marked on the calling thread after the loop has returned, so a list does not count as known
    // before it is filled.
    for (const std::size_t i : pending) {
        models->hits_known[i] = 1;
        models->hits_threshold[i] = threshold;
    }
}

int VMultiViewFaceDLib::s_box_component(const FaceBox& box)
{
    // The sides are the subject's own, so in an upright face the right eye is on the picture's
    // left and ex is positive.
    const VPoint2D right = box.keypoints[FaceBox::s_right_eye], left = box.keypoints[FaceBox::s_left_eye];
    const VPoint2D nose = box.keypoints[FaceBox::s_nose];
    const double ex = left.x - right.x, ey = left.y - right.y;
    const double eye_distance = std::hypot(ex, ey);
    // An upright face gives 0, and an eye line that falls towards the picture's right gives a
    // positive roll, as y grows downwards. With both eyes on one point there is no line, and the
    // box's own roll stands in.
    const double roll = eye_distance > 0.0 ? std::atan2(ey, ex) : box.roll;
    if (!std::isfinite(roll))
        return -1;
    // Along the eye line, towards the subject's left eye (the picture's
    // right in an upright face): a nose towards the picture's left is L.
    double t = 0.0;
    if (eye_distance > 0.0) {
        const VPoint2D mid = (left + right) * 0.5;
        // The nose's offset from the middle of the eyes, measured along the eye line in eye
        // distances, so face size and roll drop out. Eyes at (100, 100) and (140, 100) with the
        // nose at (108, 120) give -12 * 40 / 1600 = -0.3.
        t = ((nose.x - mid.x) * ex + (nose.y - mid.y) * ey) / (eye_distance * eye_distance);
    }
    if (!std::isfinite(t))
        return -1;
    // The profile limits are tested ahead of the turned ones, because an offset beyond the larger
    // limit passes the smaller one as well. The numbers are rows of the families table.
    int family = 0;  // F
    if (t <= -s_profile_nose_offset)
        family = 3;  // LP
    else if (t <= -s_turned_nose_offset)
        family = 1;  // L
    else if (t >= s_profile_nose_offset)
        family = 4;  // RP
    else if (t >= s_turned_nose_offset)
        family = 2;  // R
    // The searches run the frontal family from -120 to 120 degrees by 15
    // and the others from -90 to 90 by 30: a face goes to the nearest roll
    // its family runs at, to the frontal family beyond the others' reach,
    // and to none beyond the frontal family's.
    const double degrees = roll * 180.0 / M_PI;
    if (family != 0 && std::abs(degrees) > 90.0 + 15.0)
        family = 0;
    const double step = family == 0 ? 15.0 : 30.0, reach = family == 0 ? 120.0 : 90.0;
    if (std::abs(degrees) > reach + step / 2.0)
        return -1;
    // Clamped first, so a face slightly beyond the reach goes to the last roll. For family L, -50
    // degrees divided by 30 rounds to -2, giving -60, which is 300 as a positive roll, and
    // component 1 * 24 + 20 = 44. A face of family L at 100 degrees goes to 90.
    const long k = std::lround(std::max(-reach, std::min(reach, degrees)) / step) * static_cast<long>(step);
    const long r = k < 0 ? k + 360 : k;
    return family * no_rolls + static_cast<int>(r / 15);
}

VRect VMultiViewFaceDLib::s_box_square(const FaceBox& box, bool cut_out)
{
    const double scale = cut_out ? s_box_patch_square_scale : s_box_square_scale;
    const double offset = cut_out ? s_box_patch_square_offset : s_box_square_offset;
    // The face's own downward direction in the picture, (0, 1) at roll 0, so the shift follows a
    // turned head. The network's box and its cut-out variant differ just in the two factors chosen
    // above.
    const VPoint2D down(-std::sin(box.roll), std::cos(box.roll));
    return VRect(box.inq_centre() + down * (offset * box.width), scale * box.width, scale * box.width, box.roll);
}

FaceBox VMultiViewFaceDLib::refound_box(const VImage& image, const FaceBox& box)
{
    // Whatever goes wrong from here on, the box comes back as it was and the face is filed by its
    // first keypoints. On success too, just the keypoints change; position, size, roll and score
    // stay.
    const double side = s_small_box_cut_out * std::max(box.width, box.height);
    const double cols = image.inq_no_cols(), rows = image.inq_no_rows();
    if (!(side >= 1.0) || !std::isfinite(side) || !std::isfinite(box.centre_x) || !std::isfinite(box.centre_y) ||
        !std::isfinite(box.roll))
        return box;
    // The cut-out is cut off at the picture's edges. c1 and r1 are the last column and row inside
    // it, hence the + 1 in the sizes below.
    const double c0 = std::max(0.0, std::floor(box.centre_x - side / 2.0));
    const double r0 = std::max(0.0, std::floor(box.centre_y - side / 2.0));
    const double c1 = std::min(cols - 1.0, std::ceil(box.centre_x + side / 2.0));
    const double r1 = std::min(rows - 1.0, std::ceil(box.centre_y + side / 2.0));
    if (!(c1 > c0) || !(r1 > r0))
        return box;
    const unsigned int layers = image.inq_no_layers();
    if (layers != 1 && layers != 3)
        return box;
    const cv::Rect part(int(c0), int(r0), int(c1 - c0) + 1, int(r1 - r0) + 1);
    const double w = part.width, h = part.height;
    // The roll in quarter turns, brought to 0 .. 3. A roll of -90 degrees rounds to -1, whose
    // remainder in C++ stays -1, and adding 4 before the second remainder gives 3.
    const int turns = int((std::lround(box.roll / (M_PI / 2.0)) % 4 + 4) % 4);
    const int up_cols = turns % 2 ? part.height : part.width, up_rows = turns % 2 ? part.width : part.height;
    // A point of the upright cut-out (pixel k spanning k .. k + 1) back in
    // the picture; mirrored, a point of the mirror.
    auto back = [&](VPoint2D p, bool mirrored) {
        // The mirror was applied last, after the quarter turn, so it is undone first.
        if (mirrored)
            p.x = up_cols - p.x;
        // Each case is the inverse of the rotation done below for the same number of turns. For
        // one turn and a cut-out 200 wide, the upright point (30, 50) came from (150, 30).
        // Changing a rotation means changing its case here as well.
        switch (turns) {
        case 1: p = VPoint2D(w - p.y, p.x); break;
        case 2: p = VPoint2D(w - p.x, h - p.y); break;
        case 3: p = VPoint2D(p.y, h - p.x); break;
        default: break;
        }
        return p + VPoint2D(c0, r0);
    };
    // The face nearest the box's centre within half its width, on the
    // upright cut-out and on its mirror; the mirror's keypoints taken back
    // (its eyes and ears trade sides). Their mean cancels the network's own
    // leaning to one side, which on these faces can decide between
    // neighbouring families.
    auto nearest = [&](const std::vector<FaceBox>& found, bool mirrored) {
        const FaceBox* near = nullptr;
        // Starting at half the box's width makes this the greatest distance accepted as well as
        // the best so far. With no face so near the result is null, which the caller allows for.
        double best = 0.5 * box.width;
        for (const FaceBox& f : found) {
            const VPoint2D c = back(f.inq_centre(), mirrored);
            const double d = std::hypot(c.x - box.centre_x, c.y - box.centre_y);
            if (d <= best) {
                best = d;
                near = &f;
            }
        }
        return near;
    };
    // The face was scored on the whole picture already: the cut-outs' faces
    // keep the network's own score, the face mesh left out, and the upright
    // pass alone runs.
    struct UprightNetworkScored {
        FaceBoxDetector& boxes;
        explicit UprightNetworkScored(FaceBoxDetector& b) : boxes(b)
        {
            boxes.set_face_scorer(FaceBoxDetector::s_network_scorer());
            boxes.set_any_roll(false);
        }
        // Puts the network's settings back on every way out of the block, the early return from
        // the rotation loop and exceptions included, as the other searches use the same network
        // object.
        ~UprightNetworkScored()
        {
            boxes.set_face_scorer({});
            boxes.set_any_roll(true);
        }
    };
    // Declared outside the block because the pointers that nearest returns point into these lists.
    std::vector<FaceBox> found, found_mirrored;
    {
        const UprightNetworkScored scored(models->boxes);
        // An upright cut-out the network sees shrunk by a whole factor of 3
        // or more: the shrunk planes are made straight from the picture's,
        // without cut-outs at full size. The mirror's shrink is the mirror
        // of the shrink of the columns at the cut-out's other end (the
        // network's shrink keeps the first whole blocks; each block's mean
        // is a sum of its own pixels, in whatever order).
        const int k = FaceBoxDetector::s_whole_factor(part.size());
        bool shrunk = false;
        if (turns == 0 && k >= 3 && !models->boxes.inq_tiles()) {
            // A width of 500 and a factor of 3 keep 498 columns. The upright cut-out drops the 2
            // at its right end; the mirrored one would drop those that come last after flipping,
            // which are the left ones, so its part starts 2 columns further right.
            const cv::Size kept(part.width / k * k, part.height / k * k);
            const cv::Rect first(part.tl(), kept);
            const cv::Rect last(part.x + part.width - kept.width, part.y, kept.width, kept.height);
            const std::vector<cv::Mat> from = image.to_cv_mat_uchar_vec();
            // Every plane must qualify at both ends. If one does not, neither cut-out is shrunk
            // here and the route at full size below runs instead.
            bool own = from.size() >= layers;
            for (unsigned int l = 0; l < layers && own; ++l)
                own = WholeFactorShrink::s_inq_own_path(from[l](first), k) &&
                      WholeFactorShrink::s_inq_own_path(from[l](last), k);
            if (own) {
                std::vector<cv::Mat> up_planes, mirror_planes;
                for (unsigned int l = 0; l < layers; ++l) {
                    up_planes.push_back(WholeFactorShrink::s_shrink(from[l](first), k));
                    cv::Mat m;
                    cv::flip(WholeFactorShrink::s_shrink(from[l](last), k), m, 1);
                    mirror_planes.push_back(m);
                }
                found = models->boxes.detect_shrunk(up_planes, k, part.size());
                found_mirrored = models->boxes.detect_shrunk(mirror_planes, k, part.size());
                shrunk = true;
            }
        }
        if (!shrunk) {
            // The cut-out turned by the quarter turns (counterclockwise) that
            // bring the face nearest upright by the roll found on the whole
            // picture, so that one upright pass of the network sees it, and
            // the mirror of that: each made plane by plane from the
            // picture's own planes.
            VImage upright_image(unsigned(up_rows), unsigned(up_cols), layers);
            VImage mirror_image(unsigned(up_rows), unsigned(up_cols), layers);
            {
                const std::vector<cv::Mat> from = image.to_cv_mat_uchar_vec();
                const std::vector<cv::Mat> upright = upright_image.to_cv_mat_uchar_vec();
                const std::vector<cv::Mat> mirror = mirror_image.to_cv_mat_uchar_vec();
                for (unsigned int l = 0; l < layers; ++l) {
                    // The headers are written in place: they already have
                    // the size and type each result has.
                    cv::Mat up = upright[l], mi = mirror[l];
                    const cv::Mat cut = from[l](part);
                    switch (turns) {
                    case 1: cv::rotate(cut, up, cv::ROTATE_90_COUNTERCLOCKWISE); break;
                    case 2: cv::rotate(cut, up, cv::ROTATE_180); break;
                    case 3: cv::rotate(cut, up, cv::ROTATE_90_CLOCKWISE); break;
                    default: cut.copyTo(up); break;
                    }
                    cv::flip(up, mi, 1);
                    // OpenCV allocates a new buffer when a target's size or type does not fit. The
                    // result would then not be in the images handed to the network, so a moved
                    // data pointer ends the attempt.
                    if (up.data != upright[l].data || mi.data != mirror[l].data)
                        return box;
                }
            }
            found = models->boxes.detect(upright_image);
            found_mirrored = models->boxes.detect(mirror_image);
        }
    }
    const FaceBox* seen = nearest(found, false);
    const FaceBox* mirrored = nearest(found_mirrored, true);
    if (!seen && !mirrored)
        return box;
    // Entry k names the keypoint of the mirrored face that shows keypoint k of the real one, since
    // mirroring swaps left and right. The entries stand in the order of the keypoint indices, with
    // nose and mouth standing for themselves.
    static constexpr int other_side[FaceBox::s_no_keypoints] = {FaceBox::s_left_eye, FaceBox::s_right_eye,
                                                                 FaceBox::s_nose,     FaceBox::s_mouth,
                                                                 FaceBox::s_left_ear, FaceBox::s_right_ear};
    FaceBox filed = box;
    for (int k = 0; k < FaceBox::s_no_keypoints; ++k) {
        // At least one of the two faces exists here, so n is 1 or 2. With both, a nose at column
        // 100 and one at 104 give 102; with one, its own position is taken.
        VPoint2D sum(0.0, 0.0);
        int n = 0;
        if (seen) {
            sum += back(seen->keypoints[k], false);
            ++n;
        }
        if (mirrored) {
            sum += back(mirrored->keypoints[other_side[k]], true);
            ++n;
        }
        filed.keypoints[k] = sum / n;
    }
    return filed;
}

void VMultiViewFaceDLib::find_face_boxes(const VImage& image)
{
    // Cleared before the early return, so switching the network off or passing an empty picture
    // does not leave an older picture's faces in place.
    models->box_detections.clear();
    if (!inq_has_face_boxes() || image.inq_no_rows() == 0 || image.inq_no_cols() == 0)
        return;
    models->boxes.set_any_roll(true);
    // The factor by which the picture's longer side is brought to the network's input size. In a
    // picture four times that size, a box 100 wide counts as 25 when small faces are told apart.
    const double input_scale =
        double(FaceBoxDetector::s_input_size) / std::max(image.inq_no_cols(), image.inq_no_rows());
    for (const FaceBox& b : models->boxes.detect(image)) {
        // A small face is filed by the keypoints of a cut-out about it.
        const bool small = b.width * input_scale < s_small_box_input_width;
        // Just the choice of component uses the refound keypoints; the square and score below come
        // from the network's first box. A negative component means a roll that the searches do not
        // run, and the face is dropped.
        const int component = s_box_component(small ? refound_box(image, b) : b);
        if (b.inq_is_empty() || component < 0 || static_cast<std::size_t>(component) >= models->components.size())
            continue;
        // The face square carried into the frame of the filters' boxes,
        // whose face square s_face_square makes of it again.
        const VRect square = s_box_square(b);
        // Solves s_face_square backwards: the side is divided by the scale, and the centre is
        // moved back up by the shift that the resulting width will bring. settle then arrives at
        // the network's square again.
        const double side = square.width / s_frontal_square_scale;
        const VPoint2D down(-std::sin(square.angle), std::cos(square.angle));
        const VPoint2D c = square.center - down * (s_frontal_square_offset * side);
        // Keeps the corners within 1.5e9 in size, so that lround's results fit a long of 32 bits
        // too. NaN is caught by the finiteness tests, as it would pass the comparisons.
        if (!std::isfinite(side) || !std::isfinite(c.x) || !std::isfinite(c.y) || std::abs(c.x) > 1e9 ||
            std::abs(c.y) > 1e9 || side > 1e9)
            continue;
        const dlib::rectangle r(std::lround(c.x - side / 2.0), std::lround(c.y - side / 2.0),
                                std::lround(c.x + side / 2.0), std::lround(c.y + side / 2.0));
        // The network's score is moved and stretched so that s_box_score_even becomes 0. This puts
        // it on a footing with the filters' confidences, against which it is sorted and tested
        // with the same thresholds.
        models->box_detections.push_back(dlib::rect_detection{
            s_box_score_gain * (b.score - s_box_score_even), static_cast<unsigned long>(component), r});
    }
}

std::vector<dlib::rect_detection> VMultiViewFaceDLib::inq_face_box_detections(const VImage& image)
{
    find_face_boxes(image);
    // The detections also stay in Models, where find_faces_internal goes on adding them until they
    // are replaced or cleared.
    return models->box_detections;
}

bool VMultiViewFaceDLib::inq_has_face_boxes() const
{
    return models->boxes_installed && models->boxes_on;
}

void VMultiViewFaceDLib::set_face_boxes(bool on)
{
    models->boxes_on = on;
    // Switching off also forgets the faces already found, which find_faces_internal would
    // otherwise still add.
    if (!on)
        models->box_detections.clear();
}

bool VMultiViewFaceDLib::inq_has_verifier() const
{
    return models->verifier.inq_is_loaded();
}

dlib::rectangle VMultiViewFaceDLib::s_narrow_profile(const dlib::rectangle& box, bool left_profile)
{
    const double l = box.left(), t = box.top();
    const double w0 = static_cast<double>(box.right() - box.left()), h0 = static_cast<double>(box.bottom() - box.top());
    // The box shrinks to five sixths about a centre moved to a fifth of its width from one side. A
    // left profile box from 0 to 120 in both directions becomes -26 .. 74 across and 10 .. 110
    // down; a right profile one becomes 46 .. 146 across. It can thus reach past the old box.
    const double cx = l + (left_profile ? 0.2 : 0.8) * w0, cy = t + 0.5 * h0;
    const double w1 = w0 * 5.0 / 6.0, h1 = h0 * 5.0 / 6.0;
    return dlib::rectangle(static_cast<long>(cx - w1 / 2.0), static_cast<long>(cy - h1 / 2.0),
                           static_cast<long>(cx + w1 / 2.0), static_cast<long>(cy + h1 / 2.0));
}

VRect VMultiViewFaceDLib::convert_rect_from_dlib(const dlib::rectangle& r)
{
    // The width is right minus left, one less than dlib's own width(). A box from 10 to 109 has
    // width 99 and centre 59.5. convert_results measures in the same way, and find_face_boxes
    // builds its rectangles to suit.
    return VRect(VPoint2D((r.left() + r.right()) / 2.0, (r.top() + r.bottom()) / 2.0),
                 static_cast<double>(r.right() - r.left()), static_cast<double>(r.bottom() - r.top()), 0.0);
}

std::vector<dlib::rect_detection> VMultiViewFaceDLib::remove_overlaps(std::vector<dlib::rect_detection> detections,
                                                                      const VRect& image_rect)
{
    // The groups hold indices into the list passed in, so they are valid just together with that
    // list in that order, until the next call.
    member_groups.clear();
    std::vector<dlib::rect_detection> kept;
    std::vector<VRect> kept_rects;
    for (std::size_t i = 0; i < detections.size(); ++i) {
        const VRect r = convert_rect_from_dlib(detections[i].rect);
        // Drops a box with less than half its area inside the picture; exactly half still passes.
        if (0.5 * r.width * r.height > r.inq_intersection_area(image_rect))
            continue;
        bool merged = false;
        // Compares with the strongest box of each group, not with a running mean, so a group does
        // not drift as it grows. The list must come strongest first, as settle sorts it. A box
        // joins the first group that fits and is not weighed against later ones.
        for (std::size_t k = 0; k < kept_rects.size(); ++k)
            if (kept_rects[k].inq_overlap_measure(r) > s_merge_overlap) {
                member_groups[k].push_back(static_cast<int>(i));
                merged = true;
                break;
            }
        if (merged)
            continue;
        kept.push_back(detections[i]);
        kept_rects.push_back(r);
        member_groups.push_back({static_cast<int>(i)});
    }
    return kept;
}

namespace {

int yaw_class(double yaw)
{
    // Limits fall outwards: -45 counts as -2 and 22.5 as 1. The bank's yaws of -75, -35, 0, 35 and
    // 75 degrees give -2, -1, 0, 1 and 2.
    if (yaw <= -45.0)
        return -2;
    if (yaw <= -22.5)
        return -1;
    if (yaw < 22.5)
        return 0;
    if (yaw < 45.0)
        return 1;
    return 2;
}

double trimmed_mean(const std::vector<double>& v)
{
    // The list must not be empty; convert_results leaves out a group without members before it
    // comes here.
    return HLXVisionLib::VArray(v.data(), static_cast<unsigned int>(v.size())).inq_mean_trimmed_all(0.1);
}

// The values moved by whole turns to within pi of the first.
std::vector<double> wrapped(std::vector<double> v)
{
    // Without this, rolls of 345 and 15 degrees would average to 180. Here 15 becomes 375, the
    // mean is 360, and the caller brings that back to 0.
    for (std::size_t i = 1; i < v.size(); ++i)
        v[i] = HLXVisionLib::VAngleWithinPi(v[i], v[0]);
    return v;
}

}  // namespace

std::vector<VFaceResult> VMultiViewFaceDLib::convert_results(const std::vector<dlib::rect_detection>& kept,
                                                             const std::vector<dlib::rect_detection>& all) const
{
    std::vector<VFaceResult> out;
    const double rad = M_PI / 180.0;
    const std::size_t n = models->components.size();
    for (std::size_t k = 0; k < kept.size() && k < member_groups.size(); ++k) {
        if (kept[k].weight_index >= n)
            continue;
        const VFaceDetectorComponent& c = models->components[kept[k].weight_index];
        VFaceResult r;
        // The model pose is that of the strongest detection of the group, while the means below
        // are taken over every member, so the two can differ.
        r.yaw_model = yaw_class(c.yaw);
        r.detector_yaw = c.yaw * rad;
        r.detector_roll = c.roll * rad;
        r.detector_pitch = c.pitch * rad;
        std::vector<double> yaws, pitches, rolls, widths, heights, xs, ys;
        for (const int m : member_groups[k]) {
            if (m < 0 || static_cast<std::size_t>(m) >= all.size() || all[m].weight_index >= n)
                continue;
            const VFaceDetectorComponent& mc = models->components[all[m].weight_index];
            const dlib::rectangle& b = all[m].rect;
            yaws.push_back(mc.yaw * rad);
            pitches.push_back(mc.pitch * rad);
            rolls.push_back(mc.roll * rad);
            widths.push_back(static_cast<double>(b.right() - b.left()));
            heights.push_back(static_cast<double>(b.bottom() - b.top()));
            xs.push_back((b.left() + b.right()) / 2.0);
            ys.push_back((b.top() + b.bottom()) / 2.0);
        }
        if (widths.empty())
            continue;
        r.mean_yaw = HLXVisionLib::VAngleMinusPiPi(trimmed_mean(wrapped(yaws)));
        r.mean_pitch = HLXVisionLib::VAngleMinusPiPi(trimmed_mean(wrapped(pitches)));
        r.mean_roll = HLXVisionLib::VAngleMinusPiPi(trimmed_mean(wrapped(rolls)));
        // The filters' boxes are upright in the picture whatever roll they stand for; the roll
        // enters the rectangle here as the mean of the members' rolls.
        r.rect = VRect(VPoint2D(trimmed_mean(xs), trimmed_mean(ys)), trimmed_mean(widths), trimmed_mean(heights),
                       r.mean_roll);
        out.push_back(r);
    }
    return out;
}

std::vector<VFaceResult> VMultiViewFaceDLib::filter_by_size(std::vector<VFaceResult> faces)
{
    if (faces.size() < 2)
        return faces;
    double widest = 0.0;
    // The widest width is cut to a whole number at each step. With widths of 100.7 and 50.2 the
    // limit is 50 and both stay, where the uncut width would give 50.35 and drop the smaller.
    for (const VFaceResult& f : faces)
        widest = std::trunc(std::max(widest, f.rect.width));
    std::vector<VFaceResult> out;
    for (const VFaceResult& f : faces)
        if (f.rect.width > widest / 2.0)
            out.push_back(f);
    return out;
}

VRect VMultiViewFaceDLib::s_face_square(const VRect& rect, const VString& pose_code)
{
    // Side over box width and the centre's shift down the face over the
    // box width: the frontal filters' factors, fitted on the faces marked
    // in the pose pictures; the turned families take the frontal ones.
    (void)pose_code;
    const double scale = s_frontal_square_scale, offset = s_frontal_square_offset;
    // Just the width counts; the height of the rectangle passed in has no influence on the square.
    const double side = scale * rect.width;
    const VPoint2D down(-std::sin(rect.angle), std::cos(rect.angle));
    return VRect(rect.center + down * (offset * rect.width), side, side, rect.angle);
}

// --- The searches --------------------------------------------------------------------

std::vector<VFaceResult> VMultiViewFaceDLib::settle(std::vector<dlib::rect_detection> detections, int width,
                                                    int height)
{
    // remove_overlaps needs the strongest first. The stable sort keeps equal confidences in the
    // order they were found, so equal input gives equal results. The list is a copy, so the caller
    // can go on appending to its own.
    std::stable_sort(detections.begin(), detections.end(),
                     [](const dlib::rect_detection& a, const dlib::rect_detection& b) {
                         return a.detection_confidence > b.detection_confidence;
                     });
    const std::vector<dlib::rect_detection> kept =
        remove_overlaps(detections, VRect(VPoint2D(width / 2.0, height / 2.0), width, height, 0.0));
    std::vector<VFaceResult> faces = convert_results(kept, detections);
    for (std::size_t k = 0; k < faces.size(); ++k)
        faces[k].rect = s_face_square(faces[k].rect, models->components[kept[k].weight_index].pose_code);
    return faces;
}

void VMultiViewFaceDLib::run_sweep(std::vector<dlib::rect_detection>* detections, int r, double threshold,
                                   double scale)
{
    // Sweep r covers rolls from 30 * r to 30 * r + 30 on both sides. Sweep 1 runs 30, 45, 60 and
    // 330, 345, 0, 300, 315; sweep 3 runs 90, 105, 120 and 270, 285, 300, 240, 255. Rolls shared
    // by neighbouring sweeps come from the cached hits while picture and threshold stay the same.
    std::vector<int> frontal{30 * r, 30 * r + 15, 30 * r + 30};
    if (r == 0) {
        frontal.push_back(330);
        frontal.push_back(345);
    } else {
        const int last = 390 - 30 * r;
        frontal.push_back(360 - 30 * r);
        frontal.push_back(375 - 30 * r);
        frontal.push_back(last >= 360 ? last - 360 : last);
        frontal.push_back(330 - 30 * r);
        frontal.push_back(345 - 30 * r);
    }
    std::vector<std::pair<const char*, int>> runs;
    for (const int a : frontal)
        runs.emplace_back("F", a);
    for (const char* code : {"L", "R", "LP", "RP", "A", "B"}) {
        runs.emplace_back(code, 30 * r);
        // At r = 0 both rolls would be the same one, so the negative side is left out.
        if (r > 0)
            runs.emplace_back(code, 360 - 30 * r);
    }
    // Scans in parallel first; the loop after it then collects the cached hits in the order of the
    // runs, so the order of detections does not depend on the threads.
    scan_components(runs, threshold);
    for (const auto& run : runs)
        find_faces_internal(detections, run.first, run.second, threshold, scale, 0);
}

void VMultiViewFaceDLib::run_reduced_pass(std::vector<dlib::rect_detection>* detections, const VImage& image,
                                          bool pass_a, bool with_profiles, double threshold)
{
    const int longer = static_cast<int>(std::max(image.inq_no_rows(), image.inq_no_cols()));
    if (longer < 1)
        return;
    // The passes of one search share the reduced picture's pyramid.
    if (models->reduced_of != &image) {
        // Above 1 for a picture whose longer side is below s_reduced_side, which is then enlarged.
        const double s = s_reduced_side / longer;
        const VImage reduced = image.inq_resize(s);
        if (reduced.inq_no_rows() == 0 || reduced.inq_no_cols() == 0)
            return;
        const double rw = reduced.inq_no_cols(), rh = reduced.inq_no_rows();
        // A border of a quarter of the longer side, filled by reflection, lets the filters'
        // windows reach past the picture's edge. A reduced picture of 200 by 120 gets 50 on each
        // side and becomes 300 by 220.
        const double b = 0.25 * std::max(rw, rh);
        load_pyramid(reduced.inq_pad_reflect(VRect(VPoint2D(rw / 2.0, rh / 2.0), rw + 2.0 * b, rh + 2.0 * b, 0.0)));
        // Set after load_pyramid, which clears it. The picture is known by its address alone, so
        // mview_search resets it at its start in case another picture now lies at the same
        // address.
        models->reduced_of = &image;
        models->reduced_scale = s;
        models->reduced_offset = static_cast<int>(b);
    }
    const double s = models->reduced_scale;
    const int offset = models->reduced_offset;
    std::vector<std::pair<const char*, int>> runs;
    // The first pass covers frontal and turned faces within 45 degrees of upright, the second one
    // frontal faces lying at 60 or 90 degrees to either side.
    if (pass_a) {
        for (const char* code : {"F", "L", "R"})
            for (const int a : {0, 15, 30, 45, 315, 330, 345})
                runs.emplace_back(code, a);
        if (with_profiles) {
            runs.emplace_back("RP", 0);
            runs.emplace_back("LP", 0);
        }
    } else {
        for (const int a : {60, 300, 90, 270})
            runs.emplace_back("F", a);
    }
    scan_components(runs, threshold);
    for (const auto& run : runs)
        find_faces_internal(detections, run.first, run.second, threshold, s, offset);
}

std::vector<VFaceResult> VMultiViewFaceDLib::find_faces_simple(const VImage& image)
{
    if (plain(image))
        return {};
    std::vector<dlib::rect_detection> dets;
    find_face_boxes(image);
    const double scale = load_full_resolution(image);
    find_faces_internal(&dets, "F", 0, 0.0, scale, 0);
    // The size of the input picture and not of the scanned one, since find_faces_internal has
    // already taken the detections back to input pixels.
    return settle(dets, image.inq_no_cols(), image.inq_no_rows());
}

std::vector<VFaceResult> VMultiViewFaceDLib::find_faces_dlib(const VImage& image, double threshold)
{
    if (plain(image))
        return {};
    std::vector<dlib::rect_detection> dets;
    find_face_boxes(image);
    const double scale = load_full_resolution(image);
    // A short fixed list: frontal faces upright and 30 degrees to either side, and turned faces
    // upright. Network faces filed under other components are left out here as well, since
    // find_faces_internal adds just those of the component it runs.
    const std::vector<std::pair<const char*, int>> runs{{"F", 0}, {"F", 30}, {"F", 330}, {"L", 0}, {"R", 0}};
    scan_components(runs, threshold);
    for (const auto& run : runs)
        find_faces_internal(&dets, run.first, run.second, threshold, scale, 0);
    return filter_by_size(settle(dets, image.inq_no_cols(), image.inq_no_rows()));
}

std::vector<VFaceResult> VMultiViewFaceDLib::find_faces_mview(const VImage& image, double threshold)
{
    return mview_search(image, threshold, false, s_no_verification, false);
}

std::vector<VFaceResult> VMultiViewFaceDLib::find_faces_mview_verify(const VImage& image, double threshold, double t2,
                                                                     bool improve)
{
    return mview_search(image, threshold, true, t2, improve);
}

std::vector<VFaceResult> VMultiViewFaceDLib::mview_search(const VImage& image, double threshold, bool verify,
                                                          double t2, bool improve)
{
    const int w = static_cast<int>(image.inq_no_cols()), h = static_cast<int>(image.inq_no_rows());
    // The grey of the whole picture only serves the sweeps, which a face
    // found by the reduced passes spares.
    if (plain(image))
        return {};
    // The verification answers of this search only.
    struct Remembering {
        // Clears the answers at the start and on every way out, exceptions included. They carry no
        // mark of their picture, so one left over could answer for a rectangle of the next search.
        Models& m;
        explicit Remembering(Models& m) : m(m)
        {
            m.verified.clear();
            m.remember_verified = true;
        }
        ~Remembering()
        {
            m.remember_verified = false;
            m.verified.clear();
        }
    } remembering(*models);
    models->reduced_of = nullptr;
    std::vector<dlib::rect_detection> dets;
    find_face_boxes(image);
    // Settles the whole list gathered so far, so hits of a later pass can join or reshape earlier
    // groups. Rectangles that come out unchanged are then answered from the remembered
    // verifications.
    auto settled = [&]() {
        std::vector<VFaceResult> faces = settle(dets, w, h);
        return verify ? verify_faces(image, faces, t2, improve) : faces;
    };
    for (const bool pass_a : {true, false}) {
        // The upright profiles take part in the first pass just when verification follows to weed
        // out their false hits.
        run_reduced_pass(&dets, image, pass_a, pass_a && verify, threshold);
        std::vector<VFaceResult> faces = settled();
        if (!faces.empty())
            return filter_by_size(faces);
    }
    // Reached just when neither reduced pass left a face. The load replaces the reduced picture's
    // pyramid and its hits, while the detections gathered so far stay in dets.
    const double scale = load_full_resolution(image);
    for (int r = 0; r < 4; ++r) {
        run_sweep(&dets, r, threshold, scale);
        std::vector<VFaceResult> faces = settled();
        if (!faces.empty())
            return filter_by_size(faces);
    }
    return {};
}

std::vector<VFaceResult> VMultiViewFaceDLib::find_faces_thorough(const VImage& image, double t1, double t2)
{
    if (plain(image))
        return {};
    std::vector<dlib::rect_detection> dets;
    find_face_boxes(image);
    const double scale = load_full_resolution(image);
    // Runs the four sweeps whether or not an earlier one finds a face, and unlike the multi-view
    // search it does not drop small faces at the end.
    for (int r = 0; r < 4; ++r)
        run_sweep(&dets, r, t1, scale);
    std::vector<VFaceResult> faces = settle(dets, image.inq_no_cols(), image.inq_no_rows());
    if (!(t2 > s_no_verification))
        return faces;
    return verify_faces(image, faces, t2, false);
}

// --- Verification ------------------------------------------------------------------

namespace {

bool finite_rect(const VRect& r)
{
    return std::isfinite(r.center.x) && std::isfinite(r.center.y) && std::isfinite(r.width) &&
           std::isfinite(r.height) && std::isfinite(r.angle);
}

// Rectangles whose cut-outs are worth making: finite, at least a pixel,
// not absurdly far out or large.
bool usable(const VRect& r)
{
    return finite_rect(r) && r.width >= 1.0 && r.height >= 1.0 && r.width < 1e5 && r.height < 1e5 &&
           std::abs(r.center.x) < 1e6 && std::abs(r.center.y) < 1e6;
}

// The same rectangle, value for value.
bool same_rect(const VRect& a, const VRect& b)
{
    // Exact comparison is intended: the same detections run through the same arithmetic give the
    // same values, and a rectangle that changed at all needs a new verification.
    return a.center.x == b.center.x && a.center.y == b.center.y && a.width == b.width && a.height == b.height &&
           a.angle == b.angle;
}

VRect grown(const VRect& r, double f)
{
    return VRect(r.center, r.width * f, r.height * f, r.angle);
}

// The rectangle of the image cut out upright by a warp; to_image maps the
// patch's points back into the image.
VImage cut_upright(const VImage& image, const VRect& r, VTransform2DSim* to_image)
{
    // The size is rounded up to whole pixels and the source rectangle gets that same size, so the
    // warp turns and shifts without scaling, and lengths in the patch are lengths in the picture.
    const VRect upright(std::ceil(r.width), std::ceil(r.height));
    const VRect source(r.center, upright.width, upright.height, r.angle);
    const VTransform2DSim t(source, upright);
    *to_image = t.inq_inverse();
    return t.apply_to_image(image, upright);
}

}  // namespace

// The faces seen about a rectangle, in image pixels: face squares and their
// scores (the face box network's 0 .. 1, or the frontal filters' own).
struct VMultiViewFaceDLib::Evidence {
    // The two lists run in parallel: scores[k] belongs to squares[k].
    std::vector<VRect> squares;
    std::vector<double> scores;
};

namespace {

// The sides the frontal filters' faciness patches bring the rectangle to.
constexpr double evidence_face_side = 100.0;
// Their scores are asked down to this.
constexpr double evidence_floor = -1.0;
// The face box network's faciness: its score times the fit, less this.
constexpr double box_fit_offset = 0.3;

}  // namespace

VMultiViewFaceDLib::Evidence VMultiViewFaceDLib::inq_evidence(const VImage& image, const VRect& rect, double context)
{
    Evidence e;
    if (image.inq_no_rows() == 0 || image.inq_no_cols() == 0 || !usable(rect))
        return e;
    const VRect around = grown(rect, context);
    if (inq_has_face_boxes()) {
        VTransform2DSim to_image;
        const VImage patch = cut_upright(image, around, &to_image);
        // A patch of one grey level gives empty evidence, for which faciness_of answers s_no_face.
        if (plain(patch))
            return e;
        // The cut-out has already been turned upright by the rectangle's angle, so a single
        // upright pass is enough. The setting is put back at once because the searches rely on it.
        models->boxes.set_any_roll(false);
        const std::vector<FaceBox> found = models->boxes.detect(patch);
        models->boxes.set_any_roll(true);
        for (const FaceBox& b : found) {
            e.squares.push_back(to_image * s_box_square(b, true));
            e.scores.push_back(b.score);
        }
        return e;
    }
    // The frontal filters on the surroundings brought to a face of 100
    // pixels, on a pyramid of their own.
    const double f = evidence_face_side / std::max(rect.width, rect.height);
    const VRect small(around.center, around.width * f, around.height * f, around.angle);
    const VTransform2DSim to_small(around, VRect(std::ceil(small.width), std::ceil(small.height)));
    const VImage shrunk = to_small.apply_to_image(image, VRect(std::ceil(small.width), std::ceil(small.height)));
    if (shrunk.inq_no_rows() == 0 || !load_scanner(&models->patch_scanner, models->combined, grey_of(shrunk)))
        return e;
    const VTransform2DSim back = to_small.inq_inverse();
    for (std::size_t i = 0; i < models->components.size(); ++i) {
        const VFaceDetectorComponent& c = models->components[i];
        // Every frontal roll with a filter is run, since the patch is upright just as far as the
        // rectangle's angle is right.
        if (!(c.pose_code == "F") || models->filter_of[i] < 0)
            continue;
        std::vector<dlib::rect_detection> hits;
        run_component(models->patch_scanner, models->combined, models->filter_of[i], c.detector.get_overlap_tester(),
                      static_cast<unsigned long>(i), evidence_floor, &hits);
        for (const dlib::rect_detection& d : hits) {
            VRect r = convert_rect_from_dlib(d.rect);
            // The filter's box is upright; its angle comes from the component. The square is then
            // carried back to the picture, where faciness_of compares it with rectangles at their
            // own angles.
            r.angle = c.roll * M_PI / 180.0;
            e.squares.push_back(back * s_face_square(r, c.pose_code));
            e.scores.push_back(d.detection_confidence);
        }
    }
    return e;
}

double VMultiViewFaceDLib::faciness_of(const VImage& image, const VRect& rect, const Evidence& evidence)
{
    if (image.inq_no_rows() == 0 || image.inq_no_cols() == 0 || !usable(rect))
        return s_no_face;
    if (models->verifier.inq_is_loaded()) {
        const VImage patch = image.inq_cut_out_rect(rect);
        if (patch.inq_no_rows() == 0 || patch.inq_no_cols() == 0 || patch.inq_no_layers() == 0)
            return s_no_face;
        const int side = VFaceVerifierNetwork::s_input_side;
        cv::Mat small;
        // The verifier gets the first plane of the cut-out, brought to its fixed square input
        // whatever the shape of the rectangle.
        cv::resize(patch.to_cv_mat_uchar_vec()[0], small, cv::Size(side, side), 0.0, 0.0, cv::INTER_LINEAR);
        dlib::matrix<unsigned char> input(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                input(y, x) = small.at<unsigned char>(y, x);
        return models->verifier.inq_score(input);
    }
    // Must be the same choice as when the evidence was gathered, as the scores of the network and
    // of the filters are on different scales.
    const bool boxes = inq_has_face_boxes();
    double best = s_no_face;
    for (std::size_t k = 0; k < evidence.squares.size(); ++k) {
        // The exact overlap of the turned rectangles, less as their angles
        // part (cos^8: 0.61 at 20 degrees apart).
        const VRect& q = evidence.squares[k];
        if (!q.inq_intersects(rect))
            continue;
        const double both = q.inq_union_area(rect);
        // Cut off at 0 because the even power would hide the sign: two squares half a turn apart
        // have a cosine of -1, whose eighth power would count as perfect agreement.
        const double turn = std::max(0.0, std::cos(HLXVisionLib::VAngleMinusPiPi(q.angle - rect.angle)));
        const double fit = both > 0.0 ? q.inq_intersection_area(rect) / both * std::pow(turn, 8) : 0.0;
        if (!std::isfinite(fit) || !(fit > 0.0))
            continue;
        // The network's score is scaled by the fit: 0.9 at a fit of 0.5 gives 0.45 - 0.3 = 0.15.
        // The filters' score loses what is missing from a full fit: 0.6 at 0.5 gives 0.1. The best
        // square decides, so extra faces nearby do not lower the result.
        const double f = boxes ? evidence.scores[k] * fit - box_fit_offset : evidence.scores[k] - (1.0 - fit);
        best = std::max(best, f);
    }
    return best;
}

double VMultiViewFaceDLib::inq_faciness(const VImage& image, const VRect& rect)
{
    // The verifier scores the cut-out itself, so gathering evidence for it would be wasted work.
    if (models->verifier.inq_is_loaded())
        return faciness_of(image, rect, Evidence());
    return faciness_of(image, rect, inq_evidence(image, rect, s_faciness_context));
}

namespace {

// The scoring rectangle of a verification patch: its centre (whole
// pixels), 0.6 of its sides, upright.
VRect scoring_rect()
{
    const int side = VMultiViewFaceDLib::s_patch_size;
    const double share = VMultiViewFaceDLib::s_patch_face_share * side;
    return VRect(VPoint2D(side / 2, side / 2), share, share, 0.0);
}

}  // namespace

VImage VMultiViewFaceDLib::s_verification_patch(const VImage& image, const VRect& rect)
{
    // The answer for a rectangle that cannot be cut out, an even grey, is a valid patch in which
    // no face is found by the filters or the network.
    cv::Mat out(s_patch_size, s_patch_size, CV_8UC1, cv::Scalar(128));
    if (image.inq_no_rows() == 0 || image.inq_no_cols() == 0 || !usable(rect))
        return VImage(out, false);
    const VImage cut = image.inq_cut_out_rect(grown(rect, 2.0));
    if (cut.inq_no_rows() == 0 || cut.inq_no_cols() == 0)
        return VImage(out, false);
    const cv::Mat grey = grey_of(cut);
    cv::Mat values;
    // Resized as doubles so that the values are rounded once, at the end, and not before the
    // contrast is stretched as well.
    grey.convertTo(values, CV_64F);
    cv::resize(values, values, cv::Size(s_patch_size, s_patch_size), 0.0, 0.0, cv::INTER_LINEAR);
    cv::Scalar mean, deviation;
    cv::meanStdDev(values, mean, deviation);
    // A patch of one level has no deviation to divide by: it stays 128.
    if (!(deviation[0] > 1e-9) || !std::isfinite(deviation[0]) || !std::isfinite(mean[0]))
        return VImage(out, false);
    // Brings the patch to mean 128 and deviation 50, so that lighting and contrast weigh less in
    // the score. A pixel one deviation above the mean becomes 178; one three above would be 278
    // and is held at 255 by the conversion.
    values = (values - mean[0]) * (50.0 / deviation[0]) + 128.0;
    values.convertTo(out, CV_8UC1);
    return VImage(out, false);
}

std::vector<VFaceResult> VMultiViewFaceDLib::verify_faces(const VImage& image, std::vector<VFaceResult> faces,
                                                          double threshold, bool improve)
{
    std::vector<VFaceResult> kept;
    const VRect r = scoring_rect();
    for (VFaceResult& face : faces) {
        if (!usable(face.rect))
            continue;
        const Models::Verified* known = nullptr;
        for (const Models::Verified& v : models->verified)
            if (same_rect(v.rect, face.rect) && v.threshold == threshold && v.improve == improve) {
                known = &v;
                break;
            }
        if (known) {
            // Remembered refusals count too: a rectangle that failed in an earlier pass is dropped
            // here without new patches.
            if (!(known->faciness > threshold))
                continue;
            face.faciness = known->faciness;
            face.rect = known->improved;
            kept.push_back(face);
            continue;
        }
        const VImage patch = s_verification_patch(image, face.rect);
        // The patch's evidence serves its faciness and its improvement.
        const Evidence evidence =
            models->verifier.inq_is_loaded() ? Evidence() : inq_evidence(patch, r, s_faciness_context);
        // The mean of the patch and its mirror image, which evens out a scorer's leaning to one
        // side: 0.4 and 0.2 give 0.3. The mirrored patch is a different picture and gathers
        // evidence of its own.
        const double f = 0.5 * faciness_of(patch, r, evidence) + 0.5 * inq_faciness(patch.inq_flip_x(), r);
        // Kept before the improvement overwrites the rectangle, because the next settlement asks
        // with this one.
        const VRect asked = face.rect;
        if (f > threshold) {
            face.faciness = f;
            if (improve)
                face.rect = VTransform2DSim(r, face.rect) * improve_face_rect(patch, r, evidence);
            kept.push_back(face);
        }
        if (models->remember_verified)
            models->verified.push_back(Models::Verified{asked, threshold, improve, f, face.rect});
    }
    if (kept.size() < 2)
        return kept;
    std::vector<VFaceResult> out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        bool beaten = false;
        // Of two faces where one lies inside the other, the one with the lower faciness goes,
        // whichever is the larger. Equal scores leave both. The comparison runs over the whole
        // kept list, so a beaten face can still beat another.
        for (std::size_t j = 0; j < kept.size() && !beaten; ++j)
            beaten = j != i && kept[j].faciness > kept[i].faciness &&
                     (kept[i].rect.inq_is_inside(kept[j].rect) || kept[j].rect.inq_is_inside(kept[i].rect));
        if (!beaten)
            out.push_back(kept[i]);
    }
    return out;
}

VRect VMultiViewFaceDLib::improve_face_rect(const VImage& image, const VRect& rect)
{
    if (!usable(rect))
        return rect;
    return improve_face_rect(image, rect,
                             models->verifier.inq_is_loaded() ? Evidence()
                                                              : inq_evidence(image, rect, s_faciness_context));
}

VRect VMultiViewFaceDLib::improve_face_rect(const VImage& image, const VRect& rect, const Evidence& evidence)
{
    if (!usable(rect))
        return rect;
    // Maps the best candidate so far onto the rectangle, so its inverse applied to the rectangle
    // gives that candidate back. While nothing has scored better, it leaves the rectangle as it
    // was.
    VTransform2DSim best_t;
    double best = faciness_of(image, rect, evidence);
    auto consider = [&](const VRect& candidate) {
        const double f = faciness_of(image, candidate, evidence);
        // Strictly better, so a tie keeps the earlier candidate, and evidence that scores nothing
        // returns the rectangle unchanged.
        if (f > best) {
            best = f;
            best_t = VTransform2DSim(candidate, rect);
        }
    };
    // Three greedy stages follow: angle, then size, then position, each starting from the best of
    // the one before. That makes 7 + 7 + 25 candidates, where trying the stages in combination
    // would need 1225.
    for (const int degrees : {-15, -10, -5, 0, 5, 10, 15}) {
        VRect c = rect;
        c.angle = rect.angle + degrees * M_PI / 180.0;
        consider(c);
    }
    VRect base = best_t.inq_inverse() * rect;
    // Adding 0.1 repeatedly gathers rounding error; the small allowance keeps the seventh size,
    // 1.3, from being lost to it.
    for (double s = 0.7; s <= 1.3 + 1e-9; s += 0.1) {
        VRect c = base;
        c.width = base.width * s;
        c.height = base.height * s;
        consider(c);
    }
    base = best_t.inq_inverse() * rect;
    for (const double dx : {-0.2, -0.1, 0.0, 0.1, 0.2})
        for (const double dy : {-0.2, -0.1, 0.0, 0.1, 0.2})
            consider(base + VPoint2D(dx * base.width, dy * base.height));
    return best_t.inq_inverse() * rect;
}

std::vector<VFaceResult> VMultiViewFaceDLib::improve_face_rects(const VImage& image, std::vector<VFaceResult> faces)
{
    const VRect r = scoring_rect();
    for (VFaceResult& face : faces) {
        // A rectangle that cannot be cut out is passed over unchanged, so the faces keep their
        // number and order.
        if (!usable(face.rect))
            continue;
        const VImage patch = s_verification_patch(image, face.rect);
        face.rect = VTransform2DSim(r, face.rect) * improve_face_rect(patch, r);
    }
    return faces;
}

int VMultiViewFaceDLib::select_most_facey_face_index(const std::vector<VFaceResult>& faces)
{
    // Stays -1 for an empty list or when no faciness is above s_no_verification, so callers must
    // test it before indexing. Of equal faces the first is chosen.
    int best = -1;
    double best_f = s_no_verification;
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i].faciness > best_f) {
            best_f = faces[i].faciness;
            best = static_cast<int>(i);
        }
    return best;
}

// --- The guided searches ---------------------------------------------------------------

bool VMultiViewFaceDLib::closer_to_scale_guess(int a, int b) const
{
    const double g = std::max(1, current_face_size_guess);
    // The size ratio turned to be at least 1 in both directions, so half and double the guess are
    // equally far. With a guess of 200, both 100 and 400 give 2, and 300 with 1.5 comes before
    // them. The lower bounds of 1 avoid a division by zero.
    auto ratio = [g](int x) {
        const double r = x / g;
        return r < 1.0 ? g / std::max(x, 1) : r;
    };
    return ratio(a) < ratio(b);
}

std::vector<int> VMultiViewFaceDLib::inq_search_sizes(int width, int height, VPoint2D click, int guess)
{
    // Stored in the object because closer_to_scale_guess, the order used by the sort below, reads
    // it from there.
    current_face_size_guess = guess;
    std::vector<int> sizes{s_crop_size};
    const VRect picture = VRect::image_rect(width, height);
    // The squares grow by a quarter each time and are cut to whole pixels: 166, 207, 258, 322 and
    // so on. The first one to leave the picture ends the list, as larger ones about the same click
    // would leave it too. s_crop_size is in the list without this test, so the list is not empty.
    for (int d = 166; d > 0 && d <= 2 * std::max(width, height) + 2; d = static_cast<int>(d / 0.8)) {
        const VRect square(click, d, d, 0.0);
        if (square.inq_min_x() < picture.inq_min_x() || square.inq_min_y() < picture.inq_min_y() ||
            square.inq_max_x() > picture.inq_max_x() || square.inq_max_y() > picture.inq_max_y())
            break;
        sizes.push_back(d);
    }
    std::stable_sort(sizes.begin(), sizes.end(), [this](int a, int b) { return closer_to_scale_guess(a, b); });
    return sizes;
}

VFaceResult VMultiViewFaceDLib::scale_and_detect(const VImage& image, const VRect& source, const VRect& destination,
                                                 bool score_when_empty)
{
    VFaceResult result;
    if (image.inq_no_rows() == 0 || image.inq_no_cols() == 0 || !usable(source) || !usable(destination))
        return result;
    const VTransform2DSim m(source, destination);
    const VImage crop = m.apply_to_image(image, destination);
    if (crop.inq_no_rows() == 0 || crop.inq_no_cols() == 0)
        return result;
    const std::vector<VFaceResult> faces = find_faces_mview(crop, s_crop_threshold);
    if (faces.empty()) {
        // The rectangle is left unset, so the caller still sees an empty result; the faciness
        // alone lets find_face_from_click rank its guesses.
        if (score_when_empty)
            result.faciness = 0.8 * inq_faciness(crop, VRect(crop));
        return result;
    }
    const VPoint2D centre(static_cast<int>(crop.inq_no_cols() / 2), static_cast<int>(crop.inq_no_rows() / 2));
    std::size_t nearest = 0;
    double nearest_d = std::numeric_limits<double>::max();
    for (std::size_t k = 0; k < faces.size(); ++k) {
        // The click lies at the middle of the crop, so of several faces the one nearest the middle
        // is meant; of equal distances the first is taken.
        const double d = std::hypot(faces[k].rect.center.x - centre.x, faces[k].rect.center.y - centre.y);
        if (d < nearest_d) {
            nearest_d = d;
            nearest = k;
        }
    }
    result = faces[nearest];
    // The crop's own pixels mean nothing to the caller, so the face is taken back through the
    // inverse of the map that made the crop.
    result.rect = m.inq_inverse() * result.rect;
    return result;
}

VFaceResult VMultiViewFaceDLib::find_face_from_click(const VImage& image, VPoint2D click, int face_size, VRect* guess)
{
    const int w = static_cast<int>(image.inq_no_cols()), h = static_cast<int>(image.inq_no_rows());
    if (w == 0 || h == 0 || !std::isfinite(click.x) || !std::isfinite(click.y))
        return VFaceResult();
    // A size from the caller comes first, then the one remembered from an earlier click. Failing
    // both, a third of the shorter side is taken but at least 80: a 900 by 600 picture starts at
    // 200, a 150 by 150 one at 80.
    if (face_size < 1)
        face_size = remembered_face_size;
    if (face_size < 1) {
        face_size = std::max(80, std::min(w, h) / 3);
        remembered_face_size = face_size;
    }
    const std::vector<int> sizes = inq_search_sizes(w, h, click, face_size);
    const VRect destination(VPoint2D(66, 66), s_crop_size, s_crop_size, 0.0);
    double best_guess = -1e10;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const VRect square(click, sizes[i], sizes[i], 0.0);
        VFaceResult r = scale_and_detect(image, square, destination, guess != nullptr);
        if (!r.inq_is_empty()) {
            // A face found at one size is checked against the next size in the order, and the
            // second wins a tie. The size remembered is the one that first found the face, even
            // when the second is returned.
            if (i + 1 < sizes.size()) {
                const VFaceResult next =
                    scale_and_detect(image, VRect(click, sizes[i + 1], sizes[i + 1], 0.0), destination, false);
                if (!next.inq_is_empty() && next.faciness >= r.faciness)
                    r = next;
            }
            remembered_face_size = sizes[i];
            return r;
        }
        // Just when no size finds a face does the loop go on to the end; the guess is then the
        // square whose crop scored highest. It may have been written before a later size succeeds,
        // so callers should look at the returned face first.
        if (guess && r.faciness > best_guess) {
            *guess = VRect(click, sizes[i] * 0.8, sizes[i] * 0.8, 0.0);
            best_guess = r.faciness;
        }
    }
    return VFaceResult();
}

VFaceResult VMultiViewFaceDLib::find_face_from_two_clicks(const VImage& image, VPoint2D first, VPoint2D second)
{
    const double distance = std::hypot(second.x - first.x, second.y - first.y);
    // Clicks under a pixel apart span no square to search.
    if (image.inq_no_rows() == 0 || image.inq_no_cols() == 0 || !std::isfinite(distance) || distance < 1.0 ||
        distance > 1e5)
        return VFaceResult();
    // The clicks stand for the centre of a unit square and a point a quarter of its side further
    // down, so the square's side is four times their distance. Clicks at (100, 100) and (100, 140)
    // give an upright square of 160 about (100, 100); a slanting pair turns it.
    const VTransform2DSim to_clicks(VPoint2D(0.5, 0.5), VPoint2D(0.5, 0.75), first, second);
    const VRect q = to_clicks * VRect(VPoint2D(0.5, 0.5), 1.0, 1.0, 0.0);
    const VImage patch = image.inq_cut_out_rect(q);
    if (patch.inq_no_rows() == 0 || patch.inq_no_cols() == 0)
        return VFaceResult();
    const double a = static_cast<double>(s_patch_size) / patch.inq_no_cols();
    const VImage resized = patch.inq_resize(a);
    const VRect c0(VPoint2D(static_cast<int>(resized.inq_no_cols() / 2), static_cast<int>(resized.inq_no_rows() / 2)),
                   130.0, 130.0, 0.0);
    // The middle square is the answer when no detected face overlaps it by more than 0.2, so two
    // valid clicks give a rectangle even without a detection.
    VFaceResult result;
    result.rect = c0;
    double best = 0.2;
    for (const VFaceResult& f : find_faces_thorough(resized, s_crop_threshold, 0.0)) {
        const double overlap = f.rect.inq_overlap_measure(c0);
        if (overlap > best) {
            best = overlap;
            result = f;
        }
    }
    // Goes back in two steps: dividing by a returns to the pixels of the cut-out, and the
    // transform places the cut-out on the square spanned by the clicks. The width is read after
    // that, in pixels of the picture.
    result.rect = VTransform2DSim(VRect(patch), q) * (result.rect / a);
    result.face_width = result.rect.width;
    return result;
}

}  // namespace HLXFaceLib
