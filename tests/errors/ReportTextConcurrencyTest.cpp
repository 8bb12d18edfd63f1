// Report texts composed on several threads at once: each thread's text
// carries its own exception's message, although all of them fill the one
// message the host registered for their key.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <terravex/errors/TransformationException.h>
#include <terravex/platform/parla.h>

using namespace Terravex;

TEST(ReportText, ThreadsComposingAtOnceKeepTheirOwnParameters) {
    const parla::MTE entry(1, "en", "Terravex", "Misconfigured", "Setup problem: [&0]", nullptr,
                           false, false);
    constexpr int threadCount = 4;
    std::atomic<int> mixed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&mixed, t] {
            const std::string own = "thread " + std::to_string(t);
            const Misconfigured e(own);
            for (int i = 0; i < 20000; ++i) {
                if (e.getReportText() != "Setup problem: " + own) {
                    ++mixed;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mixed.load(), 0);
}
