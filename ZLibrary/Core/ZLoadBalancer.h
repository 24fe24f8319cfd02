// Splits an index range into one contiguous band per worker thread, runs the
// threads, measures when each finishes and moves the band boundaries so that
// the next run of a similar job finishes at about the same time everywhere.
//
// A histogram of the cost per index over the range (n_bins equal bins,
// summing to 1) carries over from run to run; each run's measurement is
// blended into it half and half.
//
// Threads that measure their own work (TimedWork) are balanced on that time
// instead of their finishing time: bands that meet at barriers finish
// together whatever their share, so only the time spent working tells the
// cost of a band. Such threads also name the kind of job they run; each kind
// keeps a histogram of its own, so a run of one kind leaves the split learned
// for another alone.
#pragma once

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <vector>

class QThread;

class ZLoadBalancer : public QObject
{
    Q_OBJECT

public:
    // Implemented by threads that measure their own work in each run.
    class TimedWork
    {
    public:
        // Milliseconds the thread worked in its last run (waits left out).
        virtual double inq_work_ms() const = 0;
        // Jobs of the same key share one histogram.
        virtual int inq_balance_key() const = 0;

    protected:
        ~TimedWork() = default;
    };

    // n_bins is raised to 8 * n_threads when smaller. reset() must be called
    // before the first use.
    ZLoadBalancer(int n_threads, int n_bins);
    ~ZLoadBalancer() override;

    // Equal bands over [0, total) and uniform weights (for every key).
    void reset(int total);

    // Boundary i: band i covers [inq_part(i), inq_part(i + 1)); 0 <= i <= n_threads.
    int inq_part(int i) const { return parts[i]; }

    // Starts the n_threads prepared, not yet started threads (thread i works
    // on band i), blocks until all have finished, then updates the bands for
    // the next run from the measured times: the work times and key of
    // thread 0 when every thread is a TimedWork, else the finishing times
    // under key 0.
    void run_threads(QThread** threads);

    // The update of run_threads from the time in milliseconds of each band
    // (n_threads values), for jobs of the given key: the key's histogram (made
    // uniform the first time) takes the measurement and gives the bands.
    void update_from_times(const int* times_ms, int key = 0);
    void update_from_times(const double* times_ms, int key = 0);
    // Gives the bands of the key's histogram before a run of that kind, so
    // that its first run after another kind's is split for it too.
    void select_key(int key) { update_from_times(static_cast<const double*>(nullptr), key); }

    int inq_n_threads() const { return n_threads; }
    int inq_n_bins() const { return n_bins; }
    int inq_total() const { return total; }
    const ZVector& inq_weights() const { return weights; }
    const ZIntVector& inq_parts() const { return parts; }
    // Finishing time recorded for a thread in the last run, -1 when none.
    int inq_thread_time(QThread* thread) const;
    // The band times of the last run the bands were updated from, in ms
    // (empty before one).
    const std::vector<double>& inq_band_times() const { return band_times; }
    // The key of that run.
    int inq_key() const { return key; }

private slots:
    void thread_finished();

private:
    // Boundaries where the cumulative weight crosses k / n_threads.
    void parts_from_weights();
    // The cost per index over the bins measured by a run of the present
    // bands, summing to 1; false when the run teaches nothing.
    bool measure_density(const double* times_ms, ZVector* density) const;

    ZIntVector parts;
    ZVector weights;
    // Histograms of the keys other than the current one.
    QMap<int, ZVector> key_weights;
    std::vector<double> band_times;
    QMap<QThread*, int> thread_times;
    // Guards thread_times and no_finished. Standard (pthread) primitives, so
    // that ThreadSanitizer sees the bands' work ordered before the caller's
    // reads after the run.
    std::mutex lock;
    std::condition_variable all_finished;
    int no_finished = 0;
    QElapsedTimer clock;
    int n_threads = 1;
    int n_bins = 8;
    int total = 0;
    int key = 0;
};
