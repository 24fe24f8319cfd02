// The warp fixer's pointer tools on a 6000 x 4000 photograph with 20
// brushed regions: one eraser move (the 36-point overlap tests against
// every region, the working copies, the clears and the copies' redisplay)
// at radius 10, 50 and 100 pixels, beside OpenCV's floor for the same work
// (cv::fillPoly of the circle, then cv::bitwise_and with each touched
// region's mask); and one brush point (dab, hit test, selection) beside a
// cv::circle of the same radius.
#include "Source/Canvas/VQBrushDraw.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQViewTransform.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceConfig.h"
#include "Source/ConstrainedWarping/ConstraintModeBrush.h"

#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"
#include "bench/bench_qt_main.h"

#include <QMouseEvent>
#include <QUndoStack>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;

class Config : public ConstrainedWarpingInterfaceConfig
{
public:
    QStringList inq_constraint_types() const override { return {QStringLiteral("Translation")}; }
    QStringList inq_constraint_names() const override { return {QStringLiteral("protect")}; }
    double inq_brush_multiplier() const override { return 400.0; }
    double inq_minimum_brush_radius() const override { return 5.0; }
    double inq_maximum_brush_radius() const override { return 200.0; }
    double inq_minimum_line_width() const override { return 20.0; }
    double inq_maximum_line_width() const override { return 300.0; }
    QColor inq_mouse_text_background_color() const override { return QColor(45, 45, 45); }
    QColor inq_mouse_text_foreground_color() const override { return QColor(Qt::white); }
};

class Manager : public HLXVisionLib::VWarpConstraintManagerInterfaceBase
{
public:
    Manager() : manager(std::make_shared<HLXVisionLib::VWarpConstraintManager>()) { image_rect = HLXVisionLib::VRect(kW, kH); }
    std::shared_ptr<HLXVisionLib::VWarpConstraintManager> inq_warp_constraint_manager() const override { return manager; }
    void constraints_changed() override {}
    void mesh_line_segments_changed() override {}
    void process_constraint_added() override {}
    std::shared_ptr<HLXVisionLib::VWarpConstraintManager> manager;
};

class Interface : public ConstrainedWarpingInterface
{
public:
    Interface() : ConstrainedWarpingInterface(nullptr, new Config()) {}
    void push_command(QUndoCommand* command) override { stack.push(command); }
    QUndoStack stack;
};

// The boxes of the 20 regions: 5 x 4 boxes of 700 x 600 on a 1200 x 1000 grid.
cv::Rect region_box(int k)
{
    return cv::Rect(200 + 1200 * (k % 5), 200 + 1000 * (k / 5), 700, 600);
}

HLXVisionLib::VCharCompressedArray box_mask(const cv::Rect& box)
{
    HLXVisionLib::VImage crop(static_cast<unsigned int>(box.height), static_cast<unsigned int>(box.width));
    std::fill(crop.inq_data_ptr(), crop.inq_data_ptr() + static_cast<size_t>(box.width) * box.height, 255);
    const HLXVisionLib::VRect roi(HLXVisionLib::VPoint2D(box.x, box.y), HLXVisionLib::VPoint2D(box.x + box.width, box.y + box.height));
    return HLXVisionLib::VCharCompressedArray(crop, roi, HLXVisionLib::VRect(kW, kH));
}

