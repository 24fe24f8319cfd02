// The mode initialiser: its progress curve and moving average against
// numpy, a threaded run of a mode that works 2 s (the overlay's first
// percentage, the ticks on the GUI thread while it works, input from the
// window system held back, the average stored afterwards), a synchronous run that stores
// nothing, and a worker whose initialisation throws.
#include "Source/Modes/KYBodyModeInitialiser.h"

#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <thread>

// Qt's entry for input from the window system, queued as a platform plugin
// queues it (QtGui exports it; its header belongs to the private API,
// which is not installed here). The local loop of a threaded run must hold
// such events back.
class QWindowSystemInterface
{
public:
    struct AsynchronousDelivery
    {
    };
    template <typename Delivery>
    static bool handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                               const QString& text = QString(), bool autorep = false, ushort count = 1);
};

using HLXVisionLib::VString;
using modetest::MainFixture;

namespace {

// A mode whose initialisation sleeps, or throws, and notes its thread.
class WorkingMode : public KYBodyModeBase
{
public:
    WorkingMode(KYBodyMain* main, QString handle, bool threaded, int work_ms, bool throws = false)
        : KYBodyModeBase(main), m_handle(std::move(handle)), m_threaded(threaded), m_work_ms(work_ms),
          m_throws(throws)
    {
    }
    QString inq_handle() const override { return m_handle; }
    void initialise_mode(const VString&) override
    {
        worker = QThread::currentThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(m_work_ms));
        ++runs;
        if (m_throws)
            throw std::runtime_error("no network");
    }
    KYBodyModeInitialiser* create_initialiser() override { return new KYBodyModeInitialiser(this, m_threaded); }

    std::atomic<QThread*> worker{nullptr};
    std::atomic<int> runs{0};

private:
    QString m_handle;
    bool m_threaded;
    int m_work_ms;
    bool m_throws;
};

// A window that counts the key presses it receives.
class KeyWindow : public QWindow
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

struct Tick
{
    double percent;
    bool gui_thread;
    bool worker_started;
};

}  // namespace

TEST(KYBodyModeInitialiserTest, ProgressCurveAndAverageAgainstNumpy)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    const char* script =
        "import numpy as np\n"
        "T = 6000.0\n"
        "h = T*np.log(2)/np.log(10)\n"
        "k = np.arange(1, 41)\n"
        "p = (1 - 2.0**(-(k*250)/h))*100\n"
        "print(repr(h))\n"
        "print(' '.join(repr(float(v)) for v in p))\n"
        "e = np.array([0.0, 1.0, 2000.0, 2000.9, 6000.0, 123456.0])\n"
        "for a in [6000, 1, 5000]:\n"
        "    print(' '.join(str(int(np.trunc((x + 3*a)*0.25))) for x in e))\n";
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", script});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    double half_life = 0;
    in >> half_life;
    EXPECT_NEAR(half_life, 1806.18, 0.01);
    for (int k = 1; k <= 40; ++k) {
        double expected = 0;
        in >> expected;
        EXPECT_NEAR(KYBodyModeInitialiser::inq_progress(k, 250, half_life), expected, 1e-9) << k;
    }
    EXPECT_NEAR(KYBodyModeInitialiser::inq_progress(1, 250, half_life), 9.148, 0.001);
    EXPECT_NEAR(KYBodyModeInitialiser::inq_progress(24, 250, half_life), 90.0, 1e-9);
    const double elapsed[] = {0.0, 1.0, 2000.0, 2000.9, 6000.0, 123456.0};
    for (int average : {6000, 1, 5000})
        for (double e : elapsed) {
            int expected = 0;
            in >> expected;
            EXPECT_EQ(KYBodyModeInitialiser::inq_new_average(e, average), expected) << e << " " << average;
        }
    // Degenerate inputs stay neutral.
    EXPECT_EQ(KYBodyModeInitialiser::inq_progress(3, 250, 0.0), 0.0);
    EXPECT_EQ(KYBodyModeInitialiser::inq_new_average(std::nan(""), 6000), 6000);
}

