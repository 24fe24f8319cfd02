// KYBodyModeInitialiser: runs the initialise_mode of one mode, either on the
// calling thread or on a worker thread while the GUI thread waits in a local
// event loop (painting, timers and queued signals run; clicks and keys wait)
// and the modal overlay shows an estimated percentage.
//
// The estimate needs no feedback from the work: it is the curve
//   p(k) = (1 - 2^(-k * tick_interval / half_life)) * 100,
// k the tick count, half_life = T * ln 2 / ln 10 for the mode's average
// initialisation time T (milliseconds, in the settings per mode, 6000 when
// absent). It reaches 50 % after half_life, 90 % at T and never 100 %.
// After each threaded run the average becomes
// trunc((elapsed ms + 3 T) / 4).
//
// Threading: every tick, the overlay and the settings are handled on the
// GUI thread, the first tick before the worker starts and the new average
// after it has finished; the worker runs only the mode's initialise_mode.
// An exception thrown by it is caught on the worker, warned once, and the
// run finishes normally; inq_run_failed() then says so and the average is
// left as it was.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <QThread>

#include <atomic>

class KYBodyModeBase;

class KYBodyModeInitialiser : public QThread
{
    Q_OBJECT

public:
    KYBodyModeInitialiser(KYBodyModeBase* mode, bool threaded);
    ~KYBodyModeInitialiser() override;

    // Runs the mode's initialisation; returns when it has finished.
    void initialise_mode(const HLXVisionLib::VString& handle);

    int get_average_mode_initialisation_time() const;
    void set_average_mode_initialisation_time(int ms);
    void initialise_half_life();
    void do_mode_initialisation();

    // The stored average after a run of elapsed_ms under the average.
    static int inq_new_average(double elapsed_ms, int average_ms);
    // The percentage shown at tick k.
    static double inq_progress(int k, int tick_interval, double half_life);

    bool inq_threaded() const { return threaded; }
    double inq_half_life() const { return half_life; }
    int inq_tick_interval() const { return tick_interval; }
    int inq_tick_count() const { return tick_count; }
    const HLXVisionLib::VString& inq_handle() const { return handle; }
    // Whether the last run's initialise_mode ended in an exception.
    bool inq_run_failed() const { return run_failed.load(); }

public slots:
    // One tick: shows the next percentage of the curve on the overlay.
    void update_progress();

protected:
    void run() override;

private:
    KYBodyModeBase* mode;
    HLXVisionLib::VString handle;
    bool threaded;
    double half_life = 0.0;
    int tick_interval = 250;
    int tick_count = 0;
    // Written by the worker, read on the GUI thread after it has finished.
    double elapsed_ms = 0.0;
    std::atomic<bool> run_failed{false};
};
