// svg_render: draws an SVG picture into a PNG file of the picture's own size
// (or of the given width and height), on a transparent background. The
// build uses it for the pictures that must be bitmaps (the splash logo).
//
//   svg_render input.svg output.png [width height]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: svg_render input.svg output.png [width height]\n");
        return 2;
    }
    // No window is shown: the offscreen platform needs no display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svg_render: cannot read %s\n", argv[1]);
        return 1;
    }
    QSize size = renderer.defaultSize();
    if (argc == 5)
        size = QSize(std::atoi(argv[3]), std::atoi(argv[4]));
    if (size.isEmpty() || size.width() > 8192 || size.height() > 8192) {
        std::fprintf(stderr, "svg_render: unusable size %dx%d\n", size.width(), size.height());
        return 1;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "svg_render: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
