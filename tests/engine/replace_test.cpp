// Writing over a file, below what xml2html's and the window's tests show of it: the signals that
// would end the program wait while a copy is under way.
#include "osfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32

namespace {

// Ended half-way, a copy would leave a part of the text: the signal ends the program after it.
TEST(HeldSignals, EndTheProgramOnlyOnceReleased) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(
            {
                std::signal(Signal, SIG_DFL);
                {
                    const OSFile::THeldSignals Held;
                    {
                        const OSFile::THeldSignals Inner;
                        std::raise(Signal);
                    }
                    std::fputs("copied", stderr);
                }
                std::fputs(" and went on", stderr);
                std::exit(0);
            },
            testing::KilledBySignal(Signal), "^copied$")
            << Signal;
    }
}

// A signal the program ignored before stays ignored.
TEST(HeldSignals, KeepWhatTheProgramHadBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGTERM, SIG_IGN);
            {
                const OSFile::THeldSignals Held;
                std::raise(SIGTERM);
            }
            std::raise(SIGTERM);
            std::fputs("went on", stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^went on$");
}

} // namespace

#endif
