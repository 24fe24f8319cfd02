// VQLabelHTMLDraw: an HTML label on a coloured box whose top-left corner lies
// offset x s widget pixels from an anchor point of the canvas. The text is
// laid out once per change of text or alignment, at its natural width.
//
// Hit distance: the last painted box is in widget pixels while hit points
// come in canvas units, so the box is taken back into canvas coordinates
// through its canvas's current view (a turned rectangle under a turned
// view) before the distance is measured; outside a canvas it is used as it
// is. A shown label without text (no document) draws nothing and keeps no
// box.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VRgb.h"

#include <QPoint>
#include <QRect>

class QTextDocument;

class VQLabelHTMLDraw : public VQDraw
{
public:
    VQLabelHTMLDraw(bool draggable, unsigned char background_alpha, HLXVisionLib::VRgb background);
    ~VQLabelHTMLDraw() override;

    // A new document of the HTML at its natural width, every block aligned;
    // the caller owns it. Null for an empty text.
    static QTextDocument* create_label(const HLXVisionLib::VString& html, Qt::Alignment alignment);

    void set_text(const HLXVisionLib::VString& html);
    void set_align(Qt::Alignment a);
    void set_offset(const HLXVisionLib::VPoint2D& o) { offset = o; }
    void set_position(const HLXVisionLib::VPoint2D& p) { position = p; }
    void set_show(bool s) { show = s; }
    double inq_text_width() const;
    double inq_text_height() const;
    QRect inq_last_bounds() const { return last_bounds; }
    // The box a fresh layout of the text would take (the painter is not
    // used).
    QRect inq_bounds(QPainter* painter, const QTransform& view);
    // floor(mapped position) + offset rounded, without the screen scale.
    QPoint get_position(const QTransform& view);
    const QTextDocument* inq_document() const { return document; }

    void paint(QPainter& painter, const QTransform& view) override;
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& view) override;
    void hit(const QTransform& view) override;
    void unhit(const QTransform& view) override;
    void start_drag(const QTransform& view) override;
    void drag(const QTransform& view, const QPointF& point, bool snap) override;
    void abort_drag(const QTransform& view) override;
    int inq_type() override { return 8; }

    HLXVisionLib::VString text;
    Qt::Alignment alignment = Qt::AlignCenter;
    HLXVisionLib::VPoint2D offset{10.0, -22.0};
    HLXVisionLib::VPoint2D position;
    HLXVisionLib::VPoint2D saved_position;
    QRect last_bounds;
    HLXVisionLib::VRgb background;
    unsigned char background_alpha = 255;
    bool show = true;
    bool draggable = false;
    bool highlit = false;
    QTextDocument* document = nullptr;

private:
    // The box's top-left corner: the anchor rounded and mapped plus the
    // scaled offset, rounded.
    QPoint box_corner(const QTransform& view) const;
};