TEST(KYBodyModeInitialiserTest, ThreadedRunTicksOnTheGuiThreadAndStoresTheAverage)
{
    MainFixture f;
    WorkingMode mode(f.main.get(), QStringLiteral("TEST_THREADED"), true, 2000);
    KYBodySettings* settings = f.main->inq_settings();
    settings->set_mode_initialisation_time(&mode, 6000);
    settings->set_mode_initialisation_time(QStringLiteral("TEST_OTHER"), 777);

    QElapsedTimer clock;
    std::vector<Tick> ticks;
    QThread* gui = QThread::currentThread();
    QObject::connect(f.main->inq_modal_dlg(), &KYBodyModalDlg::showModalMessage,
                     [&](QString text, double, double, double percent) {
                         EXPECT_EQ(text, QStringLiteral("analyzing image"));
                         ticks.push_back({percent, QThread::currentThread() == gui, mode.worker.load() != nullptr});
                     });

    // A GUI-thread timer runs meanwhile; a key press from the window system
    // waits until the run is over.
    int gui_timer_fires = 0;
    QTimer gui_timer;
    QObject::connect(&gui_timer, &QTimer::timeout, [&] { ++gui_timer_fires; });
    gui_timer.start(20);
    KeyWindow window;
    window.resize(50, 50);
    window.show();
    int keys_seen_during_run = -1;
    qint64 looked_at = -1;
    QTimer::singleShot(300, [&] {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            &window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    });
    QTimer::singleShot(1500, [&] {
        keys_seen_during_run = window.keys;
        looked_at = clock.elapsed();
    });

    clock.start();
    mode.begin_mode(VString("TEST_THREADED"));
    const qint64 total = clock.elapsed();

    EXPECT_EQ(mode.runs.load(), 1);
    EXPECT_NE(mode.worker.load(), gui);
    EXPECT_FALSE(mode.inq_initialiser()->inq_run_failed());
    EXPECT_GE(total, 2000);

    ASSERT_GE(ticks.size(), 6u);
    EXPECT_NEAR(ticks.front().percent, 9.148, 0.001);
    EXPECT_FALSE(ticks.front().worker_started);  // shown before the worker starts
    EXPECT_TRUE(ticks.back().worker_started);
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_TRUE(ticks[i].gui_thread) << i;
        EXPECT_NEAR(ticks[i].percent,
                    KYBodyModeInitialiser::inq_progress(int(i) + 1, 250, mode.inq_initialiser()->inq_half_life()),
                    1e-9);
    }
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GT(ticks[i].percent, ticks[i - 1].percent);
    EXPECT_NEAR(mode.inq_initialiser()->inq_half_life(), 1806.18, 0.01);
    EXPECT_GT(gui_timer_fires, 20);
    // Looked at while the run still went on (a busy machine may fire the
    // timer late, after the run, when the key has been delivered).
    ASSERT_GE(looked_at, 0);
    if (looked_at < 1900) {
        EXPECT_EQ(keys_seen_during_run, 0);
    }
    EXPECT_FALSE(f.main->inq_modal_dlg()->inq_wait_cursor_on());

    // trunc((2000 + 18000) / 4) = 5000, plus a quarter of the run's overshoot.
    const int stored = settings->inq_mode_initialisation_time(&mode, -1);
    EXPECT_GE(stored, 5000);
    EXPECT_LE(stored, 5000 + int(total - 2000) / 4 + 1);
    EXPECT_EQ(settings->inq_mode_initialisation_time(QStringLiteral("TEST_OTHER"), -1), 777);

    // Once the run is over the held key arrives.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.keys, 1);
}

