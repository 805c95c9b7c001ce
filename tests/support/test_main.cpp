#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

// CTest cannot hand a discovered test more than one environment variable
// (the list is split), so the unit tests fix their zone and locale here.
int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tzset();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
