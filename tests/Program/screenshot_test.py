#!/usr/bin/env python3
"""The program on screen, under Xvfb (1600 x 1000 x 24, no platform theme).

Runs KelvaryBody twice with scratch settings (usage statistics off, a run
count past the first run, a 1400 x 900 window) and reads screenshots of the
whole screen taken with ImageMagick's `import -window root` through OpenCV:

(a) a 600 x 400 PNG of four coloured quadrants named on the command line:
    every colour is found within 8 levels (as it is, or as the markup stages
    show the photograph: dimmed towards its grey level, worked out here), the quadrants lie in place (no
    row flip, no mirror), their union has the picture's 3:2 shape within
    2 % and lies inside the window; the toolbar colour #3d3d3d and the
    background #2d2d2d are on screen.
(b) no argument: Ctrl+O, the path typed into the dialog, Return (xdotool):
    messi5.jpg shows, correlating at least 0.9 with cv2.resize of it to the
    largest colourful rectangle on screen.

(c) the quadrants again with a stored interface scale of 0 or NaN: the
    window still draws its toolbar (the scale is brought into the scale
    slider's range).
(d) no argument: Ctrl+Q (File > Exit) over the home page ends the program
    with status 0 (nothing unsaved, so no question; a box left open by the
    start-up would hold the close back).
(e) the quadrants with no window size stored (maximised, as on a first
    run): with no window manager to maximise it the window still covers the
    display (xdotool getdisplaygeometry) and holds the whole picture, and
    the program's output has no "unusable display size" warning.

Usage: screenshot_test.py PROGRAM MESSI5_JPG
Every wait is bounded, and all of them end within the test's budget
(BUDGET_SECONDS), which stays under ctest's limit for the test.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

QUADRANTS = {  # BGR
    "red": (40, 40, 220),
    "green": (60, 200, 40),
    "blue": (220, 60, 40),
    "yellow": (40, 210, 230),
}
LAYOUT = {"red": (0, 0), "green": (1, 0), "blue": (0, 1), "yellow": (1, 1)}  # (column, row)


def screenshot(folder):
    path = os.path.join(folder, "screen.png")
    subprocess.run(["import", "-window", "root", path], check=True, timeout=20,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    image = cv2.imread(path, cv2.IMREAD_COLOR)
    if image is None:
        raise RuntimeError("screenshot unreadable")
    return image


def markup_dimmed(bgr):
    """A colour as the markup stages show it: 0.2 of the sample plus 0.8 of
    the pixel's grey level, the grey being the luminance weights 25, 154, 77
    (B, G, R) out of 65280 scaled to 200, every step truncated."""
    b, g, r = bgr
    grey = ((25 * b + 154 * g + 77 * r) * 200) // 65280
    return tuple(int(np.trunc(0.2 * c + 0.8 * grey)) for c in bgr)


def colour_mask(image, bgr, levels=8):
    return mask_of(image, bgr, levels) | mask_of(image, markup_dimmed(bgr), levels)


def mask_of(image, bgr, levels=8):
    diff = np.abs(image.astype(np.int16) - np.array(bgr, np.int16)).max(axis=2)
    return diff <= levels


def box_of(mask):
    """The bounding box of the mask's largest 8-connected region (the
    navigator shows a small copy of the picture beside the canvas)."""
    count, _, stats, _ = cv2.connectedComponentsWithStats(mask.astype(np.uint8), connectivity=8)
    if count < 2:
        return None
    best = 1 + int(np.argmax(stats[1:, cv2.CC_STAT_AREA]))
    x, y, w, h = (int(v) for v in stats[best, :4])
    return x, y, x + w, y + h


def window_geometry():
    # Under a loaded machine the X server can take longer than the query's
    # limit to answer; that is "no window yet" to the waits, not a failure.
    try:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kelvary Body", "getwindowgeometry"],
                             capture_output=True, text=True, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return None
    x = y = w = h = None
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Position:"):
            x, y = (int(v) for v in line.split()[1].split(","))
        elif line.startswith("Geometry:"):
            w, h = (int(v) for v in line.split()[1].split("x"))
    return None if w is None else (x, y, w, h)


def has_patch(image, bgr, width, height, levels=2):
    m = mask_of(image, bgr, levels).astype(np.uint8)
    return cv2.erode(m, np.ones((height, width), np.uint8)).any()


class Program:
    def __init__(self, program, args, home):
        self.log_path = os.path.join(home, "program.log")
        env = dict(os.environ)
        env.update({"XDG_CONFIG_HOME": os.path.join(home, "config"), "HOME": home,
                    "XDG_DATA_HOME": os.path.join(home, "data"), "QT_QPA_PLATFORM": "xcb",
                    "QT_QPA_PLATFORMTHEME": "", "LIBGL_ALWAYS_SOFTWARE": "1",
                    "ASAN_OPTIONS": "detect_leaks=0"})
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([program] + args, env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def log_tail(self, lines=40):
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.log.close()


def scratch_home(extra="", stored_window=True):
    home = tempfile.mkdtemp(prefix="kyb-screen-")
    folder = os.path.join(home, "config", "Nimbrel")
    os.makedirs(folder)
    with open(os.path.join(folder, "KelvaryBody.conf"), "w") as f:
        f.write("[General]\nAnalyticsEnabled=false\nno_times_run=5\n")
        if stored_window:
            f.write("window_width=1400\nwindow_height=900\nwindow_x=40\nwindow_y=40\nwindow_visibility=2\n")
        f.write(extra)
    return home


# The waits are upper bounds, generous because the sanitizer build of the
# program starts slowly while the rest of the suite loads every core.
# Start-up (the networks' loading and warm-up behind the splash screen, then
# the window) is the slow part: about 10 s for the release build with 30
# threads wanting the 15 cores, 45 to 60 s with 85 to 110 (four programs
# starting at once), longer again under the sanitizers. The window is
# waited for up to STARTUP_SECONDS, the rest of each check as before once
# it shows. Every wait ends by the budget, so that ctest's limit (above it)
# never cuts the report short.
STARTUP_SECONDS = 180
BUDGET_SECONDS = 1100
BUDGET_END = time.time() + BUDGET_SECONDS


def wait_for(condition, seconds):
    end = min(time.time() + seconds, BUDGET_END)
    while time.time() < end:
        result = condition()
        if result is not None:
            return result
        time.sleep(0.5)
    return None


def wait_for_window(run, label):
    """The main window's geometry once it shows, or None with the reason
    given in failures (the program ended first, or was still starting at
    the deadline) and the end of the program's output printed."""
    start = time.time()
    geometry = wait_for(lambda: False if run.process.poll() is not None else window_geometry(), STARTUP_SECONDS)
    if geometry:
        print("%s: the window showed after %.1f s" % (label, time.time() - start))
        return geometry, []
    status = run.process.poll()
    reason = ("the program ended with status %d" % status if status is not None
              else "still starting after %.0f s" % (time.time() - start))
    print("%s: program output, last lines:\n%s" % (label, run.log_tail()))
    return None, ["the main window never showed (%s)" % reason]


