// VDisplay: a developer's display over a picture at a zoom factor. Line
// segments and points are drawn in the colours of a palette onto a copy of
// the picture that the display keeps; coordinates are those of the picture
// and are multiplied by the zoom.
//
// In place of a window, show() writes the drawn picture as a PNG file
// ("Display_<process id>_<number>_<title>.png", the number counting the
// files the process wrote) into the log folder, and only while the debug display is
// switched on. It is off by default: show() then returns at once and
// writes nothing, so the diagnostic calls cost nothing in use.
//
//   VDisplay::set_debug_on(true);
//   VDisplay display(image, 2.0);
//   display.draw_segment(VPoint2D(3, 4), VPoint2D(20, 30), 1);
//   display.show("parts");
//
// The palette defaults to the 256 distinguishable colours; a colour index
// beyond the palette is taken modulo its size. The switch and the folder
// are process-wide and may be set from any thread.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Features/VPalette.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/core.hpp>
#include <opencv2/core/matx.hpp>

namespace HLXVisionLib {

class VDisplay
{
public:
    // The picture (one layer is shown as grey, three as red, green, blue)
    // enlarged by zoom with the nearest pixel. An empty picture, or a zoom
    // that is not a positive finite number or would make the display larger
    // than 16384 pixels a side, warns and leaves an empty display that
    // draws and shows nothing.
    explicit VDisplay(const VImage& image, double zoom = 1.0);

    void set_palette(const VPalette& palette);
    const VPalette& inq_palette() const { return palette; }

    // The segment from a to b, one pixel wide, in palette colour `colour`.
    void draw_segment(const VPoint2D& a, const VPoint2D& b, unsigned int colour);
    // The display pixels within 2 of p (rounded to a pixel): a disc of 13.
    void draw_point(const VPoint2D& p, unsigned int colour);

    // The drawn picture: three layers, red, green, blue.
    VImage inq_image() const;
    double inq_zoom() const { return zoom; }
    bool inq_is_empty() const { return canvas.empty(); }

    // With the debug display on, writes the picture into the log folder and
    // gives the file's path (empty, with a warning, when it could not be
    // written); otherwise returns at once with an empty path.
    VString show(const VString& title = VString("display")) const;

    // The debug display switch; off until set.
    static void set_debug_on(bool on);
    static bool inq_debug_on();
    // The folder show() writes into: the working folder (where the log file
    // goes) until set.
    static void set_log_folder(const VString& folder);
    static VString inq_log_folder();

private:
    // False for a point that is not finite.
    bool to_display(const VPoint2D& p, cv::Point* out) const;
    // Blue, green, red.
    cv::Vec3b colour_vec(unsigned int colour) const;

    // Blue, green, red.
    cv::Mat canvas;
    static constexpr int point_radius = 2;
    double zoom = 1.0;
    VPalette palette;
};

}  // namespace HLXVisionLib
