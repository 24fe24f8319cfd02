/*
 * Runs one mode's initialise_mode and, in the threaded case, keeps the GUI thread in a local event
 * loop while a timer moves the estimated percentage on the overlay. The stored average gives the
 * half life before the run; the measured time is blended into that average afterwards. The worker
 * fills elapsed_ms and run_failed, which the GUI thread reads only after wait(). A run that is not
 * threaded calls the mode directly, with no overlay, no timing and no exception handling here.
 */
#include "Source/Modes/KYBodyModeInitialiser.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "ZLibrary/Core/ZTimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <exception>

using HLXVisionLib::VString;

namespace {
constexpr int k_default_average_ms = 6000;
}

KYBodyModeInitialiser::KYBodyModeInitialiser(KYBodyModeBase* m, bool is_threaded) : mode(m), threaded(is_threaded) {}

KYBodyModeInitialiser::~KYBodyModeInitialiser()
{
    // initialise_mode returns only after the worker has finished.
    wait();
}

int KYBodyModeInitialiser::get_average_mode_initialisation_time() const
{
    KYBodySettings* settings = mode->inq_main() ? mode->inq_main()->inq_settings() : nullptr;
    if (!settings)
        return k_default_average_ms;
    return settings->inq_mode_initialisation_time(mode, k_default_average_ms);
}

void KYBodyModeInitialiser::set_average_mode_initialisation_time(int ms)
{
    KYBodySettings* settings = mode->inq_main() ? mode->inq_main()->inq_settings() : nullptr;
    if (settings)
        settings->set_mode_initialisation_time(mode, ms);
}

void KYBodyModeInitialiser::initialise_half_life()
{
    half_life = get_average_mode_initialisation_time() * std::log(2.0) / std::log(10.0);
}

void KYBodyModeInitialiser::do_mode_initialisation()
{
    mode->initialise_mode(handle);
}

int KYBodyModeInitialiser::inq_new_average(double elapsed, int average_ms)
{
    // The old average weighs three times the new run: 10000 ms against an average of 6000 gives
    // (10000 + 18000) / 4 = 7000. The checks below come first because casting NaN or an
    // out-of-range double to int is undefined.
    const double value = (elapsed + 3.0 * average_ms) * 0.25;
    if (!std::isfinite(value) || value < 0.0)
        return average_ms;
    if (value > 2147483647.0)
        return 2147483647;
    return static_cast<int>(value);
}

double KYBodyModeInitialiser::inq_progress(int k, int interval, double life)
{
    if (!(life > 0.0))
        return 0.0;
    // Widened before multiplying so a large tick count cannot overflow int. With a half life of
    // 1806 ms, tick 1 at 250 ms gives about 9.2 percent.
    const long long elapsed = static_cast<long long>(k) * interval;
    return (1.0 - std::pow(2.0, -static_cast<double>(elapsed) / life)) * 100.0;
}

void KYBodyModeInitialiser::initialise_mode(const VString& h)
{
    handle = h;
    if (!threaded) {
        do_mode_initialisation();
        return;
    }

    const int average = get_average_mode_initialisation_time();
    half_life = average * std::log(2.0) / std::log(10.0);
    tick_count = 0;
    run_failed = false;
    elapsed_ms = 0.0;

    QTimer timer;
    QEventLoop loop;
    connect(&timer, &QTimer::timeout, this, &KYBodyModeInitialiser::update_progress);
    // The signal is emitted on the worker but the loop lives on this thread, so quit is queued. A
    // worker that finishes before exec starts therefore still ends the loop.
    connect(this, &QThread::finished, &loop, &QEventLoop::quit);

    // The first tick, on this (the GUI) thread, before the worker starts.
    update_progress();
    timer.start(tick_interval);
    start(QThread::InheritPriority);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    wait();

    if (!run_failed)
        set_average_mode_initialisation_time(inq_new_average(elapsed_ms, average));

    KYBodyModalDlg* dlg = mode->inq_main() ? mode->inq_main()->inq_modal_dlg() : nullptr;
    if (dlg)
        dlg->hide_dialog();
}

void KYBodyModeInitialiser::run()
{
    ZTimer clock(true);
    try {
        do_mode_initialisation();
    } catch (const std::exception& e) {
        // An exception leaving run() would terminate the program, so it becomes a flag that also
        // keeps the failed run's time out of the average.
        run_failed = true;
        VWarn(VString("KYBodyModeInitialiser::run -- the initialisation of ") + VString(mode->inq_handle()) +
              " failed: " + e.what() + "\n");
    } catch (...) {
        run_failed = true;
        VWarn(VString("KYBodyModeInitialiser::run -- the initialisation of ") + VString(mode->inq_handle()) +
              " failed\n");
    }
    elapsed_ms = 1000.0 * clock.inq_elapsed_real_time();
}

void KYBodyModeInitialiser::update_progress()
{
    tick_count = tick_count + 1;
    const double p = inq_progress(tick_count, tick_interval, half_life);
    KYBodyModalDlg* dlg = mode->inq_main() ? mode->inq_main()->inq_modal_dlg() : nullptr;
    if (dlg)
        dlg->show_dialog(VString(tr("analyzing image")), p);
}
