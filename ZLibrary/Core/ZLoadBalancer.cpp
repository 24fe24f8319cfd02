#include "ZLibrary/Core/ZLoadBalancer.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

#include <QThread>

#include <cmath>
#include <climits>
#include <vector>

namespace {

// Far more bands than any machine has processors.
const int kMaxThreads = 4096;

}  // namespace

ZLoadBalancer::ZLoadBalancer(int threads, int bins) : QObject(nullptr)
{
    if (threads < 1 || threads > kMaxThreads) {
        ZProgramErrorOutput::do_warn(ZUString("invalid number of threads"), "ZLoadBalancer", 31);
        threads = threads < 1 ? 1 : kMaxThreads;
    }
    n_threads = threads;
    n_bins = bins < 8 * n_threads ? 8 * n_threads : bins;
    parts = ZIntVector(n_threads + 1);
    parts.fill(0);
    weights = ZVector(n_bins);
    weights.fill(1.0 / n_bins);
    total = 0;
}

ZLoadBalancer::~ZLoadBalancer() = default;

void ZLoadBalancer::reset(int new_total)
{
    if (new_total < 0) {
        ZProgramErrorOutput::do_warn(ZUString("negative range"), "ZLoadBalancer", 52);
        new_total = 0;
    }
    total = new_total;
    weights.fill(1.0 / n_bins);
    key_weights.clear();
    for (int i = 0; i <= n_threads; ++i)
        parts[i] = static_cast<int>((static_cast<long long>(total) * i) / n_threads);
}

int ZLoadBalancer::inq_thread_time(QThread* thread) const
{
    return thread_times.value(thread, -1);
}

void ZLoadBalancer::run_threads(QThread** threads)
{
    if (!threads) {
        ZProgramErrorOutput::do_warn(ZUString("no threads"), "ZLoadBalancer", 70);
        return;
    }
    for (int i = 0; i < n_threads; ++i) {
        bool bad = threads[i] == nullptr;
        for (int k = 0; k < i && !bad; ++k)
            bad = threads[k] == threads[i];
        if (bad) {
            // A missing or repeated thread would never give its finish count.
            ZProgramErrorOutput::do_warn(ZUString("missing or repeated thread"), "ZLoadBalancer", 78);
            return;
        }
    }

    thread_times.clear();
    if (!lock.try_lock()) {
        ZProgramErrorOutput::do_warn(ZUString("balancer already running"), "ZLoadBalancer", 85);
        lock.lock();
    }
    no_finished = 0;
    clock.start();
    for (int i = 0; i < n_threads; ++i) {
        connect(threads[i], &QThread::finished, this, &ZLoadBalancer::thread_finished,
                Qt::DirectConnection);
        threads[i]->start(QThread::InheritPriority);
    }
    lock.unlock();
    {
        std::unique_lock<std::mutex> guard(lock);
        all_finished.wait(guard, [this] { return no_finished >= n_threads; });
    }

    std::vector<double> finish(static_cast<size_t>(n_threads), 0.0), work(finish);
    bool timed = true;
    int run_key = 0;
    for (int i = 0; i < n_threads; ++i) {
        disconnect(threads[i], &QThread::finished, this, &ZLoadBalancer::thread_finished);
        // The finished signal comes just before the thread ends; wait for the
        // end so that the caller may delete its threads at once.
        threads[i]->wait();
        finish[static_cast<size_t>(i)] = thread_times.value(threads[i], 0);
        const TimedWork* own = dynamic_cast<const TimedWork*>(threads[i]);
        timed = timed && own != nullptr;
        if (own) {
            work[static_cast<size_t>(i)] = own->inq_work_ms();
            if (i == 0)
                run_key = own->inq_balance_key();
        }
    }
    if (timed)
        update_from_times(work.data(), run_key);
    else
        update_from_times(finish.data(), 0);
}

void ZLoadBalancer::thread_finished()
{
    // Notified under the lock: once it is released the caller may go on and
    // delete the balancer.
    std::lock_guard<std::mutex> guard(lock);
    {
        long long ms = clock.elapsed();
        if (ms < 1)
            ms = 1;
        if (ms > INT_MAX)
            ms = INT_MAX;
        thread_times.insert(QThread::currentThread(), static_cast<int>(ms));
    }
    ++no_finished;
    all_finished.notify_all();
}

