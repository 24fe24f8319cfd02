/*
 * Keeps an HTML text laid out in an owned document and paints it on a filled box placed from an
 * anchor and an offset. A change of text or alignment rebuilds the document; paint sizes the box
 * from it and records that box in last_bounds, which inq_distance tests later. The hit area is
 * therefore that of the last paint, not of a position set since. Dragging and highlighting ask for
 * repaints through update, which works out the bounds afresh.
 */
#include "Source/Canvas/VQLabelHTMLDraw.h"

#include "Source/Canvas/VQCanvas.h"

#include "HLXVisionLib/Geometry/VRect.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VRgb;
using HLXVisionLib::VString;

VQLabelHTMLDraw::VQLabelHTMLDraw(bool can_drag, unsigned char alpha, VRgb colour)
    : background(colour), background_alpha(alpha), draggable(can_drag)
{
}

VQLabelHTMLDraw::~VQLabelHTMLDraw()
{
    delete document;
}

QTextDocument* VQLabelHTMLDraw::create_label(const VString& html, Qt::Alignment a)
{
    if (html.inq_is_empty())
        return nullptr;
    QTextDocument* doc = new QTextDocument();
    doc->setHtml(html.to_q_string());
    // A new document has a text width of -1. Fixing it at the natural width gives centre and right
    // alignment a width to work against, and lets paint and inq_text_width read a real value.
    doc->setTextWidth(doc->documentLayout()->documentSize().width());
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setProperty(QTextFormat::BlockAlignment, static_cast<int>(a));
    // Merging changes the alignment alone and keeps the other block properties that came from the
    // HTML.
    cursor.mergeBlockFormat(format);
    cursor.clearSelection();
    return doc;
}

void VQLabelHTMLDraw::set_text(const VString& html)
{
    // Equal text is skipped only once a document exists. An empty text has none, so setting it
    // again just yields null again.
    if (html == text && document)
        return;
    text = html;
    delete document;
    document = create_label(text, alignment);
}

void VQLabelHTMLDraw::set_align(Qt::Alignment a)
{
    if (a == alignment && document)
        return;
    alignment = a;
    delete document;
    // While the text is empty this gives null; the alignment is remembered and used by the next
    // set_text.
    document = create_label(text, alignment);
}

double VQLabelHTMLDraw::inq_text_width() const
{
    return document ? document->textWidth() : 0.0;
}

double VQLabelHTMLDraw::inq_text_height() const
{
    return document ? document->size().height() : 0.0;
}

QPoint VQLabelHTMLDraw::box_corner(const QTransform& view) const
{
    // The anchor is rounded before it is mapped, so at a zoom of 4 the box moves in steps of 4
    // pixels. The default offset of (10, -22) at a screen scale of 1.5 becomes (15, -33).
    const QPoint a = view.map(position.to_qpoint());
    const double s = inq_screen_scale();
    const QPoint b(qRound(offset.x * s), qRound(offset.y * s));
    return a + b;
}

QRect VQLabelHTMLDraw::inq_bounds(QPainter*, const QTransform& view)
{
    // A throwaway document is laid out on each call, so the cost grows with the text; a drag step
    // on a shown label pays it twice.
    QTextDocument doc;
    doc.setHtml(text.to_q_string());
    const QSizeF size = doc.documentLayout()->documentSize();
    return QRect(box_corner(view), QSize(static_cast<int>(size.width()), static_cast<int>(size.height())));
}

QPoint VQLabelHTMLDraw::get_position(const QTransform& view)
{
    const QPointF m = view.map(position.to_qpointf());
    // floor rather than a bare cast keeps negative positions consistent: -0.5 gives -1, where the
    // cast would give 0.
    return QPoint(static_cast<int>(std::floor(m.x())), static_cast<int>(std::floor(m.y()))) +
           QPoint(qRound(offset.x), qRound(offset.y));
}

void VQLabelHTMLDraw::paint(QPainter& painter, const QTransform& view)
{
    if (!show || !document) {
        // Dropping the old box makes inq_distance return -1, so a label that was not drawn leaves
        // no hit area behind.
        last_bounds = QRect();
        return;
    }
    const QRect box(box_corner(view), QSize(static_cast<int>(document->textWidth()),
                                            static_cast<int>(document->size().height())));
    painter.fillRect(box, QColor(background.inq_r(), background.inq_g(), background.inq_b(), background_alpha));
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(box.topLeft());
    document->drawContents(&painter);
    painter.restore();
    last_bounds = box;
}

double VQLabelHTMLDraw::inq_distance(const QPointF& point)
{
    if (!show || !last_bounds.isValid())
        return -1.0;
    const QRectF box(last_bounds);
    VRect r;
    if (m_canvas) {
        bool invertible = false;
        const QTransform back = m_canvas->inq_qtransform().inverted(&invertible);
        // A view that flattens the canvas, such as one with zero scale, has no way back to canvas
        // units.
        if (!invertible)
            return -1.0;
        r.set_from_corners_tl_tr_bl(VPoint2D(back.map(box.topLeft())), VPoint2D(back.map(box.topRight())),
                                    VPoint2D(back.map(box.bottomLeft())));
    } else {
        r = VRect(box);
    }
    return VPoint2D(point).inq_dist_to_rect(r);
}

void VQLabelHTMLDraw::update(const QTransform& view)
{
    if (show)
        repaint_rect(inq_bounds(nullptr, view));
}

void VQLabelHTMLDraw::hit(const QTransform& view)
{
    highlit = true;
    update(view);
}

void VQLabelHTMLDraw::unhit(const QTransform& view)
{
    highlit = false;
    update(view);
}

void VQLabelHTMLDraw::start_drag(const QTransform&)
{
    saved_position = position;
}

void VQLabelHTMLDraw::drag(const QTransform& view, const QPointF& point, bool)
{
    // The first update covers the place being left and the second the new one, so the change of
    // position has to stay between them.
    update(view);
    if (draggable)
        position = VPoint2D(point);
    update(view);
}

void VQLabelHTMLDraw::abort_drag(const QTransform& view)
{
    update(view);
    // Relies on start_drag having stored the position first.
    if (draggable)
        position = saved_position;
    highlit = false;
    update(view);
}
