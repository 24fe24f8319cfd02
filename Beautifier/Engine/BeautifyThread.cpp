#include "Beautifier/Engine/BeautifyThread.h"

#include "Beautifier/Engine/SyncThreads.h"

#include <QElapsedTimer>

BeautifyThread::~BeautifyThread()
{
    wait();
}

void BeautifyThread::setup(BaseB3ModeEditor* new_editor, const ZIntRect& new_band, ZGeneralPixelMap* new_dst,
                           const ZIntRect& new_dst_rect, int new_level, B3RenderHints new_hints,
                           double new_margin_factor, bool new_flag, int new_band_index, int new_no_bands)
{
    editor = new_editor;
    band = new_band;
    dst = new_dst;
    dst_rect = new_dst_rect;
    level = new_level;
    hints = new_hints;
    margin_factor = new_margin_factor;
    flag = new_flag;
    band_index = new_band_index;
    no_bands = new_no_bands;
}

void BeautifyThread::run()
{
    QElapsedTimer clock;
    clock.start();
    SyncThreads::s_restart_thread_wait();
    if (editor)
        editor->render_reentrant(band, dst, dst_rect, level, hints, margin_factor, flag, band_index, no_bands);
    const double ms = double(clock.nsecsElapsed()) * 1e-6 - SyncThreads::s_inq_thread_wait_ms();
    work_ms = ms > 0.0 ? ms : 0.0;
}
