// Optional progress and abort target handed to long computations.
// A routine given a null panel reports nothing and is never aborted.
#pragma once

class ZStatusPanel
{
public:
    ZStatusPanel() = default;
    virtual ~ZStatusPanel() = default;

    // True when the user asked to stop the work; never in the base.
    virtual bool inq_abort();
    // Progress as a fraction; ignored by the base.
    virtual void show_progress(double fraction);
};
