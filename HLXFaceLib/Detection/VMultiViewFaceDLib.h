// VMultiViewFaceDLib: the face detector: a bank of HOG detectors, one per
// pose family and in-plane roll, run over one shared feature pyramid, the
// searches over the whole picture built on it, and the face markup's
// search for a face at a click.
//
// The bank: seven pose families in load order, F (yaw 0), L (-35), R (35),
// LP (-75), RP (75), A (pitch -30) and B (pitch 30), each at rolls 0, 15,
// ..., 345 degrees: 168 components. A component's filter is read from the
// data folder's "data/img_" + its code + ".dat" (VFaceDetectorFileCode) in
// dlib's serialisation format; a component without a file has no filter
// and finds nothing. Rolls carry VRect's sign: positive turns the face
// clockwise on screen. A family L face has its nose towards the picture's
// left. The filters present (tools/face_detector_bank writes dlib's five
// frontal filters) are combined into one dlib detector, so that one
// pyramid serves them all; each runs alone on it as dlib runs a one-filter
// detector (its threshold term taken off the score, then dlib's overlap
// suppression among its own hits).
//
// A search runs (pose family, roll) pairs on a loaded picture, gathers the
// detections in one list, sorts it by score, drops boxes lying more than
// half outside the picture, merges each box into the first kept box it
// overlaps by more than 0.25 (VRect::inq_overlap_measure), and makes a
// face of every kept box from the trimmed means (10 %) of its group's
// boxes and poses. Each face rectangle is then carried to the face square
// of the face markup (upper and lower edge middles at forehead and chin)
// by its family's box factors.
//
// A second family of faces stands beside the filters: the face box network
// (FaceBoxDetector), run once per search on the input picture when it is
// installed. Each of its faces joins the component nearest its roll (the
// eye line) and family (F, L, R, LP or RP by the nose tip's offset from
// the eye midpoint over the eye distance), with its box carried into the
// frame of the filters' boxes and its score mapped onto theirs, and runs
// whenever that component runs. A face too small in the network's input for
// its keypoints to tell family and roll (s_small_box_input_width) takes them
// from the network run again on a cut-out about it, where the face is a
// quarter of the input, turned upright by quarter turns: the mean keypoints
// of the cut-out and its mirror.
//
// Verification scores a rectangle's faciness: the verifier network
// (VFaceVerifierNetwork, "data/img_h1uu.dat") when the data folder has
// one; else the face box network on the rectangle's surroundings, rising
// as the rectangle fits the face it finds there and negative without one;
// without that network, the best score of the frontal filters there.
//
// The click search (find_face_from_click) cuts a 133 x 133 crop out of the
// square of each candidate size around the click, 133 first, then 166 and
// on by factors of 1 / 0.8 while the square fits in the picture, tried in
// the order of their closeness to a guessed face size, and runs the
// multi-view search on it; the first size that gives a face ends the
// search (after one more size is tried), and it is remembered for the next
// search. The two-click search looks in the square the two clicks span.
//
// The constructor reads the bank and the verifier from the data folder's
// "data/" and throws HLXVisionLib::VException naming the file when a bank
// file present or the verifier present cannot be read, or when the folder
// holds no bank file at all. All points and rectangles are top-down pixels
// of the image passed. One thread at a time.
//
// The full-resolution runs of a picture of more than the working-size cap
// (set_max_search_pixels; 24 megapixels, a 6000 x 4000 camera picture,
// unless set) scan it shrunk to that many pixels; a picture of one grey
// level holds no face and is not scanned. A component's hits on a loaded
// pyramid are kept for the runs of the same roll that follow. The
// components a pass or sweep runs scan the pyramid side by side on
// OpenCV's threads (one after the other with one thread); their hits join
// in the same order either way. The two reduced passes of a search share
// the reduced picture's pyramid, and a face a settlement verified is not
// verified again by the settlements after it in the same search.
//
// Reading the models takes a moment. The program
// starts that at launch on a thread of its own (preload); the first
// detector made for that folder afterwards takes what it read (waiting for
// it if it is not done), with the same exception when the read failed.
// Later detectors read their own. On its way out the program ends the
// preload (end_preload): a read still running is waited for. A detector
// made once serves search after search (VFaceDetectorPool lends them out);
// reset_searches brings it back to the state it was made in.
#pragma once

#include "HLXFaceLib/Detection/VFaceDetectorComponent.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <memory>
#include <utility>
#include <vector>

namespace cv {
class Mat;
}


namespace HLXVisionLib {
class VImage;
}

