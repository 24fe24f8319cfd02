#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"

#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace HLXVisionLib;

namespace BodySculpting {

// What an estimate works on: copies only, so that the thread shares
// nothing with the live warp.
struct AutomaticConstraintWorker::Job
{
    std::shared_ptr<VWarpConstraintManager> regions;
    std::shared_ptr<VTransform2DConstrainedMLSAff> transform;
    VAutomaticWarpConstraintEstimator estimator;
    size_t groups_before = 0;
    unsigned int generation = 0;
};

struct AutomaticConstraintWorker::Result
{
    // The estimator after the rounds (with its copy of the live mask,
    // unchanged while the generation is), without transform.
    VAutomaticWarpConstraintEstimator estimator;
    // The groups of pieces constrained, in order.
    std::vector<VLineSegment2DVec> groups;
    unsigned int generation = 0;
};

AutomaticConstraintWorker::AutomaticConstraintWorker(ImageWarpConstraintManagerInterface* constraints)
    : constraints(constraints)
{
}

AutomaticConstraintWorker::~AutomaticConstraintWorker()
{
    watch_release(false);
    ++generation;
    if (lines_job.valid())
        lines_job.wait();
    if (estimate_job.valid())
        estimate_job.wait();
    for (std::future<std::unique_ptr<Result>>& f : abandoned)
        f.wait();
}

bool AutomaticConstraintWorker::s_pointer_held()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::mouseButtons() != Qt::NoButton;
}

// --- Lines ----------------------------------------------------------------------------------

void AutomaticConstraintWorker::start_line_detection(const VImage& image, double scale)
{
    if (lines_job.valid())
        return;
    if (constraints->inq_detected_lines().inq_size() != 0) {
        // Known lines (read with the project, or found before a reset that
        // gave the estimator a fresh start) are the estimator's again.
        VAutomaticWarpConstraintEstimator* live = constraints->estimator.get();
        if (live->inq_detected_lines().inq_size() == 0 && live->inq_constrained_lines().empty())
            live->set_detected_lines(constraints->inq_detected_lines());
        return;
    }
    if (image.inq_no_elements() == 0) {
        VWarn("AutomaticConstraintWorker::start_line_detection -- the picture is empty; no lines\n");
        return;
    }
    // The thread gets its own copy of the picture.
    lines_job = std::async(std::launch::async, [this, picture = VImage(image), scale] {
        VLineSegment2DVec lines = ImageWarpConstraintManagerInterface::s_find_lines(picture, scale);
        QMetaObject::invokeMethod(this, [this] { lines_ready(); }, Qt::QueuedConnection);
        return lines;
    });
}

void AutomaticConstraintWorker::lines_ready()
{
    // wait_for_lines may have taken them already.
    if (!lines_job.valid())
        return;
    // The thread posts this call just before its lines are stored: on a busy
    // machine the call can come first, so it looks again shortly.
    if (lines_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QTimer::singleShot(5, this, [this] { lines_ready(); });
        return;
    }
    constraints->install_detected_lines(lines_job.get());
    emit lines_detected();
}

void AutomaticConstraintWorker::wait_for_lines()
{
    if (!lines_job.valid())
        return;
    lines_job.wait();
    lines_ready();
}

// --- Estimates ------------------------------------------------------------------------------

void AutomaticConstraintWorker::request_estimate()
{
    // Running, waiting, or a drag in progress (a threshold slider held):
    // served once that ends.
    if (estimate_job.valid() || result_waiting || s_pointer_held()) {
        estimate_again = true;
        if (s_pointer_held())
            watch_release(true);
        return;
    }
    start_estimate();
}

