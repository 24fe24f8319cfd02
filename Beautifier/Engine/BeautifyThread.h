// BeautifyThread: one render thread of the engine. setup() stores one band
// job; run() (the thread's body, started by the load balancer) hands it to
// the editor's render_reentrant.
#pragma once

#include "Beautifier/Engine/BaseB3ModeEditor.h"

#include <QThread>

class BeautifyThread : public QThread
{
public:
    BeautifyThread() = default;
    // Waits for a running band to end.
    ~BeautifyThread() override;

    void setup(BaseB3ModeEditor* editor, const ZIntRect& band, ZGeneralPixelMap* dst, const ZIntRect& dst_rect,
               int level, B3RenderHints hints, double margin_factor, bool flag, int band_index, int no_bands);

protected:
    // Nothing without an editor.
    void run() override;

private:
    BaseB3ModeEditor* editor = nullptr;
    ZIntRect band;
    ZGeneralPixelMap* dst = nullptr;
    ZIntRect dst_rect;
    int level = 0;
    B3RenderHints hints = RENDER_FULL;
    double margin_factor = 0.0;
    bool flag = false;
    int band_index = 0;
    int no_bands = 1;
};