def write_quadrants(folder):
    picture = np.zeros((400, 600, 3), np.uint8)
    for name, (cx, cy) in LAYOUT.items():
        picture[cy * 200:(cy + 1) * 200, cx * 300:(cx + 1) * 300] = QUADRANTS[name]
    path = os.path.join(folder, "quadrants.png")
    cv2.imwrite(path, picture)
    return path


def check_quadrants(program):
    home = scratch_home()
    run = Program(program, [write_quadrants(home)], home)
    failures = []
    try:
        window, failures = wait_for_window(run, "quadrants")
        if not window:
            return failures

        def shown():
            if run.process.poll() is not None:
                return False
            image = screenshot(home)
            boxes = {n: box_of(colour_mask(image, c)) for n, c in QUADRANTS.items()}
            if all(b is not None and (b[2] - b[0]) > 20 and (b[3] - b[1]) > 20 for b in boxes.values()):
                return image, boxes
            return None
        found = wait_for(shown, 90)
        if not found:
            return ["the four quadrants never showed (program %s)" % ("ended" if run.process.poll() is not None
                                                                      else "running")]
        image, boxes = found
        centres = {n: ((b[0] + b[2]) / 2, (b[1] + b[3]) / 2) for n, b in boxes.items()}
        for name, (cx, cy) in LAYOUT.items():
            for other, (ox, oy) in LAYOUT.items():
                if cx < ox and not centres[name][0] < centres[other][0]:
                    failures.append("%s is not left of %s (mirrored)" % (name, other))
                if cy < oy and not centres[name][1] < centres[other][1]:
                    failures.append("%s is not above %s (rows flipped)" % (name, other))
        x0 = min(b[0] for b in boxes.values()); y0 = min(b[1] for b in boxes.values())
        x1 = max(b[2] for b in boxes.values()); y1 = max(b[3] for b in boxes.values())
        ratio = (x1 - x0) / float(y1 - y0)
        if abs(ratio / 1.5 - 1) > 0.02:
            failures.append("union %dx%d is not 3:2 within 2%% (%.4f)" % (x1 - x0, y1 - y0, ratio))
        geometry = wait_for(window_geometry, 30)
        if geometry is None:
            failures.append("no visible window titled Kelvary Body")
        else:
            wx, wy, ww, wh = geometry
            if not (wx <= x0 and wy <= y0 and x1 <= wx + ww and y1 <= wy + wh):
                failures.append("picture %s outside the window %s" % ((x0, y0, x1, y1), geometry))
            if (ww, wh) != (1400, 900):
                failures.append("window %dx%d, not the stored 1400x900" % (ww, wh))
        if not has_patch(image, (0x3d, 0x3d, 0x3d), 40, 8):
            failures.append("no toolbar colour #3d3d3d on screen")
        if not has_patch(image, (0x2d, 0x2d, 0x2d), 40, 40):
            failures.append("no background colour #2d2d2d on screen")
    finally:
        run.stop()
        shutil.rmtree(home, ignore_errors=True)
    return failures