void AutomaticConstraintWorker::start_estimate()
{
    estimate_again = false;
    watch_release(false);
    VAutomaticWarpConstraintEstimator* live = constraints->estimator.get();
    const std::shared_ptr<VTransform2DConstrainedMLSBase> transform = live->inq_transformation_pointer();
    const std::shared_ptr<VWarpConstraintManager> manager = transform ? transform->inq_constraint_manager() : nullptr;
    // Nothing to measure: no lines, no warp yet, or no mask to say where
    // lines may be held (an empty mask would hold none and still use up
    // the bent lines).
    if (!manager || !transform->inq_input_control_points() || !transform->inq_output_control_points() ||
        !transform->inq_p_input_mesh_points() || live->inq_detected_lines().inq_size() == 0 ||
        !constraints->inq_has_exclusion_mask())
        return;
    auto job = std::make_shared<Job>();
    job->regions = std::make_shared<VWarpConstraintManager>();
    *job->regions = *manager;
    job->regions->set_linear_region_path_flag(manager->inq_linear_region_path_flag());
    job->regions->set_max_cp_to_constraint_weight(manager->inq_max_cp_to_constraint_weight());
    job->transform = std::make_shared<VTransform2DConstrainedMLSAff>(job->regions);
    job->transform->set_control_points(*transform->inq_input_control_points(), *transform->inq_output_control_points());
    job->transform->set_input_mesh_points(*transform->inq_p_input_mesh_points());
    job->estimator = *live;
    job->estimator.set_transform(job->transform);
    job->groups_before = live->inq_constrained_lines().size();
    job->generation = generation;
    estimate_job = std::async(std::launch::async, [this, job] {
        job->transform->preprocess();
        job->estimator.add_constraints();
        auto result = std::make_unique<Result>();
        std::vector<VLineSegment2DVec> groups = job->estimator.inq_constrained_lines();
        if (groups.size() > job->groups_before)
            result->groups.assign(groups.begin() + static_cast<std::ptrdiff_t>(job->groups_before), groups.end());
        job->estimator.set_transform(nullptr);
        // The mask goes back with it, moved: it is the live one's.
        result->estimator = std::move(job->estimator);
        result->generation = job->generation;
        QMetaObject::invokeMethod(this, [this] { estimate_ready(); }, Qt::QueuedConnection);
        return result;
    });
}

void AutomaticConstraintWorker::estimate_ready()
{
    reap_abandoned();
    if (!estimate_job.valid())
        return;
    // As for the lines: the result may not be stored yet when this runs (or
    // the call is an abandoned job's and the current one still runs), so it
    // looks again shortly rather than leave the result untaken.
    if (estimate_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QTimer::singleShot(5, this, [this] { estimate_ready(); });
        return;
    }
    finished = estimate_job.get();
    result_waiting = true;
    // A drag in progress keeps its frames: the result waits for the release.
    if (s_pointer_held()) {
        watch_release(true);
        return;
    }
    take_result();
}

void AutomaticConstraintWorker::take_result()
{
    watch_release(false);
    result_waiting = false;
    std::unique_ptr<Result> result = std::move(finished);
    if (result)
        apply(*result);
    if (estimate_again)
        start_estimate();
}

void AutomaticConstraintWorker::apply(Result& result)
{
    if (result.generation != generation)
        return;
    VAutomaticWarpConstraintEstimator* live = constraints->estimator.get();
    const std::shared_ptr<VTransform2DConstrainedMLSBase> transform = live->inq_transformation_pointer();
    const std::shared_ptr<VWarpConstraintManager> manager = transform ? transform->inq_constraint_manager() : nullptr;
    if (!manager)
        return;
    // The groups reach the live regions as the estimator gives them; the
    // estimator then takes the copy's lists.
    for (const VLineSegment2DVec& group : result.groups)
        live->add_constrained_line_segments(group);
    *live = std::move(result.estimator);
    live->set_transform(transform);
    if (!result.groups.empty()) {
        manager->merge_overlapping_constraints();
        manager->linear_regions_changed();
        constraints->recalculate_mesh_line_segments(ImageWarpConstraintManagerInterface::STREAM_ID_2103);
    }
    ++estimates_applied;
    emit automatic_constraints_changed();
}

void AutomaticConstraintWorker::wait_for_estimate()
{
    for (;;) {
        if (estimate_job.valid()) {
            finished = estimate_job.get();
            result_waiting = true;
        }
        if (result_waiting) {
            take_result();
            continue;
        }
        if (estimate_again) {
            start_estimate();
            if (estimate_job.valid())
                continue;
        }
        return;
    }
}

