// Splits an index range into one contiguous band per worker thread, runs the
// threads, measures when each finishes and moves the band boundaries so that
// the next run of a similar job finishes at about the same time everywhere.
//
// A histogram of the cost per index over the range (n_bins equal bins,
// summing to 1) carries over from run to run; each run's measurement is
// blended into it half and half.
#pragma once

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSemaphore>

class QThread;

class ZLoadBalancer : public QObject
{
    Q_OBJECT

public:
    // n_bins is raised to 8 * n_threads when smaller. reset() must be called
    // before the first use.
    ZLoadBalancer(int n_threads, int n_bins);
    ~ZLoadBalancer() override;

    // Equal bands over [0, total) and uniform weights.
    void reset(int total);

    // Boundary i: band i covers [inq_part(i), inq_part(i + 1)); 0 <= i <= n_threads.
    int inq_part(int i) const { return parts[i]; }

    // Starts the n_threads prepared, not yet started threads (thread i works
    // on band i), blocks until all have finished, then updates the bands for
    // the next run from the measured finishing times.
    void run_threads(QThread** threads);

    // The update of run_threads from the finishing time in milliseconds of
    // each band (n_threads values).
    void update_from_times(const int* times_ms);

    int inq_n_threads() const { return n_threads; }
    int inq_n_bins() const { return n_bins; }
    int inq_total() const { return total; }
    const ZVector& inq_weights() const { return weights; }
    const ZIntVector& inq_parts() const { return parts; }
    // Finishing time recorded for a thread in the last run, -1 when none.
    int inq_thread_time(QThread* thread) const;

private slots:
    void thread_finished();

private:
    ZIntVector parts;
    ZVector weights;
    QMap<QThread*, int> thread_times;
    QSemaphore done_count;
    QMutex lock;
    QElapsedTimer clock;
    int n_threads = 1;
    int n_bins = 8;
    int total = 0;
};