def check_open_dialog(program, messi):
    home = scratch_home()
    run = Program(program, [], home)
    failures = []
    try:
        window, failures = wait_for_window(run, "open dialog")
        if not window:
            return failures
        time.sleep(1.5)
        focus_main_window()
        def visible_windows():
            return set(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                                      capture_output=True, text=True, timeout=10).stdout.split())
        shown_before = visible_windows()
        subprocess.run(["xdotool", "key", "ctrl+o"], timeout=10)
        # Type only once the dialog is up and has the keyboard: on a busy
        # machine it takes a while to come.
        dialog = wait_for(lambda: (sorted(visible_windows() - shown_before) or [None])[0], 30)
        if dialog is None:
            return ["Ctrl+O opened no dialog"]
        time.sleep(1.0)
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], timeout=10)
        subprocess.run(["xdotool", "type", "--delay", "20", messi], timeout=30)
        subprocess.run(["xdotool", "key", "Return"], timeout=10)
        reference = cv2.imread(messi, cv2.IMREAD_COLOR)

        def shown():
            if run.process.poll() is not None:
                return False
            image = screenshot(home)
            # The photograph is the largest colourful area: the interface is
            # drawn in greys, apart from small pictures (the home page, which
            # the open replaces, has colour in its tiles only).
            spread = image.max(axis=2).astype(np.int16) - image.min(axis=2).astype(np.int16)
            colourful = cv2.morphologyEx((spread > 16).astype(np.uint8), cv2.MORPH_CLOSE,
                                         np.ones((25, 25), np.uint8))
            count, labels, stats, _ = cv2.connectedComponentsWithStats(colourful, 8)
            if count < 2:
                return None
            best = 1 + int(np.argmax(stats[1:, cv2.CC_STAT_AREA]))
            x, y, w, h = (int(v) for v in stats[best, :4])
            if w < 100 or h < 60:
                return None
            shot = image[y:y + h, x:x + w]
            expected = cv2.resize(reference, (w, h), interpolation=cv2.INTER_AREA)
            a = cv2.cvtColor(shot, cv2.COLOR_BGR2GRAY).astype(np.float64).ravel()
            b = cv2.cvtColor(expected, cv2.COLOR_BGR2GRAY).astype(np.float64).ravel()
            r = np.corrcoef(a, b)[0, 1]
            return (r, (x, y, w, h)) if r >= 0.9 else None
        found = wait_for(shown, 40)
        if not found:
            failures.append("messi5.jpg never showed with correlation >= 0.9")
        else:
            print("messi5.jpg shown at %s, correlation %.3f" % (found[1], found[0]))
    finally:
        run.stop()
        shutil.rmtree(home, ignore_errors=True)
    return failures


