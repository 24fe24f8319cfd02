/*
 * Filters each message by a process-wide atomic verbosity, then sends it to the warning sink or to
 * standard output.
 */
#include "SkinHairFinder/Learning/LearningLog.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

#include <atomic>
#include <cstdio>

namespace SkinHair {

namespace {

std::atomic<int> verbosity_level{LearningLog::MESSAGE};

}  // namespace

int LearningLog::inq_verbosity()
{
    return verbosity_level.load();
}

void LearningLog::set_verbosity(int verbosity)
{
    verbosity_level.store(verbosity);
}

void LearningLog::s_message(int level, const std::string& text, const char* source)
{
    if (!s_inq_shown(level))
        return;
    std::string line = text;
    // Text that lacks a final newline gets one, so callers may pass it either way; empty text
    // becomes a blank line.
    if (line.empty() || line.back() != '\n')
        line += '\n';
    if (level <= WARNING)
        ZProgramErrorOutput::do_warn(ZUString(line.c_str()), source ? source : "LearningLog", level);
    else
        std::fputs(line.c_str(), stdout);
}

}  // namespace SkinHair
