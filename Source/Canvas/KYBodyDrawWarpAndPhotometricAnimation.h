// KYBodyDrawWarpAndPhotometricAnimation: the before/after animation of an
// edit mode's right canvas. An endless sine cycle (3000 ms by default) runs
// from the unedited photograph (value 0) to the edited picture (value 1) and
// back: each tick the image manipulator renders a frame with the body warp
// applied by the value and the edited picture blended over the unedited one
// with that weight, and the frame is shown on the canvas. While it plays the
// canvas's overlays are hidden; stopping shows them all again and renders
// the edited picture anew. GUI thread only.
#pragma once

#include <QObject>

class QTimeLine;
class KYBodyModeEditBase;

class KYBodyDrawWarpAndPhotometricAnimation : public QObject
{
    Q_OBJECT

public:
    explicit KYBodyDrawWarpAndPhotometricAnimation(KYBodyModeEditBase* mode);
    ~KYBodyDrawWarpAndPhotometricAnimation() override;

    KYBodyDrawWarpAndPhotometricAnimation(const KYBodyDrawWarpAndPhotometricAnimation&) = delete;
    KYBodyDrawWarpAndPhotometricAnimation& operator=(const KYBodyDrawWarpAndPhotometricAnimation&) = delete;

    // Nothing while playing; else hides the overlays and starts at time 0.
    void start_animation();
    // One cycle's length in milliseconds.
    void set_animation_length(int ms);
    const QTimeLine* inq_timeline() const { return timeline; }

public slots:
    // Nothing while idle; else stops, shows every overlay and lets the mode
    // render and draw again.
    void stop_animation();
    // Renders and shows the frame of the value (0 before, 1 after).
    void draw_frame(double value);

public:
    bool animation_running = false;

private:
    KYBodyModeEditBase* mode;
    QTimeLine* timeline;
};