TEST(KYBodyModeInitialiserTest, SynchronousRunShowsAndStoresNothing)
{
    MainFixture f;
    WorkingMode mode(f.main.get(), QStringLiteral("TEST_SYNC"), false, 50);
    int shown = 0;
    QObject::connect(f.main->inq_modal_dlg(), &KYBodyModalDlg::showModalMessage, [&] { ++shown; });
    mode.begin_mode(VString("TEST_SYNC"));
    EXPECT_EQ(mode.runs.load(), 1);
    EXPECT_EQ(mode.worker.load(), QThread::currentThread());
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(f.main->inq_settings()->inq_mode_initialisation_time(&mode, -1), -1);
    // Reused for the next activation.
    KYBodyModeInitialiser* first = mode.inq_initialiser();
    mode.begin_mode(VString("TEST_SYNC"));
    EXPECT_EQ(mode.inq_initialiser(), first);
    EXPECT_EQ(mode.runs.load(), 2);
}

TEST(KYBodyModeInitialiserTest, AThrowingWorkerFinishesWithOneWarning)
{
    MainFixture f;
    WorkingMode mode(f.main.get(), QStringLiteral("TEST_THROWS"), true, 10, true);
    f.main->inq_settings()->set_mode_initialisation_time(&mode, 3000);
    modetest::WarningRecorder warnings;
    mode.begin_mode(VString("TEST_THROWS"));
    EXPECT_EQ(mode.runs.load(), 1);
    EXPECT_TRUE(mode.inq_initialiser()->inq_run_failed());
    EXPECT_EQ(warnings.count(QStringLiteral("TEST_THROWS")), 1);
    EXPECT_EQ(warnings.count(QStringLiteral("no network")), 1);
    // The failed run's time is not learnt; the overlay is down.
    EXPECT_EQ(f.main->inq_settings()->inq_mode_initialisation_time(&mode, -1), 3000);
    EXPECT_FALSE(f.main->inq_modal_dlg()->inq_wait_cursor_on());
}

TEST(KYBodyModeInitialiserTest, AThreadedModeBindsItsCanvasOnTheGuiThread)
{
    // A right mode whose initialisation runs the base's and then works.
    class ThreadedRightMode : public KYBodyModeBase
    {
    public:
        explicit ThreadedRightMode(KYBodyMain* main) : KYBodyModeBase(main) {}
        QString inq_handle() const override { return QStringLiteral("TEST_THREADED_RIGHT"); }
        void initialise_mode(const VString& handle) override
        {
            KYBodyModeBase::initialise_mode(handle);
            worker = QThread::currentThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        KYBodyModeInitialiser* create_initialiser() override { return new KYBodyModeInitialiser(this, true); }
        std::atomic<QThread*> worker{nullptr};
    };

    MainFixture f;
    auto items = f.connect_items();
    f.open_picture();
    ThreadedRightMode mode(f.main.get());
    QThread* gui = QThread::currentThread();
    std::vector<QThread*> emitters;
    QObject::connect(f.main->inq_signals(), &KYBodySignals::setLeftRightCanvasTitleText,
                     [&](QString, QString) { emitters.push_back(QThread::currentThread()); });
    QObject::connect(
        &mode, &KYBodyModeBase::modeStarting, &mode, [&] { emitters.push_back(QThread::currentThread()); },
        Qt::DirectConnection);

    mode.begin_mode(VString("TEST_THREADED_RIGHT"));
    EXPECT_NE(mode.worker.load(), gui);
    EXPECT_EQ(mode.inq_canvas(), items->right);
    ASSERT_EQ(emitters.size(), 2u);
    for (QThread* t : emitters)
        EXPECT_EQ(t, gui);
    KYBodyModeBase* left = mode.inq_associated_left_mode();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->thread(), gui);
    EXPECT_EQ(left->inq_canvas(), items->left);
    ASSERT_NE(left->inq_initialiser(), nullptr);
    EXPECT_EQ(left->inq_initialiser()->thread(), gui);
}