namespace HLXFaceLib {

class FaceBox;

class VMultiViewFaceDLib
{
public:
    // The 68-point landmark model's file name in the data folder (the
    // landmark code reads it; the detector does not).
    static const char* const s_predictor_name;  // "shape_predictor_68_face_landmarks.dat"
    // The side of the click search's crops.
    static constexpr int s_crop_size = 133;

    explicit VMultiViewFaceDLib(const HLXVisionLib::VString& data_folder);
    // Starts reading the models of the data folder on another thread for
    // the next detector made for that folder; a read already started for
    // another folder is replaced. Nothing after end_preload.
    static void preload(const HLXVisionLib::VString& data_folder);
    // Waits for a read still running and drops what the preload read and
    // nobody took; later preloads start nothing (a detector then reads its
    // own models). The program calls it on its way out, while OpenCV and Qt
    // are whole; the first preload also has it called in
    // ~QCoreApplication, before static destruction. A second call does
    // nothing.
    static void end_preload();
    ~VMultiViewFaceDLib();
    VMultiViewFaceDLib(const VMultiViewFaceDLib&) = delete;
    VMultiViewFaceDLib& operator=(const VMultiViewFaceDLib&) = delete;

    // --- The bank ---------------------------------------------------------------
    // Appends the 24 components of one family (rolls 0 .. 345), each with
    // the filter of its file in folder when there is one; throws
    // VException with the path when a file present cannot be read or its
    // scanner differs from the bank's first.
    void load_detectors(const HLXVisionLib::VString& folder, const char* pose_code, double yaw, double pitch);
    const std::vector<VFaceDetectorComponent>& inq_components() const;
    // One detector file: version 2 of dlib's object_detector over the
    // bank's scanner, without a stored pyramid, 1 to 16 filters of the
    // scanner's length, finite weights, at most 64 MB; anything else
    // throws VException with the path (sizes it claims are checked before
    // anything is allocated for them).
    static VFaceDetectorComponent::Detector s_read_detector_file(const HLXVisionLib::VString& path);
    // The number of components that hold a filter.
    int inq_no_filters() const;
    // Loads the picture (grey; three layers through
    // VImage::inq_rgb_to_gray, others by their first) and builds its
    // feature pyramid for the runs that follow, without the face box
    // network's faces of an earlier search; a picture of one grey level
    // loads nothing.
    void process_image(const HLXVisionLib::VImage& image);
    // Appends the hits of every component of the family at the roll in
    // degrees (negative ones taken + 360; 360 and above select nothing),
    // score minus the component's threshold term above threshold, each box
    // coordinate c mapped to (c - offset) / scale truncated towards zero;
    // LP and RP boxes then narrowed towards the face (centre at 0.2 or 0.8
    // of the width and half the height, sides x 5/6).
    void find_faces_internal(std::vector<dlib::rect_detection>* detections, const HLXVisionLib::VString& pose_code,
                             int roll, double threshold, double scale, int offset);
    // The detections (sorted best first) without those more than half
    // outside image_rect, each other one merged into the first kept one it
    // overlaps by more than 0.25; the groups go to inq_member_groups.
    std::vector<dlib::rect_detection> remove_overlaps(std::vector<dlib::rect_detection> detections,
                                                      const HLXVisionLib::VRect& image_rect);
    // For each kept detection, the indices into the sorted list of the
    // detections merged into it, its own first.
    const std::vector<std::vector<int>>& inq_member_groups() const { return member_groups; }
    // One face per kept detection: the detector's pose, the trimmed means
    // of the group's boxes and angles; the rectangle as dlib gives it
    // (angle mean_roll), before the box factors.
    std::vector<VFaceResult> convert_results(const std::vector<dlib::rect_detection>& kept,
                                             const std::vector<dlib::rect_detection>& all) const;
    // The faces wider than half of the widest (whole pixels); lists of
    // fewer than two faces unchanged.
    static std::vector<VFaceResult> filter_by_size(std::vector<VFaceResult> faces);
    // A profile family's box narrowed towards the face: the centre at 0.2
    // (LP) or 0.8 (RP) of the width and half the height, the sides x 5/6,
    // the bounds truncated towards zero.
    static dlib::rectangle s_narrow_profile(const dlib::rectangle& box, bool left_profile);
    // Centre ((left + right) / 2, (top + bottom) / 2), width right - left,
    // height bottom - top, angle 0.
    static HLXVisionLib::VRect convert_rect_from_dlib(const dlib::rectangle& r);
    // The face square of a face rectangle found by a family's filters: the
    // side the rectangle's width times the family's scale, the centre moved
    // down the face by its offset times the width.
    static HLXVisionLib::VRect s_face_square(const HLXVisionLib::VRect& rect, const HLXVisionLib::VString& pose_code);
    // The component a face of the face box network joins: the family by
    // the nose tip's offset, the roll nearest the eye line's; -1 when its
    // keypoints give none.
    static int s_box_component(const FaceBox& box);
    // The face square of a face box network's face (side and offset by
    // its box width, turned by its roll), by the search's factors or the
    // faciness cut-outs'.
    static HLXVisionLib::VRect s_box_square(const FaceBox& box, bool cut_out = false);

