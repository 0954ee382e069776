/*
 * Pins the time zone and calls InitLocale before GoogleTest runs anything.
 */
#include "TempDirTest.h"
#include "os/Text.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    rivanome::test::PinTimeZone();
    rivanome::os::InitLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
