// EyeCropAttributes: the face attribute estimator's answers for a face given
// only by its two outer eye corners, in place of the trained face
// classifiers when their model files are not installed.
//
// The estimator sees a square of crop_eye_distances eye distances, turned
// with the eye line and centred centre_below of its side below the eyes'
// midpoint (towards the mouth), once as it is and once mirrored left to
// right; the two answers are averaged. The square is what the estimator
// sees from a face's whole landmark box (1.8 times its longer side) on
// average over the face meshes of lfw_subset's faces (3.36 outer eye
// distances, its centre 0.106 of its side below the eyes). Only the
// square's part of the picture is read.
//
// Ages become the probability of an adult by a logistic step of width
// adult_step_years about adult_age_years.
//
// Threads: when OpenCV gives the caller a team, the square and its mirror
// run side by side, the mirror on a second estimator of its own (its graph
// read the first time a team estimates, some 5 ms, about 1 MB of heap),
// each computing as on the caller's team: the answers are those of the two
// runs one after the other, bit for bit. The mirror runs on a thread of
// this object's own, made with the second estimator and waiting passively
// between squares: a two-stripe loop on the OpenMP team woke every worker
// of the team for one (on 15 threads some 0.3 ms a face, a fifth of the
// networks' time). When the thread has not started the mirror by the time
// the square is done (on a machine whose every core is taken it may wait a
// time slice for its turn), the caller takes it back and runs it itself.
// On one thread both run on the first estimator, as they do for a caller
// computing as a team on its thread alone (inside a OneThreadAsTeam scope,
// one of several side by side), which keeps to its thread.
//
// The last answer is kept with the square's pixels and place and the team
// it was computed on; the same square again (the gender and the
// child/adult classifier of one face sharing this object) gives it without
// running the networks. Calls are serialised by a mutex.
#pragma once

#include "HLXFaceLib/Networks/FaceAttributeEstimator.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace HLXVisionLib {
class VImage;
}

namespace HLXFaceLib {

class EyeCropAttributes
{
public:
    static constexpr double crop_eye_distances = 3.36;
    static constexpr double centre_below = 0.106;
    static constexpr double adult_age_years = 16.0;
    static constexpr double adult_step_years = 2.0;

    // The estimator of the data folder (not loaded yet).
    explicit EyeCropAttributes(const HLXVisionLib::VString& data_folder);
    // Ends the mirror's thread.
    ~EyeCropAttributes();
    EyeCropAttributes(const EyeCropAttributes&) = delete;
    EyeCropAttributes& operator=(const EyeCropAttributes&) = delete;

    // Whether the estimator's gender (age) network is installed; loads the
    // gender network when it is.
    bool inq_gender_installed();
    bool inq_age_installed() const;

    // The square the estimator sees for the eye corners (p1 the picture's
    // left one): centre, side, and the eye line's angle; empty for eye
    // points that are not finite or coincide.
    static HLXVisionLib::VRect s_eye_square(const HLXVisionLib::VPoint2D& p1, const HLXVisionLib::VPoint2D& p2);
    // The data folder a model folder lies in (its parent; "." for a bare
    // name), where the estimator's networks are looked for.
    static HLXVisionLib::VString s_data_folder_of(const HLXVisionLib::VString& model_folder);
    // The probability of an adult for an age in years; 0.5 for an age that
    // is not finite.
    static double s_adult_probability(double age_years);

    // The mean of the estimator's attributes on the square and on its
    // mirror; the neutral attributes when the square is empty or lies
    // outside the picture, or the picture is empty.
    FaceAttributes estimate(const HLXVisionLib::VImage& picture, const HLXVisionLib::VPoint2D& p1,
                            const HLXVisionLib::VPoint2D& p2);

    // How many squares the networks ran on (each with its mirror), how
    // many of those handed the mirror to the second estimator's thread to
    // run side by side, and how many of these the caller took back, the
    // thread not having started it when the square was done.
    long inq_networks_runs() const { return runs; }
    long inq_side_by_side_runs() const { return side_by_side_runs; }
    long inq_taken_back_runs() const { return taken_back_runs; }
    // Whether the second estimator's graph is loaded.
    bool inq_mirror_loaded() const { return mirror_loaded; }

private:
    // Whether the mirror can run on the second estimator now (a team is
    // there and not one computed as on a single thread, the second graph is
    // loaded and its thread running; both made the first time).
    bool mirror_ready(int team);
    // The mirror's thread: runs each square handed over until told to end.
    void mirror_loop();
    // The mirror's attributes of the picture, computed on its thread as on
    // the team while the caller runs the square; finish_mirror waits for
    // them, or, when the thread has not started yet, runs them on the
    // calling thread (take_back) or withdraws them (neutral attributes).
    void start_mirror(const HLXVisionLib::VImage& picture, const HLXVisionLib::VRect& box, int team);
    FaceAttributes finish_mirror(bool take_back);

    HLXVisionLib::VString data_folder;
    std::shared_ptr<FaceAttributeEstimator> estimator;
    std::unique_ptr<FaceAttributeEstimator> mirror;
    bool mirror_tried = false;
    bool mirror_loaded = false;
    std::mutex mutex;
    long runs = 0;
    long side_by_side_runs = 0;
    long taken_back_runs = 0;

    // What passes between the caller and the mirror's thread, under
    // side_mutex.
    struct SideRun {
        const HLXVisionLib::VImage* picture = nullptr;
        HLXVisionLib::VRect box;
        int team = 1;
        bool pending = false;
        bool done = false;
        bool end = false;
        FaceAttributes answer;
        std::exception_ptr failure;
    } side;
    std::mutex side_mutex;
    std::condition_variable side_wake;
    std::condition_variable side_finished;
    std::thread side_thread;

    // The last answer and what it was computed from.
    struct Kept {
        bool valid = false;
        unsigned rows = 0, cols = 0, layers = 0;
        std::vector<unsigned char> pixels;
        double cx = 0.0, cy = 0.0, side = 0.0, angle = 0.0;
        int team = 0;
        FaceAttributes answer;
    } kept;
};

}  // namespace HLXFaceLib