void ZLoadBalancer::update_from_times(const int* times_ms, int new_key)
{
    if (!times_ms) {
        update_from_times(static_cast<const double*>(nullptr), new_key);
        return;
    }
    std::vector<double> t(times_ms, times_ms + n_threads);
    update_from_times(t.data(), new_key);
}

void ZLoadBalancer::update_from_times(const double* times_ms, int new_key)
{
    // The measurement belongs to the bands that ran, whatever key they had.
    ZVector d(n_bins);
    const bool measured = times_ms && measure_density(times_ms, &d);
    if (times_ms)
        band_times.assign(times_ms, times_ms + n_threads);
    const bool switched = new_key != key;
    if (switched) {
        // The split of this kind of job comes from its own histogram.
        key_weights.insert(key, weights);
        ZVector uniform(n_bins);
        uniform.fill(1.0 / n_bins);
        weights = key_weights.value(new_key, uniform);
        key_weights.remove(new_key);
        key = new_key;
    }
    if (measured) {
        for (int m = 0; m < n_bins; ++m)
            weights[m] = 0.5 * d[m] + 0.5 * weights[m];
    }
    if (measured || switched)
        parts_from_weights();
}

bool ZLoadBalancer::measure_density(const double* times_ms, ZVector* density) const
{
    if (total <= 0)
        return false;
    ZVector& d = *density;
    // Cost per index of each band. A band without width has no measurable
    // cost; the run then teaches nothing and the old weights stay.
    std::vector<double> c(static_cast<size_t>(n_threads), 0.0);
    for (int i = 0; i < n_threads; ++i) {
        const int width = parts[i + 1] - parts[i];
        if (width <= 0)
            return false;
        const double t = times_ms[i] > 0.0 && std::isfinite(times_ms[i]) ? times_ms[i] : 0.0;
        c[static_cast<size_t>(i)] = t / static_cast<double>(width);
    }

    // Measured density over the bins.
    d.fill(0.0);
    int j = 0;
    for (int i = 0; i < n_threads; ++i) {
        const double e = static_cast<double>(static_cast<long long>(parts[i + 1]) * n_bins) /
                         static_cast<double>(total);
        const int b = static_cast<int>(e);
        for (; j < b; ++j) {
            if (j < n_bins)
                d[j] = c[static_cast<size_t>(i)];
        }
        j = b;
        if (j < n_bins) {
            const double frac = e - b;
            double v = c[static_cast<size_t>(i)] * frac;
            if (i + 1 < n_threads)
                v += (1.0 - frac) * c[static_cast<size_t>(i + 1)];
            d[j] = v;
        }
        ++j;
    }

    double sum = 0.0;
    for (int m = 0; m < n_bins; ++m)
        sum += d[m];
    if (!(sum > 0.0) || !std::isfinite(sum))
        return false;
    for (int m = 0; m < n_bins; ++m)
        d[m] /= sum;
    return true;
}

void ZLoadBalancer::parts_from_weights()
{
    if (total <= 0)
        return;
    // New boundaries where the cumulative weight crosses k / n_threads.
    double s = 0.0;
    double s0 = 0.0;
    int k = 1;
    for (int m = 0; m < n_bins; ++m) {
        const double w = weights[m];
        s += w;
        while (k < n_threads && s > static_cast<double>(k) / n_threads) {
            const double f = (static_cast<double>(k) / n_threads - s0) / w;
            const double q = (1.0 - f) * m + f * (m + 1);
            parts[k] = static_cast<int>(total * (q / n_bins));
            ++k;
        }
        s0 = s;
    }
    // Every band keeps a row while there are rows enough: a band without
    // rows is never measured again, so its boundaries could never move back.
    if (total >= n_threads) {
        for (int i = 1; i < n_threads; ++i) {
            const int lo = parts[i - 1] + 1, hi = total - (n_threads - i);
            parts[i] = parts[i] < lo ? lo : (parts[i] > hi ? hi : parts[i]);
        }
    }
}
