// LearningLog: the levelled log of the learning layer. Level 1 is an error,
// 2 a warning, 3 a message, 4 and 5 progress. A message is shown when the
// verbosity is at least its level; the verbosity is 3 unless changed, so
// errors, warnings and messages are shown and progress is not. Errors and
// warnings go to the program's warning sink (ZProgramErrorOutput), the rest
// to standard output. The verbosity is process-wide and may be read and set
// from any thread.
#pragma once

#include <string>

namespace SkinHair {

class LearningLog
{
public:
    enum Level { ERROR = 1, WARNING = 2, MESSAGE = 3, VERBOSE = 4, PROGRESS = 5 };

    static int inq_verbosity();
    static void set_verbosity(int verbosity);
    static bool s_inq_shown(int level) { return level <= inq_verbosity(); }
    // source names the class that logs (the warning's file field).
    static void s_message(int level, const std::string& text, const char* source = "LearningLog");
};

}  // namespace SkinHair
