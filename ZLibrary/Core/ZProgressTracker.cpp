/*
 * Turns the progress of nested routines into one overall figure. Each thread has a stack of live
 * trackers, and a new tracker takes the top one as its parent. A report is scaled into the running
 * step, from start to milestone, and passed up the parents, each scaling it again and telling its
 * own listener. Destruction finishes the remaining progress and removes the thread's stack with
 * the last tracker.
 */
#include "ZLibrary/Core/ZProgressTracker.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

#include <algorithm>
#include <deque>

namespace {

using TrackerStack = std::deque<ZProgressTracker*>;

// One stack per thread; it exists exactly while a tracker lives on the thread.
thread_local TrackerStack* t_stack = nullptr;

void drop_stack_if_empty()
{
    if (t_stack && t_stack->empty()) {
        delete t_stack;
        t_stack = nullptr;
    }
}

}  // namespace

ZProgressTracker::ZProgressTracker(double first_milestone)
{
    initialize(first_milestone, nullptr);
}

ZProgressTracker::ZProgressTracker(double first_milestone, IProgressListener* l)
{
    initialize(first_milestone, l);
}

void ZProgressTracker::initialize(double first_milestone, IProgressListener* l)
{
    start = 0.0;
    milestone = first_milestone;
    listener = l;
    if (!t_stack)
        t_stack = new TrackerStack;
    // Read before this tracker is pushed; otherwise it would become its own parent.
    parent = t_stack->empty() ? nullptr : t_stack->back();
    if (listener) {
        try {
            // Called before the push: if the listener throws, the destructor will not run, and a
            // pushed pointer would dangle.
            listener->on_progress(0.0);
        } catch (...) {
            // The tracker never came to life: leave no empty stack behind.
            drop_stack_if_empty();
            throw;
        }
    }
    t_stack->push_back(this);
}

ZProgressTracker::~ZProgressTracker()
{
    if (t_stack && !t_stack->empty()) {
        if (t_stack->back() == this) {
            t_stack->pop_back();
        } else {
            // Destroyed out of order: take it out wherever it is and hand the
            // trackers that report to it over to its own parent, so that no
            // pointer to it stays behind.
            auto it = std::find(t_stack->begin(), t_stack->end(), this);
            if (it != t_stack->end()) {
                for (auto later = it + 1; later != t_stack->end(); ++later) {
                    if ((*later)->parent == this)
                        (*later)->parent = parent;
                }
                t_stack->erase(it);
            }
            ZProgramErrorOutput::do_warn(ZUString("progress trackers destroyed out of order"),
                                         "ZProgressTracker", 112);
        }
    }

    // Reports the running step as done: with milestone 0.6 the step becomes 0.6 to 1.0 and 0.6 is
    // sent. The nothrow form is used because an exception leaving a destructor ends the program.
    if (milestone != 1.0) {
        start = milestone;
        milestone = 1.0;
        emitRelativeProgress_nothrow(0.0);
    }

    // Only the last tracker on the thread sends the final 1.0: start now equals milestone, so the
    // calculation returns the milestone. For a nested tracker, the enclosing one reports the
    // step's end when it moves its milestone.
    if (!t_stack || t_stack->empty()) {
        start = milestone;
        milestone = 1.0;
        emitRelativeProgress_nothrow(0.0);
        drop_stack_if_empty();
    }
}

double ZProgressTracker::calculate_relative_progress(double t) const
{
    // For a step from 0.2 to 0.6, t = 0.5 gives 0.4. An empty or backward step gives its milestone
    // whatever t is.
    if (start < milestone)
        return start + (milestone - start) * t;
    return milestone;
}

void ZProgressTracker::emitRelativeProgress(double t)
{
    const double p = calculate_relative_progress(t);
    // This tracker's progress is the parent's fraction t, so 0.5 here becomes 0.4 in a parent step
    // from 0.2 to 0.6. Outer listeners hear of it first.
    if (parent)
        parent->emitRelativeProgress(p);
    if (listener)
        listener->on_progress(p);
}

void ZProgressTracker::emitRelativeProgress_nothrow(double t) noexcept
{
    const double p = calculate_relative_progress(t);
    if (parent)
        parent->emitRelativeProgress_nothrow(p);
    if (listener)
        listener->on_progress_nothrow(p);
}

void ZProgressTracker::update_milestone_internal(double next)
{
    // The old milestone has to be saved as start before it is overwritten. Going from 0.3 to 0.7
    // then reports 0.3, the end of the finished step.
    start = milestone;
    milestone = next;
    emitRelativeProgress(0.0);
}

void ZProgressTracker::update_milestone_nothrow(double next) noexcept
{
    start = milestone;
    milestone = next;
    emitRelativeProgress_nothrow(0.0);
}

void ZProgressTracker::alter_current_milestone(double m)
{
    // start stays, so later fractions are scaled to the new length of the step.
    milestone = m;
}

int ZProgressTracker::inq_thread_depth()
{
    return t_stack ? static_cast<int>(t_stack->size()) : 0;
}