struct Scene
{
    Scene()
    {
        canvas.resize(1200, 800);
        VQViewTransform view;
        view.scale = 0.2;
        view.centre = QPointF(kW / 2.0, kH / 2.0);
        canvas.set_transform(view);
        for (int k = 0; k < 20; ++k)
            manager.add_constraint(HLXVisionLib::VConstrainedWarpRegionBase::create_constraint(box_mask(region_box(k)), "Translation"));
        interface.set_warp_constraint_manager_interface(&manager);
        interface.initialise_interface();
        interface.set_canvas(&canvas);
        interface.add_display_objects();
    }
    ~Scene()
    {
        interface.finalise_interface();
        interface.clear_display_objects();
        canvas.remove_all();
    }
    // Pointer events in widget pixels for an image point.
    QMouseEvent event(QEvent::Type type, double x, double y) const
    {
        const HLXVisionLib::VPoint2D w = canvas.inq_screen_position(HLXVisionLib::VPoint2D(x, y));
        const QPointF p(w.x, w.y);
        return QMouseEvent(type, p, p, p, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                           type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    }
    Manager manager;
    VQCanvas canvas;
    Interface interface;
};

std::unique_ptr<Scene>& scene_holder()
{
    return benchqt::scene_holder<Scene>();
}

Scene& scene()
{
    if (!scene_holder())
        scene_holder() = std::make_unique<Scene>();
    return *scene_holder();
}

// The path of a stroke over region 7: one move a step, the copy made at
// the first.
double stroke_x(int step)
{
    const cv::Rect b = region_box(7);
    return b.x + 20 + (step % 60) * 11.0;
}

// One move a loop along a stroke over region 7; the stroke is dropped, not
// pushed, so every run starts from the same regions.
void run_stroke(benchmark::State& state, const char* tool, const std::function<void()>& before_drop = {})
{
    Scene& s = scene();
    s.interface.set_constraint_mode(tool);
    const double y = region_box(7).y + 300.0;
    QMouseEvent down = s.event(QEvent::MouseButtonPress, stroke_x(0), y);
    s.interface.mouse_press(&down);
    int step = 0;
    for (auto _ : state) {
        QMouseEvent e = s.event(QEvent::MouseMove, stroke_x(step++), y);
        s.interface.mouse_move(&e);
    }
    if (before_drop)
        before_drop();
    s.interface.set_constraint_mode(tool);
}

void BM_EraserMove(benchmark::State& state)
{
    scene().interface.set_eraser_radius(static_cast<double>(state.range(0)));
    run_stroke(state, "subtract");
    state.counters["radius"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_EraserMove)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_EraserFloorOpenCV(benchmark::State& state)
{
    const int r = static_cast<int>(state.range(0));
    std::vector<cv::Mat> masks;
    for (int k = 0; k < 20; ++k)
        masks.emplace_back(region_box(k).height, region_box(k).width, CV_8UC1, cv::Scalar(255));
    const double y = region_box(7).y + 300.0;
    int step = 0;
    for (auto _ : state) {
        const double x = stroke_x(step++);
        const HLXVisionLib::VContour c = HLXVisionLib::VCircle(HLXVisionLib::VPoint2D(x, y), 2.0 * r).inq_contour(36);
        std::vector<cv::Point> pts;
        for (unsigned int i = 0; i < c.inq_no_points(); ++i)
            pts.emplace_back(cvRound(c.inq_point(i).x), cvRound(c.inq_point(i).y));
        const cv::Rect box = cv::boundingRect(pts) & cv::Rect(0, 0, kW, kH);
        cv::Mat circle = cv::Mat::zeros(box.height + 1, box.width + 1, CV_8UC1);
        std::vector<cv::Point> local;
        for (const cv::Point& p : pts)
            local.emplace_back(p.x - box.x, p.y - box.y);
        cv::fillPoly(circle, std::vector<std::vector<cv::Point>>{local}, cv::Scalar(255));
        cv::bitwise_not(circle, circle);
        for (int k = 0; k < 20; ++k) {
            const cv::Rect hit = region_box(k) & box;
            if (hit.empty())
                continue;
            cv::Mat region = masks[static_cast<size_t>(k)](hit - region_box(k).tl());
            cv::bitwise_and(region, circle(hit - box.tl()), region);
        }
        benchmark::DoNotOptimize(masks[7].data);
    }
    state.counters["radius"] = r;
}
BENCHMARK(BM_EraserFloorOpenCV)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_BrushPoint(benchmark::State& state)
{
    Scene& s = scene();
    s.interface.set_brush_radius(50);
    // The stroke's painted bytes, read before the stroke is dropped.
    auto* brush = static_cast<ConstraintModeBrush*>(s.interface.inq_constraint_mode("brush"));
    double painted = 0.0;
    run_stroke(state, "brush", [&]() {
        if (const VQBrushDraw* stroke = brush->inq_stroke_draw())
            painted = stroke->inq_painted_rect_empty() ? 0.0 : 1.0;
    });
    state.counters["painted"] = painted;
}
BENCHMARK(BM_BrushPoint)->Unit(benchmark::kMicrosecond);

void BM_BrushPointFloorOpenCV(benchmark::State& state)
{
    cv::Mat map = cv::Mat::zeros(kH, kW, CV_8UC1);
    const double y = region_box(7).y + 300.0;
    int step = 0;
    for (auto _ : state) {
        cv::circle(map, cv::Point(cvRound(stroke_x(step++)), cvRound(y)), 50, cv::Scalar(255), cv::FILLED);
        benchmark::DoNotOptimize(map.data);
    }
}
BENCHMARK(BM_BrushPointFloorOpenCV)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // The canvas is a widget: it goes before the application.
    return benchqt::run(argc, argv, [] { scene_holder().reset(); });
}
