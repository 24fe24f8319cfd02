/*
 * Keeps the flag in file-local storage, so these two functions are its only access.
 */
#include "Beautifier/B3Config.h"

namespace {
bool g_hair_processing_enabled = true;
}

void B3Config::set_hair_processing_enabled(bool enabled)
{
    g_hair_processing_enabled = enabled;
}

bool B3Config::inq_hair_processing_enabled()
{
    return g_hair_processing_enabled;
}