    // --- The searches --------------------------------------------------------------
    // Full resolution, F at 0, threshold 0.
    std::vector<VFaceResult> find_faces_simple(const HLXVisionLib::VImage& image);
    // Full resolution, F at 0, 30 and 330, L and R at 0; the size filter.
    std::vector<VFaceResult> find_faces_dlib(const HLXVisionLib::VImage& image, double threshold);
    // Passes A (F, L, R within 45 degrees of upright) and B (F at 60, 300,
    // 90, 270) on the picture reduced to a longer side of 150 and padded by
    // reflection, then the four full-resolution sweeps; the first pass or
    // sweep that yields a face ends the search (size filter).
    std::vector<VFaceResult> find_faces_mview(const HLXVisionLib::VImage& image, double threshold);
    // As find_faces_mview, with RP and LP at 0 in pass A, each settlement
    // verified (verify_faces with t2 and improve) before it counts.
    std::vector<VFaceResult> find_faces_mview_verify(const HLXVisionLib::VImage& image, double threshold, double t2,
                                                     bool improve);
    // The four full-resolution sweeps (F from -120 to 120 degrees by 15,
    // the other families from -90 to 90 by 30), settled once; with t2
    // above -100 the faces are verified with it (no improvement).
    std::vector<VFaceResult> find_faces_thorough(const HLXVisionLib::VImage& image, double t1, double t2);

    // --- Verification ------------------------------------------------------------
    // How face-like the rectangle of the image is (see the class comment);
    // s_no_face for an empty image or rectangle.
    double inq_faciness(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& rect);
    // The faces whose faciness (the mean of the face's 200 x 200 patch and
    // its mirror, normalised) exceeds the threshold, with it; improve
    // moves each kept rectangle by improve_face_rect. Of two kept faces one
    // inside the other, the one of lower faciness goes.
    std::vector<VFaceResult> verify_faces(const HLXVisionLib::VImage& image, std::vector<VFaceResult> faces,
                                          double threshold, bool improve);
    // The greedy search for a better rectangle: turns, then scales, then
    // shifts of the best so far (40 faciness evaluations).
    HLXVisionLib::VRect improve_face_rect(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& rect);
    // Every face's rectangle improved as verify_faces does, none dropped.
    std::vector<VFaceResult> improve_face_rects(const HLXVisionLib::VImage& image, std::vector<VFaceResult> faces);
    // The first face of the highest faciness above -100; -1 when none.
    static int select_most_facey_face_index(const std::vector<VFaceResult>& faces);
    // The normalised grey patch of verification: the face rectangle with
    // width and height doubled, cut out upright, 200 x 200, (v - mean) /
    // deviation x 50 + 128; a patch of one level is 128 everywhere.
    static HLXVisionLib::VImage s_verification_patch(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& rect);
    // Whether a verifier network was read.
    bool inq_has_verifier() const;
    // Whether the face box network takes part.
    bool inq_has_face_boxes() const;
    // Off: the face box network takes no part, as when it is not installed.
    void set_face_boxes(bool on);
    // The face box network's faces of the picture as a search files them:
    // weight_index the component, the rectangle in the filters' frame, the
    // score on theirs; empty without the network. They replace those of
    // the search before.
    std::vector<dlib::rect_detection> inq_face_box_detections(const HLXVisionLib::VImage& image);