void AutomaticConstraintWorker::cancel_estimate()
{
    ++generation;
    estimate_again = false;
    result_waiting = false;
    finished.reset();
    watch_release(false);
    // The running rounds finish on their copies, without holding up this
    // thread; nothing of them is taken.
    if (estimate_job.valid())
        abandoned.push_back(std::move(estimate_job));
    reap_abandoned();
}

void AutomaticConstraintWorker::reap_abandoned()
{
    abandoned.erase(std::remove_if(abandoned.begin(), abandoned.end(),
                                   [](const std::future<std::unique_ptr<Result>>& f) {
                                       return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                                   }),
                    abandoned.end());
}

void AutomaticConstraintWorker::restart_estimate(double threshold)
{
    cancel_estimate();
    VAutomaticWarpConstraintEstimator* live = constraints->estimator.get();
    live->deviation_threshold = threshold;
    emit constraints->auto_contraint_threshold_changed(threshold);
    const std::shared_ptr<VWarpConstraintManager> manager = constraints->inq_warp_constraint_manager();
    // The pieces constrained so far leave every region (a near region of
    // the user's took some), the automatic regions go, and every line is
    // examined again.
    VLineSegment2DVec pieces;
    for (const VLineSegment2DVec& group : live->inq_constrained_lines())
        for (const VLineSegment2D& s : group.inq_vec())
            pieces.add(s);
    if (pieces.inq_size() != 0) {
        for (const std::shared_ptr<VConstrainedWarpRegionBase>& region : manager->inq_constraints()) {
            VLineSegment2DVec kept;
            for (const VLineSegment2D& s : region->inq_constraint_lines().inq_vec())
                if (std::find(pieces.inq_vec().begin(), pieces.inq_vec().end(), s) == pieces.inq_vec().end())
                    kept.add(s);
            if (kept.inq_size() != region->inq_constraint_lines().inq_size())
                region->set_constraint_lines(kept);
        }
    }
    manager->remove_all_automatic_constraints();
    manager->linear_regions_changed();
    // The photograph's own lines, whole, not the spans of the pieces.
    live->set_detected_lines(constraints->inq_detected_lines());
    constraints->recalculate_mesh_line_segments(ImageWarpConstraintManagerInterface::STREAM_ID_2103);
    emit automatic_constraints_changed();
    request_estimate();
}

// --- Undo -----------------------------------------------------------------------------------

AutomaticConstraintWorker::State AutomaticConstraintWorker::inq_state() const
{
    State state;
    const std::shared_ptr<VWarpConstraintManager> manager = constraints->inq_warp_constraint_manager();
    state.regions = std::make_shared<VWarpConstraintManager>();
    *state.regions = *manager;
    state.estimator = *constraints->estimator;
    state.estimator.set_transform(nullptr);
    state.valid = true;
    return state;
}

void AutomaticConstraintWorker::restore(const State& state)
{
    if (!state.valid || !state.regions) {
        VWarn("AutomaticConstraintWorker::restore -- no state to put back\n");
        return;
    }
    cancel_estimate();
    const std::shared_ptr<VWarpConstraintManager> manager = constraints->inq_warp_constraint_manager();
    *manager = *state.regions;
    manager->linear_regions_changed();
    manager->nonlinear_regions_changed();
    VAutomaticWarpConstraintEstimator* live = constraints->estimator.get();
    const std::shared_ptr<VTransform2DConstrainedMLSBase> transform = live->inq_transformation_pointer();
    *live = state.estimator;
    live->set_transform(transform);
    emit constraints->auto_contraint_threshold_changed(live->deviation_threshold);
    constraints->recalculate_mesh_line_segments(ImageWarpConstraintManagerInterface::STREAM_ID_2103);
    emit automatic_constraints_changed();
}

// --- Waiting for the release ----------------------------------------------------------------

void AutomaticConstraintWorker::watch_release(bool on)
{
    if (on == watching || !QCoreApplication::instance())
        return;
    watching = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool AutomaticConstraintWorker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && (result_waiting || estimate_again)) {
        // The button state follows the release once it is delivered.
        QTimer::singleShot(0, this, [this] {
            if (s_pointer_held())
                return;
            if (result_waiting)
                take_result();
            else if (estimate_again && !estimate_job.valid())
                start_estimate();
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace BodySculpting