def focus_main_window():
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kelvary Body"],
                            capture_output=True, text=True, timeout=10).stdout.split()
    subprocess.run(["xdotool", "windowactivate", "--sync", window[0]], timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], timeout=10)


def check_exit(program):
    home = scratch_home()
    run = Program(program, [], home)
    try:
        window, failures = wait_for_window(run, "exit")
        if not window:
            return failures
        time.sleep(1.5)
        focus_main_window()
        subprocess.run(["xdotool", "key", "ctrl+q"], timeout=10)
        status = wait_for(lambda: run.process.poll(), 30)
        if status is None:
            return ["Ctrl+Q left the program running"]
        return [] if status == 0 else ["Ctrl+Q ended the program with status %d" % status]
    finally:
        run.stop()
        shutil.rmtree(home, ignore_errors=True)


def display_size():
    out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, timeout=10).stdout.split()
    return (int(out[0]), int(out[1])) if len(out) == 2 else None


def check_maximized_without_window_manager(program):
    """No window size stored (a first run, maximised): Xvfb has no window
    manager to maximise the window, yet it covers the display and shows the
    whole picture; the start-up prints no display-size warning."""
    home = scratch_home(stored_window=False)
    run = Program(program, [write_quadrants(home)], home)
    failures = []
    try:
        window, started = wait_for_window(run, "maximised")
        if not window:
            failures += ["maximised: " + f for f in started]
            return failures

        def shown():
            if run.process.poll() is not None:
                return False
            image = screenshot(home)
            boxes = [box_of(colour_mask(image, c)) for c in QUADRANTS.values()]
            return boxes if all(b is not None and b[2] - b[0] > 20 and b[3] - b[1] > 20 for b in boxes) else None
        boxes = wait_for(shown, 90)
        if not boxes:
            return ["maximised: the four quadrants never showed"]
        time.sleep(1.0)
        geometry = wait_for(window_geometry, 30)
        screen = display_size()
        if geometry is None or screen is None:
            failures.append("maximised: no window or display size (%s, %s)" % (geometry, screen))
        else:
            wx, wy, ww, wh = geometry
            if (ww, wh) != screen:
                failures.append("maximised: window %dx%d on a %dx%d display" % (ww, wh, screen[0], screen[1]))
            x0 = min(b[0] for b in boxes); y0 = min(b[1] for b in boxes)
            x1 = max(b[2] for b in boxes); y1 = max(b[3] for b in boxes)
            if not (wx <= x0 and wy <= y0 and x1 <= wx + ww and y1 <= wy + wh):
                failures.append("maximised: picture %s outside the window %s" % ((x0, y0, x1, y1), geometry))
    finally:
        run.stop()
        with open(os.path.join(home, "program.log"), errors="replace") as f:
            log = f.read()
        if "unusable display size" in log:
            failures.append("start-up printed %d display-size warnings" % log.count("unusable display size"))
        shutil.rmtree(home, ignore_errors=True)
    return failures


def check_bad_scale(program, stored):
    home = scratch_home("qmlScaling=%s\n" % stored)
    run = Program(program, [write_quadrants(home)], home)
    try:
        window, failures = wait_for_window(run, "scale %s" % stored)
        if not window:
            return ["scale %s: %s" % (stored, f) for f in failures]

        def drawn():
            if run.process.poll() is not None:
                return False
            image = screenshot(home)
            return True if has_patch(image, (0x3d, 0x3d, 0x3d), 40, 8) else None
        if not wait_for(drawn, 15):
            return ["scale %s: no toolbar colour #3d3d3d on screen" % stored]
        return []
    finally:
        run.stop()
        shutil.rmtree(home, ignore_errors=True)


def main():
    program, messi = sys.argv[1], sys.argv[2]
    failures = []
    for name, check in (("quadrants", lambda: check_quadrants(program)),
                        ("open dialog", lambda: check_open_dialog(program, messi)),
                        ("scale 0", lambda: check_bad_scale(program, "0")),
                        ("scale NaN", lambda: check_bad_scale(program, "nan")),
                        ("exit", lambda: check_exit(program)),
                        ("maximised", lambda: check_maximized_without_window_manager(program))):
        start = time.time()
        result = check()
        print("%s: %s (%.1f s)" % (name, "ok" if not result else "; ".join(result), time.time() - start))
        failures += result
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
