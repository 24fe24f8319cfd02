// Integer width and height, the size that goes with ZIntRect.
#pragma once

#include <QSize>

class ZIntVector2;

class ZSize
{
public:
    int width;
    int height;

    ZSize() : width(0), height(0) {}
    ZSize(int w, int h) : width(w), height(h) {}
    // width = p.x, height = p.y.
    ZSize(ZIntVector2 const& p);
    ZSize(QSize const& q) : width(q.width()), height(q.height()) {}

    // Copies the numbers unchanged: a default size becomes 0 by 0, never
    // Qt's invalid size.
    operator QSize() const { return QSize(width, height); }

    bool operator==(ZSize const& o) const { return width == o.width && height == o.height; }
    bool operator!=(ZSize const& o) const { return !(*this == o); }
};
