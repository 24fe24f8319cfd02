// The system libraries whose allocations LeakSanitizer may see past exit:
// the Qt platform plugin and the font configuration keep a few objects alive
// on purpose; they are not ours to free. Each test entry returns this from
// its __lsan_default_suppressions.
#pragma once

#define KY_SYSTEM_LEAK_SUPPRESSIONS \
    "leak:libQt5Gui\n"              \
    "leak:libQt5Core\n"             \
    "leak:libQt5Widgets\n"          \
    "leak:libqoffscreen\n"          \
    "leak:libfontconfig\n"