    // --- The guided searches ---------------------------------------------------------
    // The face at the click; an empty result when none is found. A size
    // below 1 takes the remembered size, else a third of the smaller image
    // side, at least 80. When guess is given and no face is found, it
    // receives the candidate square (x 0.8) that scored best. A click that
    // is not finite finds nothing.
    VFaceResult find_face_from_click(const HLXVisionLib::VImage& image, HLXVisionLib::VPoint2D click, int face_size,
                                     HLXVisionLib::VRect* guess);
    // The multi-view search on the crop that maps the source square onto
    // the destination square; the face nearest the crop's centre carried
    // back. Without a face, an empty result whose faciness, when asked for,
    // is 0.8 of the crop's.
    VFaceResult scale_and_detect(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& source,
                                 const HLXVisionLib::VRect& destination, bool score_when_empty);
    // The size ordering of the click search: the ratio to the current size
    // guess (or its inverse, whichever is at least 1), smaller first.
    bool closer_to_scale_guess(int a, int b) const;
    // The face in the square centred on the first click, side four times
    // the clicks' distance, the second click a quarter side below the
    // centre; without one, that square's 130/200 centre square carried
    // back. Clicks under a pixel apart, or not finite, give an empty result.
    VFaceResult find_face_from_two_clicks(const HLXVisionLib::VImage& image, HLXVisionLib::VPoint2D first,
                                          HLXVisionLib::VPoint2D second);

    // Back to the state of a detector just made on its folder: no
    // remembered click-search face size, the default working-size cap, the
    // face box network taking part when installed, no picture loaded.
    void reset_searches();

    // Pictures above this many pixels are searched shrunk to it.
    void set_max_search_pixels(double pixels);
    double inq_max_search_pixels() const { return max_search_pixels; }

    // The candidate square sizes around the click, in search order, with
    // the size guess set to guess.
    std::vector<int> inq_search_sizes(int width, int height, HLXVisionLib::VPoint2D click, int guess);
    int inq_remembered_face_size() const { return remembered_face_size; }

    // Detections overlapping a kept one by more than this merge into it.
    static constexpr double s_merge_overlap = 0.25;
    // The longer side of the reduced passes' picture. The stand-in filters
    // (dlib's frontal ones) see faces of 80 pixels and up: at 300 the
    // passes find faces from about a quarter of the picture's longer side
    // (a click search's crop holds faces from 35 of its 133 pixels), where
    // at 150 a smaller face gave boxes of the filters' smallest size.
    static constexpr double s_reduced_side = 300.0;
    // Verification thresholds at or below this verify nothing.
    static constexpr double s_no_verification = -100.0;
    // The frontal family's face square: side over box width, centre shift
    // down the face over box width.
    static constexpr double s_frontal_square_scale = 1.08;
    static constexpr double s_frontal_square_offset = 0.0;
    // The face box network's face square: side over its box's width,
    // centre shift down the face over that width; the means over the faces
    // of marks.json (astronaut 1.05 and -0.03, Messi 0.91 and -0.06, the
    // left basketball player 1.5 and 0.0).
    static constexpr double s_box_square_scale = 1.15;
    static constexpr double s_box_square_offset = 0.0;
    // The same on the faciness's cut-outs, where the face fills a third of
    // the network's input and its boxes come out larger: astronaut 0.93
    // and 0.05, Messi 1.0 and -0.09, the basketball player 1.23 and -0.05.
    // The offsets' mean (-0.03; -0.08 without the astronaut) lies well
    // within their spread and is left at 0, as the whole picture's is.
    static constexpr double s_box_patch_square_scale = 1.05;
    static constexpr double s_box_patch_square_offset = 0.0;
    // The surroundings of a rectangle the faciness looks at, over its size.
    static constexpr double s_faciness_context = 3.0;
    // The face box network's score p (0 .. 1, the face mesh's face score of
    // the box) on the filters' scale: s_box_score_gain x (p -
    // s_box_score_even), so that the thresholds -0.5, -0.25 and 0 ask p
    // above 0.9, 0.925 and 0.95. Faces score near 1; a cat's face scores
    // 0.89, a coffee cup's rim 0.70.
    static constexpr double s_box_score_gain = 10.0;
    static constexpr double s_box_score_even = 0.95;
    // The nose tip's offset from the eye midpoint along the eye line, over
    // the eye distance, from which a face box is turned (L, R) and in
    // profile (LP, RP).
    static constexpr double s_turned_nose_offset = 0.12;
    static constexpr double s_profile_nose_offset = 0.4;
    // A face box network face narrower than this in the network's input
    // is filed by the keypoints the network finds on a cut-out about it.
    // Two cells of the network's finer anchor grid (16 pixels a cell): the
    // eye distance is about half the box's width, so the first family step
    // (s_turned_nose_offset of it) comes to under two input pixels on
    // smaller faces. The faces of astronaut.png, face_swapped.jpg,
    // faceDetection.png and julia_facedetect_sample.jpg shrunk to 8 - 28
    // pixels of the input came out anywhere from LP to R and up to 30
    // degrees off; from 32 pixels on, within a family step and a roll step
    // of their own picture's answer.
    static constexpr double s_small_box_input_width = 32.0;
    // That cut-out's side over the box's longer side: the face a quarter
    // of the network's input, as large as the faces it places well.
    static constexpr double s_small_box_cut_out = 4.0;
    // The score threshold of a detection in a crop.
    static constexpr double s_crop_threshold = -0.25;
    // The faciness of no face at all.
    static constexpr double s_no_face = -2.0;
    // The side of the verification patch and its scoring square's share.
    static constexpr int s_patch_size = 200;
    static constexpr double s_patch_face_share = 0.6;
    // The default working-size cap: a 24-megapixel camera picture (6000 x
    // 4000) is searched at its own size.
    static constexpr double s_default_max_search_pixels = 24.0e6;

private:
    // Sorts, removes overlaps against the input picture, converts and
    // carries the rectangles to face squares.
    std::vector<VFaceResult> settle(std::vector<dlib::rect_detection> detections, int width, int height);
    // The four sweeps' runs at full resolution (sweep r of 0 .. 3).
    void run_sweep(std::vector<dlib::rect_detection>* detections, int r, double threshold, double scale);
    // The reduced picture's runs: pass A (with_profiles adds RP and LP at
    // 0) or pass B.
    void run_reduced_pass(std::vector<dlib::rect_detection>* detections, const HLXVisionLib::VImage& image,
                          bool pass_a, bool with_profiles, double threshold);

