// The background model's source image on a 24-megapixel photograph (6000 x
// 4000): an opaque gradient layer and a picture layer (a 1500 x 1000 picture
// shown at twice its size) in the background section, the person (the
// unmixed foreground through an elliptic mask) in the foreground section,
// rebuilt on every iteration. Beside it Qt draws the same picture on the
// same size: a QLinearGradient fill and two drawImage calls (the scaled
// picture, smooth, and the person as a premultiplied image with alpha).
// Both run on the calling thread.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

#include "Beautifier/Background/BGGradientColorLayer.h"
#include "Beautifier/Background/BGImageLayer.h"
#include "Beautifier/Background/KYBackground.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "bench/bench_pixel_pattern.h"

namespace {

const int k_w = 6000;
const int k_h = 4000;
const int k_pic_w = 1500;
const int k_pic_h = 1000;

std::shared_ptr<ZGeneralPixelMap> elliptic_mask()
{
    auto m = std::make_shared<ZGeneralPixelMap>(k_w, k_h, zpf_y8);
    for (int y = 0; y < k_h; ++y) {
        uint8_t* row = m->inq_row_as<uint8_t>(y);
        const double dy = (y + 0.5 - k_h / 2.0) / (k_h / 3.0);
        for (int x = 0; x < k_w; ++x) {
            const double dx = (x + 0.5 - k_w / 2.0) / (k_w / 5.0);
            row[x] = dx * dx + dy * dy <= 1.0 ? 255 : 0;
        }
    }
    return m;
}

struct Scene
{
    QTemporaryDir dir;
    std::shared_ptr<ZGeneralPixelMap> photo;
    std::shared_ptr<ZGeneralPixelMap> mask;
    KYBackground model;
    QImage picture;
    QImage person;

    Scene() : photo(std::make_shared<ZGeneralPixelMap>(k_w, k_h, zpf_bgra8)), mask(elliptic_mask())
    {
        fill_pattern(*photo, 1);
        photo->set_opaque();
        picture = QImage(k_pic_w, k_pic_h, QImage::Format_RGB32);
        for (int y = 0; y < k_pic_h; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < k_pic_w; ++x)
                row[x] = qRgb(x % 256, y % 256, (x + y) % 256);
        }
        const QString file = dir.path() + "/picture.png";
        picture.save(file);

        model.set_alpha_mask(mask);
        model.update_unmixed_images(false, photo, nullptr);
        auto g = std::static_pointer_cast<BGGradientColorLayer>(
            model.add_new_layer(KYBackground::section_background, BGLayer::type_gradient_color));
        g->set_color(0, ZRGBColour(0.2, 0.3, 0.8));
        g->set_color(1, ZRGBColour(0.9, 0.8, 0.3));
        g->set_position(0, ZVector2(0.1, 0.9));
        g->set_position(1, ZVector2(0.8, 0.1));
        auto im = std::static_pointer_cast<BGImageLayer>(
            model.add_new_layer(KYBackground::section_background, BGLayer::type_image));
        im->set_image_path(ZUString(file.toUtf8().constData()));
        im->set_image_center(ZVector2(2000.0, 2500.0));
        im->set_image_height(2.0 * k_pic_h);

        // The person for Qt: the photograph with the mask as alpha, top row
        // first, premultiplied.
        QImage argb(k_w, k_h, QImage::Format_ARGB32);
        for (int y = 0; y < k_h; ++y) {
            const uint8_t* src = photo->inq_row_as<uint8_t>(k_h - 1 - y);
            const uint8_t* a = mask->inq_row_as<uint8_t>(k_h - 1 - y);
            QRgb* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
            for (int x = 0; x < k_w; ++x)
                row[x] = qRgba(src[4 * x + 2], src[4 * x + 1], src[4 * x], a[x]);
        }
        person = argb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_BackgroundSourceImage(benchmark::State& state)
{
    Scene& s = scene();
    const ZIntRect all(ZIntVector2(0, 0), k_w, k_h);
    for (auto _ : state) {
        s.model.set_changed();
        std::shared_ptr<const ZGeneralPixelMap> out = s.model.get_beautifier_source_image(s.photo, nullptr, all, false);
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

// The layers one by one, each onto an opaque map of the whole photograph.
void BM_BackgroundLayerAlone(benchmark::State& state)
{
    Scene& s = scene();
    const KYBackground::layer_section_t section =
        state.range(0) == 2 ? KYBackground::section_foreground : KYBackground::section_background;
    const std::shared_ptr<BGLayer> layer = s.model.inq_layers(section)[state.range(0) == 2 ? 0 : std::size_t(state.range(0) + 1)];
    ZGeneralPixelMap out(k_w, k_h, zpf_bgra8);
    fill_pattern(out, 4);
    out.set_opaque();
    const ZRect all(ZVector2(0.0, 0.0), k_w, k_h);
    for (auto _ : state) {
        layer->composite(&out, nullptr, all);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 0 ? "gradient" : state.range(0) == 1 ? "picture" : "person");
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

void BM_QPainterGradientAndTwoImages(benchmark::State& state)
{
    Scene& s = scene();
    QImage out(k_w, k_h, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient gradient(QPointF(0.1 * k_w, 0.1 * k_h), QPointF(0.8 * k_w, 0.9 * k_h));
    gradient.setColorAt(0.0, QColor::fromRgbF(0.2, 0.3, 0.8));
    gradient.setColorAt(1.0, QColor::fromRgbF(0.9, 0.8, 0.3));
    const QRectF target(2000.0 - k_pic_w, k_h - 2500.0 - k_pic_h, 2.0 * k_pic_w, 2.0 * k_pic_h);
    for (auto _ : state) {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.fillRect(QRect(0, 0, k_w, k_h), gradient);
        p.drawImage(target, s.picture);
        p.drawImage(0, 0, s.person);
        p.end();
        benchmark::DoNotOptimize(out.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

}  // namespace

BENCHMARK(BM_BackgroundSourceImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundLayerAlone)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QPainterGradientAndTwoImages)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
