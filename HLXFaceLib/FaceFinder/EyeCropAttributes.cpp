/*
 * Estimates age and gender from a square placed by the two eye points, averaging the answers for
 * the picture and its mirror image. estimate cuts out the region, returns the kept answer if the
 * input repeats, and otherwise runs both orientations. With a thread team of two or more the
 * mirrored one can go to a helper thread with an estimator of its own, handed over through side
 * under side_mutex: start_mirror posts it, mirror_loop computes it, finish_mirror collects it. The
 * outer mutex lets one computation run at a time, so side holds one job at most.
 */
#include "HLXFaceLib/FaceFinder/EyeCropAttributes.h"

#include "HLXVisionLib/Base/VCallingThreadOnly.h"
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

using HLXVisionLib::VCallingThreadOnly;
using HLXVisionLib::VImage;
using HLXVisionLib::VOpenCVThreadBackend;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace HLXFaceLib {

EyeCropAttributes::EyeCropAttributes(const VString& folder)
    : data_folder(folder), estimator(std::make_shared<FaceAttributeEstimator>(folder))
{
}

bool EyeCropAttributes::inq_gender_installed()
{
    return FaceAttributeEstimator::inq_gender_installed(data_folder) && estimator->inq_installed();
}

EyeCropAttributes::~EyeCropAttributes()
{
    if (!side_thread.joinable())
        return;
    {
        // The flag is set under the lock so that the loop cannot test its condition and then sleep
        // through the wake-up. The join must come before the members die, since the thread uses
        // them.
        const std::lock_guard<std::mutex> lock(side_mutex);
        side.end = true;
    }
    side_wake.notify_one();
    side_thread.join();
}

bool EyeCropAttributes::mirror_ready(int team)
{
    // A caller already computing as a team on its thread alone (one of
    // several side by side) keeps to its thread.
    if (team < 2 || VOpenCVThreadBackend::OneThreadAsTeam::s_inq_team() > 0)
        return false;
    // Tried once per object: a failed load or thread start is not repeated, and both runs then
    // stay on the caller's thread. estimate holds mutex here, which guards these fields.
    if (!mirror_tried) {
        mirror_tried = true;
        // Read here, on the caller's thread: a read left running on a thread
        // of its own when the process ends meets OpenCV's statics being
        // destroyed.
        mirror = std::make_unique<FaceAttributeEstimator>(data_folder);
        mirror->keep_quiet_about_age();
        mirror_loaded = mirror->inq_installed();
        if (mirror_loaded) {
            try {
                side_thread = std::thread([this] { mirror_loop(); });
            } catch (const std::system_error& e) {
                VWarn("EyeCropAttributes::estimate -- no thread for the mirrored square (%s); it runs after the "
                      "square\n",
                      e.what());
            }
        }
    }
    return mirror_loaded && side_thread.joinable();
}

void EyeCropAttributes::mirror_loop()
{
    std::unique_lock<std::mutex> lock(side_mutex);
    for (;;) {
        side_wake.wait(lock, [this] { return side.pending || side.end; });
        if (side.end)
            return;
        // Taken: the caller now waits for the answer.
        side.pending = false;
        const VImage* picture = side.picture;
        const VRect box = side.box;
        const int team = side.team;
        lock.unlock();
        FaceAttributes answer;
        std::exception_ptr failure;
        try {
            // Computing as on the caller's team, without opening one.
            const VCallingThreadOnly alone;
            const VOpenCVThreadBackend::OneThreadAsTeam as_team(team);
            answer = mirror->estimate(*picture, box);
        } catch (...) {
            // An exception leaving the thread's function would end the process, so it is carried
            // over to finish_mirror, which rethrows it to the caller.
            failure = std::current_exception();
        }
        lock.lock();
        side.answer = answer;
        side.failure = failure;
        side.done = true;
        side_finished.notify_one();
    }
}

// Only the picture's address is passed on, so picture must live until finish_mirror has returned;
// every start needs its finish.
void EyeCropAttributes::start_mirror(const VImage& picture, const VRect& box, int team)
{
    {
        const std::lock_guard<std::mutex> lock(side_mutex);
        side.picture = &picture;
        side.box = box;
        side.team = team;
        side.done = false;
        side.failure = nullptr;
        side.pending = true;
    }
    side_wake.notify_one();
}

FaceAttributes EyeCropAttributes::finish_mirror(bool take_back)
{
    std::unique_lock<std::mutex> lock(side_mutex);
    // Pending is cleared under the lock by whichever thread takes the job, so it runs once at most
    // and mirror is never used by two threads together.
    if (side.pending) {
        // The thread has not started it by the time the square is done (on
        // a machine whose every core is taken it may wait a whole time
        // slice): the caller takes it back rather than wait for its turn.
        side.pending = false;
        const VImage* picture = side.picture;
        const VRect box = side.box;
        const int team = side.team;
        side.picture = nullptr;
        lock.unlock();
        if (!take_back)
            return FaceAttributes();
        ++taken_back_runs;
        const VCallingThreadOnly alone;
        const VOpenCVThreadBackend::OneThreadAsTeam as_team(team);
        return mirror->estimate(*picture, box);
    }
    side_finished.wait(lock, [this] { return side.done; });
    side.done = false;
    side.picture = nullptr;
    if (side.failure)
        std::rethrow_exception(std::exchange(side.failure, nullptr));
    return side.answer;
}

bool EyeCropAttributes::inq_age_installed() const
{
    return FaceAttributeEstimator::inq_age_installed(data_folder);
}

VRect EyeCropAttributes::s_eye_square(const VPoint2D& p1, const VPoint2D& p2)
{
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    const double d = std::hypot(dx, dy);
    // d is tested too, since finite but huge coordinates can overflow it; coinciding points give d
    // = 0 and the empty square.
    if (!std::isfinite(p1.x) || !std::isfinite(p1.y) || !std::isfinite(p2.x) || !std::isfinite(p2.y) ||
        !std::isfinite(d) || !(d > 0.0))
        return VRect();
    const double side = crop_eye_distances * d;
    // Down the face: the eye line turned a quarter clockwise on screen (y
    // points down).
    const double nx = -dy / d, ny = dx / d;
    // For eyes at (100, 50) and (200, 50), d is 100 and (nx, ny) is (0, 1), so the centre has x =
    // 150 and y = 50 + centre_below * side.
    const VPoint2D centre(0.5 * (p1.x + p2.x) + centre_below * side * nx,
                          0.5 * (p1.y + p2.y) + centre_below * side * ny);
    return VRect(centre, side, side, std::atan2(dy, dx));
}

VString EyeCropAttributes::s_data_folder_of(const VString& model_folder)
{
    std::string f = model_folder.to_std_string();
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    // With trailing slashes gone, data/c gives data, /c gives / and a bare c gives the current
    // folder.
    const size_t slash = f.rfind('/');
    if (slash == std::string::npos)
        return VString(std::string("."));
    return VString(slash == 0 ? std::string("/") : f.substr(0, slash));
}

double EyeCropAttributes::s_adult_probability(double age)
{
    if (!std::isfinite(age))
        return 0.5;
    // Exactly 0.5 at adult_age_years; one adult_step_years above it gives 1 / (1 + e^-1), about
    // 0.73.
    return 1.0 / (1.0 + std::exp(-(age - adult_age_years) / adult_step_years));
}

FaceAttributes EyeCropAttributes::estimate(const VImage& picture, const VPoint2D& p1, const VPoint2D& p2)
{
    const VRect square = s_eye_square(p1, p2);
    const int W = int(picture.inq_no_cols()), H = int(picture.inq_no_rows());
    if (square.inq_is_empty() || W == 0 || H == 0)
        return FaceAttributes();
    // The square's bounds with a margin of two pixels, inside the picture.
    const double reach =
        0.5 * square.width * (std::abs(std::cos(square.angle)) + std::abs(std::sin(square.angle))) + 2.0;
    // reach is the half extent of the turned square plus the margin: side 100 at 45 degrees gives
    // 50 * 1.414 + 2, about 72.7.
    const double fx0 = std::floor(square.center.x - reach), fx1 = std::ceil(square.center.x + reach);
    const double fy0 = std::floor(square.center.y - reach), fy1 = std::ceil(square.center.y + reach);
    // Tested as doubles before the casts, as a far-off value would not fit an int; the negated
    // form also turns away NaN.
    if (!(fx1 >= 0.0 && fy1 >= 0.0 && fx0 <= W - 1.0 && fy0 <= H - 1.0))
        return FaceAttributes();
    const int x0 = int(std::max(0.0, fx0)), x1 = int(std::min(W - 1.0, fx1));
    const int y0 = int(std::max(0.0, fy0)), y1 = int(std::min(H - 1.0, fy1));
    const VImage region = picture.inq_sub_image(unsigned(y0), unsigned(y1), unsigned(x0), unsigned(x1));
    if (region.inq_is_empty())
        return FaceAttributes();
    // A landmark box whose crop is the square.
    const double box_side = square.width / FaceAttributeEstimator::crop_scale;
    const VPoint2D c(square.center.x - x0, square.center.y - y0);
    const int team = cv::getNumThreads();

    // Held through both runs, so a second caller with the same input waits and then finds the kept
    // answer.
    std::lock_guard<std::mutex> lock(mutex);
    const size_t bytes = size_t(region.inq_no_rows()) * region.inq_no_cols() * region.inq_no_layers();
    if (kept.valid && kept.rows == region.inq_no_rows() && kept.cols == region.inq_no_cols() &&
        kept.layers == region.inq_no_layers() && kept.cx == c.x && kept.cy == c.y && kept.side == box_side &&
        kept.angle == square.angle && kept.team == team && kept.pixels.size() == bytes &&
        std::memcmp(kept.pixels.data(), region.inq_data_ptr(), bytes) == 0)
        return kept.answer;

    const VRect box(c, box_side, box_side, square.angle);
    const VImage flipped = region.inq_flip_x();
    const double w = double(x1 - x0);
    // Column x goes to w - x, w being the region's last column: with picture columns 10 to 50, w
    // is 40 and a centre at 15 moves to 25. Mirroring also reverses the sense of the turn.
    const VRect flipped_box(VPoint2D(w - c.x, c.y), box_side, box_side, -square.angle);
    FaceAttributes a, b;
    ++runs;
    if (mirror_ready(team)) {
        // Each run computes as on the caller's team.
        ++side_by_side_runs;
        start_mirror(flipped, flipped_box, team);
        try {
            const VCallingThreadOnly alone;
            const VOpenCVThreadBackend::OneThreadAsTeam as_team(team);
            a = estimator->estimate(region, box);
        } catch (...) {
            // The mirror's thread may still read the flipped picture.
            try {
                // Withdraws the job or waits for it, since flipped dies as this exception unwinds.
                // A failure of the mirrored run is dropped so that the first one reaches the
                // caller.
                finish_mirror(false);
            } catch (...) {
            }
            throw;
        }
        b = finish_mirror(true);
    } else {
        a = estimator->estimate(region, box);
        b = estimator->estimate(flipped, flipped_box);
    }
    FaceAttributes out;
    // A value counts only if both runs gave it; ages 14 and 18 then give 16.
    out.has_gender = a.has_gender && b.has_gender;
    if (out.has_gender)
        out.female_probability = 0.5 * (a.female_probability + b.female_probability);
    out.has_age = a.has_age && b.has_age;
    if (out.has_age)
        out.age_years = 0.5 * (a.age_years + b.age_years);
    kept.valid = true;
    kept.rows = region.inq_no_rows(), kept.cols = region.inq_no_cols(), kept.layers = region.inq_no_layers();
    kept.pixels.assign(region.inq_data_ptr(), region.inq_data_ptr() + bytes);
    kept.cx = c.x, kept.cy = c.y, kept.side = box_side, kept.angle = square.angle;
    kept.team = team;
    kept.answer = out;
    return out;
}

}  // namespace HLXFaceLib