    // The picture's pyramid for the runs that follow, the face box
    // network's faces kept.
    void load_pyramid(const HLXVisionLib::VImage& image);
    // The same from the picture's 8-bit grey.
    void load_grey_pyramid(const cv::Mat& grey);
    // Scans the loaded pyramid with every component of the (pose family,
    // roll) runs whose hits at the threshold are not known yet, side by
    // side; find_faces_internal then takes the hits kept.
    void scan_components(const std::vector<std::pair<const char*, int>>& runs, double threshold);
    // The multi-view search, verified or not.
    std::vector<VFaceResult> mview_search(const HLXVisionLib::VImage& image, double threshold, bool verify, double t2,
                                          bool improve);
    // The sweeps' picture loaded (the input's grey, or the input shrunk to
    // the cap); its scale.
    double load_full_resolution(const HLXVisionLib::VImage& image);
    // The face box network's faces of the picture, as detections, for the
    // runs of this search; cleared without the network.
    void find_face_boxes(const HLXVisionLib::VImage& image);
    // The box with the keypoints the face box network finds on a cut-out
    // about it (s_small_box_cut_out) turned upright by the quarter turns
    // nearest its roll and on that cut-out's mirror, their mean (the
    // nearest face within half the box's width of each; one upright pass
    // each, the network's own scores); the box as it is when neither holds
    // one.
    FaceBox refound_box(const HLXVisionLib::VImage& image, const FaceBox& box);
    struct Evidence;
    // The faces seen about the rectangle (its surroundings of factor
    // context), in image pixels.
    Evidence inq_evidence(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& rect, double context);
    // improve_face_rect on the evidence seen about the rectangle: every
    // candidate is scored against the faces found once on the start's
    // surroundings, which hold the candidates' faces too. Run again on each
    // candidate's own cut-out, the face box network costs about 35 times as
    // much (1.3 s an improvement on one thread against 37 ms, a verified
    // search of five faces 11 times as long), and the few pixels its face
    // wanders from one cut-out to the next decide between candidates that
    // lie nearly as close to the face: the astronaut's rectangle moved left
    // and turned came back 5 degrees off in place of 0.
    HLXVisionLib::VRect improve_face_rect(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& rect,
                                          const Evidence& evidence);
    // The faciness of the rectangle from the verifier network, or from the
    // evidence.
    double faciness_of(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& rect, const Evidence& evidence);

    struct Models;
    // The models of the data folder, read now; throws as the constructor.
    static std::unique_ptr<Models> load_models(const HLXVisionLib::VString& data_folder);
    // What a preload of that folder read (null when there was none).
    static std::unique_ptr<Models> take_preloaded(const HLXVisionLib::VString& data_folder);
    std::unique_ptr<Models> models;
    std::vector<std::vector<int>> member_groups;
    int remembered_face_size = 0;
    int current_face_size_guess = 0;
    double max_search_pixels = s_default_max_search_pixels;
};

}  // namespace HLXFaceLib
