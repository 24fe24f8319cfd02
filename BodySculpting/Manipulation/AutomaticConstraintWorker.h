// AutomaticConstraintWorker: the background side of the automatic line
// constraints of one photograph. It finds the photograph's straight lines
// and estimates which of them the current warp bends, each on a thread of
// its own, so that neither holds up the interface; the results are taken
// over on the thread that owns the constraint interface, from its event
// loop.
//
//   AutomaticConstraintWorker& worker = constraints->inq_automatic_worker();
//   worker.start_line_detection(vision_image, vision_to_original);
//   ...                                    // a shape edit has ended
//   worker.request_estimate();             // at the manager's threshold
//
// An estimate works on copies: the regions (a copy of the manager), the
// estimator, and a transform with the live one's control points and input
// mesh. Its three warp-and-constrain rounds run on those; the groups of
// line pieces it constrained are then given, in order, to the live
// regions the way the estimator gives them (a near region takes them,
// several near ones merge, else a new automatic region), so that the live
// set ends as the copy did when nothing changed in between, and edits the
// user made in the meantime are kept. While a pointer button is held (a
// drag) no estimate starts and a finished one waits for the release; a
// request made while one runs is served once that one ends, with the warp
// as it is then.
//
// A threshold change starts afresh (restart_estimate): the pieces the
// estimator constrained leave every region, its automatic regions go, and
// every detected line is examined again as found, so that automatic
// regions the user removed come back only then, and the same threshold
// twice ends in the same regions. Undo steps keep the whole state (inq_state) and put
// it back (restore) byte for byte.
//
// Without detected lines, transform or exclusion mask an estimate changes
// nothing. The destructor waits for running work; its results are dropped.
#pragma once

#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/VAutomaticWarpConstraintEstimator.h"

#include <QObject>

#include <future>
#include <memory>
#include <vector>

namespace HLXVisionLib {
class VWarpConstraintManager;
}

namespace BodySculpting {

class ImageWarpConstraintManagerInterface;

class AutomaticConstraintWorker : public QObject
{
    Q_OBJECT

public:
    // Regions and estimator as an undo step keeps them.
    struct State
    {
        std::shared_ptr<HLXVisionLib::VWarpConstraintManager> regions;
        HLXVisionLib::VAutomaticWarpConstraintEstimator estimator;
        bool valid = false;
    };

    explicit AutomaticConstraintWorker(ImageWarpConstraintManagerInterface* constraints);
    ~AutomaticConstraintWorker() override;

    // --- Lines --------------------------------------------------------------------
    // Finds the lines of image (scaled by scale into the photograph) on a
    // thread; nothing when lines are known or being found.
    void start_line_detection(const HLXVisionLib::VImage& image, double scale);
    bool inq_lines_pending() const { return lines_job.valid(); }
    // Waits for a running detection and installs its lines.
    void wait_for_lines();

    // --- Estimates ------------------------------------------------------------------
    // An estimate at the manager's threshold on a thread.
    void request_estimate();
    // The afresh estimate of a threshold change (see above), at threshold.
    void restart_estimate(double threshold);
    // A running estimate or one waiting for its turn or for a release.
    bool inq_estimate_pending() const { return estimate_job.valid() || estimate_again || result_waiting; }
    // Waits for running and queued estimates and takes them over (a held
    // button does not defer them here).
    void wait_for_estimate();
    // Drops running and queued estimates without waiting for them: their
    // results are not taken.
    void cancel_estimate();
    // How many estimates were taken over.
    int inq_no_estimates_applied() const { return estimates_applied; }

    // --- Undo ------------------------------------------------------------------------
    State inq_state() const;
    // Cancels estimates, then puts the regions and the estimator back.
    void restore(const State& state);

signals:
    void lines_detected();
    // The regions changed by an estimate or a restore.
    void automatic_constraints_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Job;
    struct Result;

    void lines_ready();
    void estimate_ready();
    void start_estimate();
    void take_result();
    void apply(Result& result);
    void watch_release(bool on);
    void reap_abandoned();
    static bool s_pointer_held();

    ImageWarpConstraintManagerInterface* constraints;
    std::future<HLXVisionLib::VLineSegment2DVec> lines_job;
    std::future<std::unique_ptr<Result>> estimate_job;
    std::unique_ptr<Result> finished;
    // Cancelled estimates still running on their copies.
    std::vector<std::future<std::unique_ptr<Result>>> abandoned;
    // Bumped whenever results of running work must not be taken.
    unsigned int generation = 0;
    bool estimate_again = false;
    bool result_waiting = false;
    bool watching = false;
    int estimates_applied = 0;
};

}  // namespace BodySculpting
