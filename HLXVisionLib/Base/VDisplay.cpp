/*
 * Draws palette-coloured lines and dots onto an enlarged copy of a picture and can write the
 * result as a PNG file. The constructor fills the canvas, or leaves it empty after bad input, and
 * that emptiness is the state the drawing and output methods test first. Points pass through one
 * conversion that scales, checks and rounds them, and colours through one palette lookup. The
 * debug switch, file counter and log folder are shared by all displays of the process.
 */
#include "HLXVisionLib/Base/VDisplay.h"

#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <QCoreApplication>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

namespace HLXVisionLib {

namespace {

constexpr double max_side = 16384.0;
// Drawn coordinates are kept within this range before they become ints;
// OpenCV clips the rest to the picture.
constexpr double max_coordinate = 1.0e6;

// Atomic, so the switch can be read without a lock on each show call.
std::atomic<bool> debug_on{false};
std::atomic<unsigned int> files_written{0};

// Created on first use, like the folder string below, so both are ready even when called during
// static initialisation. Each access to the string must hold this mutex.
std::mutex& folder_mutex()
{
    static std::mutex m;
    return m;
}

std::string& log_folder()
{
    static std::string folder;
    return folder;
}

// Letters, digits, '-' and '_' kept, anything else becomes '_'.
std::string file_safe(const std::string& title)
{
    // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores. The result is pure
    // ASCII, and cutting it at 64 cannot split a character.
    std::string out;
    for (char ch : title) {
        const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                          ch == '-' || ch == '_';
        out += keep ? ch : '_';
    }
    return out.empty() ? std::string("display") : out.substr(0, 64);
}

}  // namespace

VDisplay::VDisplay(const VImage& image, double zoom_factor) : palette(VPalette::distinguishable_256())
{
    const unsigned int layers = image.inq_no_layers();
    if (image.inq_no_elements() == 0 || (layers != 1 && layers != 3)) {
        VWarn("VDisplay::VDisplay -- no picture of one or three layers to display\n");
        return;
    }
    // The finiteness test is needed because a NaN zoom would pass all the comparisons that follow.
    if (!std::isfinite(zoom_factor) || zoom_factor <= 0.0 || image.inq_no_rows() * zoom_factor > max_side ||
        image.inq_no_cols() * zoom_factor > max_side) {
        VWarn("VDisplay::VDisplay -- zoom %g out of range for the picture\n", zoom_factor);
        return;
    }
    zoom = zoom_factor;
    cv::Mat picture = image.to_cv_mat_uchar(true);
    if (picture.channels() == 1)
        cv::cvtColor(picture, picture, cv::COLOR_GRAY2BGR);
    // At least one pixel remains per side: 3 rows at zoom 0.1 round to 0 and are raised to 1.
    const int rows = std::max(1, static_cast<int>(std::lround(picture.rows * zoom)));
    const int cols = std::max(1, static_cast<int>(std::lround(picture.cols * zoom)));
    cv::resize(picture, canvas, cv::Size(cols, rows), 0.0, 0.0, cv::INTER_NEAREST);
}

void VDisplay::set_palette(const VPalette& p)
{
    // An empty palette would make the modulo in colour_vec divide by zero, so it is refused and
    // the previous one stays.
    if (p.inq_no_colours() == 0) {
        VWarn("VDisplay::set_palette -- the palette holds no colours\n");
        return;
    }
    palette = p;
}

bool VDisplay::to_display(const VPoint2D& p, cv::Point* out) const
{
    const double x = p.x * zoom;
    const double y = p.y * zoom;
    // Tested after scaling, so a finite coordinate that overflows when multiplied is refused too;
    // out is then left unwritten.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // Clamping comes before the conversion because a huge value would not fit an int. At zoom 2, x
    // = 3.3 becomes 6.6 and then pixel 7.
    out->x = static_cast<int>(std::lround(std::clamp(x, -max_coordinate, max_coordinate)));
    out->y = static_cast<int>(std::lround(std::clamp(y, -max_coordinate, max_coordinate)));
    return true;
}

cv::Vec3b VDisplay::colour_vec(unsigned int colour) const
{
    // With 256 colours, index 257 wraps to 1.
    const VRgb c = palette.inq(colour % palette.inq_no_colours());
    return cv::Vec3b(c.inq_b(), c.inq_g(), c.inq_r());
}

void VDisplay::draw_segment(const VPoint2D& a, const VPoint2D& b, unsigned int colour)
{
    if (canvas.empty())
        return;
    cv::Point pa;
    cv::Point pb;
    if (!to_display(a, &pa) || !to_display(b, &pb)) {
        VWarn("VDisplay::draw_segment -- a point that is not finite\n");
        return;
    }
    const cv::Vec3b c = colour_vec(colour);
    // LINE_8 draws without smoothing, so each pixel of the line holds the exact palette colour.
    cv::line(canvas, pa, pb, cv::Scalar(c[0], c[1], c[2]), 1, cv::LINE_8);
}

void VDisplay::draw_point(const VPoint2D& p, unsigned int colour)
{
    if (canvas.empty())
        return;
    cv::Point c;
    if (!to_display(p, &c)) {
        VWarn("VDisplay::draw_point -- a point that is not finite\n");
        return;
    }
    const cv::Vec3b value = colour_vec(colour);
    for (int dy = -point_radius; dy <= point_radius; ++dy)
        for (int dx = -point_radius; dx <= point_radius; ++dx) {
            const long long x = static_cast<long long>(c.x) + dx;
            const long long y = static_cast<long long>(c.y) + dy;
            // Unlike cv::line, direct pixel access does no clipping, so the bounds are tested
            // here. Rows of 1, 3, 5, 3 and 1 pixels pass the radius test, 13 in all.
            if (dx * dx + dy * dy > point_radius * point_radius || x < 0 || y < 0 || x >= canvas.cols ||
                y >= canvas.rows)
                continue;
            canvas.at<cv::Vec3b>(static_cast<int>(y), static_cast<int>(x)) = value;
        }
}

VImage VDisplay::inq_image() const
{
    if (canvas.empty())
        return VImage();
    return VImage(canvas, true);
}

VString VDisplay::show(const VString& title) const
{
    if (!inq_debug_on())
        return VString();
    if (canvas.empty()) {
        VWarn("VDisplay::show -- nothing to show\n");
        return VString();
    }
    // fetch_add hands each caller its own number, starting at 1, so simultaneous calls write
    // different files. A failed write still uses up its number.
    const unsigned int number = files_written.fetch_add(1) + 1;
    // The title "my parts" as first file of process 4711, with no folder set, gives
    // ./Display_4711_1_my_parts.png.
    const std::string path = VDir::add_slash(inq_log_folder()).to_std_string() + "Display_" +
                             std::to_string(QCoreApplication::applicationPid()) + "_" + std::to_string(number) + "_" + file_safe(title.to_std_string()) + ".png";
    bool written = false;
    // imwrite can fail by returning false or by throwing; both end in the same warning, so an
    // OpenCV write error does not reach the caller.
    try {
        written = cv::imwrite(path, canvas);
    } catch (const cv::Exception&) {
        written = false;
    }
    if (!written) {
        VWarn(VString("VDisplay::show -- could not write ") + VString(path) + "\n");
        return VString();
    }
    return VString(path);
}

void VDisplay::set_debug_on(bool on)
{
    debug_on = on;
}

bool VDisplay::inq_debug_on()
{
    return debug_on;
}

void VDisplay::set_log_folder(const VString& folder)
{
    // The folder is not checked here; an unusable one shows up as a failed write in show.
    std::lock_guard<std::mutex> lock(folder_mutex());
    log_folder() = folder.to_std_string();
}

VString VDisplay::inq_log_folder()
{
    // The result is built while the lock is held, so a concurrent change cannot disturb the copy.
    std::lock_guard<std::mutex> lock(folder_mutex());
    return log_folder().empty() ? VString(".") : VString(log_folder());
}

}  // namespace HLXVisionLib
