// Shared by the eye tree tool's tests on real photographs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Skips (fails under CI=true) when the networks or the tree files are missing.
#define REQUIRE_EYE_TREES(ok, what)                                \
    do {                                                           \
        if (!(ok)) {                                               \
            const char* ci = std::getenv("CI");                    \
            if (ci && std::string(ci) == "true")                   \
                FAIL() << (what);                                  \
            GTEST_SKIP() << (what);                                \
        }                                                          \
    } while (0)
