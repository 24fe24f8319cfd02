// Shared by the eye tree tool's tests on real photographs.
#pragma once

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Skips (fails under CI=true) when the networks or the tree files are missing.
#define REQUIRE_EYE_TREES(ok, what) KYTEST_REQUIRE(ok, what)
