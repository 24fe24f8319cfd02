// Scoped, nesting progress reporter.
//
// A tracker lives on the stack of the routine that does the work. Trackers
// created while another one is alive on the same thread map their progress
// into the running step of the enclosing tracker, so a routine reports its
// own steps whether it runs alone or as one step of a larger job.
#pragma once

#include <cstddef>

class ZProgressTracker
{
public:
    // Receives the progress of one tracker, in that tracker's own terms.
    class IProgressListener
    {
    public:
        virtual ~IProgressListener() = default;
        // May throw; a listener can end the work this way.
        virtual void on_progress(double progress) = 0;
        // Must not throw.
        virtual void on_progress_nothrow(double progress) noexcept = 0;
    };

    explicit ZProgressTracker(double first_milestone);
    ZProgressTracker(double first_milestone, IProgressListener* listener);
    virtual ~ZProgressTracker();

    ZProgressTracker(const ZProgressTracker&) = delete;
    ZProgressTracker& operator=(const ZProgressTracker&) = delete;

    // Trackers are scoped objects and never live on the heap.
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

    // The step ending at the current milestone is done; the next runs to `next`.
    void update_milestone_internal(double next);
    void update_milestone_nothrow(double next) noexcept;

    // Moves the end of the running step without reporting.
    void alter_current_milestone(double m);

    // Reports that the running step is the fraction t done.
    void emitRelativeProgress(double t);
    void emitRelativeProgress_nothrow(double t) noexcept;

    // This tracker's own progress for fraction t of the running step.
    double calculate_relative_progress(double t) const;

    double inq_start() const { return start; }
    double inq_milestone() const { return milestone; }
    ZProgressTracker* inq_parent() const { return parent; }

    // Number of trackers alive on the calling thread (0 when it has no stack).
    static int inq_thread_depth();

protected:
    void initialize(double first_milestone, IProgressListener* listener);

private:
    double start = 0.0;
    double milestone = 0.0;
    ZProgressTracker* parent = nullptr;
    IProgressListener* listener = nullptr;
};
