// KYBodyImageCanvas: the QML item that shows the rendered picture of one
// view ("left_image_canvas", "right_image_canvas", "navigator_image_canvas").
// It lies under the overlay item of the same view with the same geometry.
// A mode renders the part of the picture the view shows, at the view's
// device resolution, and hands the map over with set_pixmap; the item turns
// it to the monitor's colours and a pixmap and paints that 1:1 at its
// top-left corner.
//
// Pixel maps store their rows bottom-up. An 8-bit map (zpf_bgra8, zpf_bgrx8,
// zpf_y8) is used as scratch: its rows are reversed in place to put them
// top-down. Every other format is shown through an 8-bit copy (16-bit
// samples by their high byte, the floating formats with 1.0 as full scale),
// and its own rows stay as they are. The pixmap always owns its pixels: the
// map may be released or rendered again while the pixmap is shown.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QQuickPaintedItem>
#include <QRect>

class KYBodyMain;
class ZGeneralPixelMap;

class KYBodyImageCanvas : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit KYBodyImageCanvas(QQuickItem* parent = nullptr);
    ~KYBodyImageCanvas() override;

    // Stores the controller; called before the overlay items are initialised.
    void initialise(KYBodyMain* main);
    KYBodyMain* inq_main() const { return main; }

    Q_INVOKABLE void set_receive_mouse_events(bool receive_events);
    bool inq_receive_mouse_events() const { return receive_events; }

    // Replaces the displayed picture: the map is converted to the monitor's
    // colour space in place (while a controller is set), then made a pixmap
    // whose device pixel ratio is the given one. A null, empty or
    // inconsistent map (stride shorter than a row, unknown format) changes
    // nothing; a ratio that is not finite and above 0 is taken as 1. Does
    // not repaint: the caller refreshes the item.
    void set_pixmap(ZGeneralPixelMap* map, double device_pixel_ratio);
    const QPixmap& inq_pixmap() const { return pixmap; }

    // Repaints the rectangle (a null one: the whole item) while the main
    // mode exists and is ready to draw.
    void update(const QRect& rect = QRect());

    void paint(QPainter* painter) override;

    // The picture of a map as an image that owns its pixels, top row first:
    // Format_ARGB32_Premultiplied for zpf_bgra8 and the other formats with
    // alpha (Format_RGB32 when every alpha is 255), Format_RGB32 for
    // zpf_bgrx8 and zpf_rgb16, Format_RGB32 from a
    // grey table for the grey formats. A null image, with one warning, for
    // a map that cannot be shown. Reverses the rows of an 8-bit map.
    static QImage display_image(ZGeneralPixelMap* map);
    // The same, written into reuse's pixels when it alone holds them and has
    // the map's size.
    static QImage display_image(ZGeneralPixelMap* map, QImage&& reuse);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The item paints under the current canvas visibility.
    bool inq_visible() const;
    // The map in place from the photograph's colour space to the monitor's.
    void convert_to_monitor(ZGeneralPixelMap* map) const;

    KYBodyMain* main = nullptr;
    QPixmap pixmap;
    // Nothing sets it on a picture item but QML; true as on the overlay item.
    bool receive_events = true;
};
