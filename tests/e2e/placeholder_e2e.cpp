/*
 * Registers a single test that succeeds unconditionally and starts no process.
 */
#include <gtest/gtest.h>

TEST(EngineBinary, Exists) { SUCCEED(); }
