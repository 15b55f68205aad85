#include "platform/qt/BackgroundJob.h"

#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

namespace keln {
namespace {

using Job = BackgroundJob<std::vector<int>>;

// A window's side of a job: takes in what was handed over, on its own thread, and ends
// the job once the work has returned and everything is taken.
struct Taker {
    QObject owner;
    std::vector<int> taken;
    std::vector<std::thread::id> pollThreads;
    bool ended = false;
    Job job{&owner, [this] { poll(); }};

    void poll() {
        pollThreads.push_back(std::this_thread::get_id());
        job.take([&](std::vector<int>& handed, bool returned) {
            taken.insert(taken.end(), handed.begin(), handed.end());
            handed.clear();
            ended = returned;
        });
        if (ended) job.finish();
    }
};

TEST(BackgroundJobTest, WhatTheWorkHandsOverIsTakenInOnTheWindowsThreadInOrder) {
    Taker window;
    window.job.start([](Job::Channel& channel) {
        for (int i = 1; i <= 5000; ++i)
            channel.hand([i](std::vector<int>& handed) { handed.push_back(i); });
    });
    ASSERT_TRUE(test::waitFor([&] { return window.ended; }));
    EXPECT_FALSE(window.job.running());
    std::vector<int> expected(5000);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(window.taken, expected);
    for (const std::thread::id id : window.pollThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

// Work that runs until it is told to stop, then hands over what it has done.
void untilStopped(Job::Channel& channel) {
    while (!channel.stopFlag()->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    channel.hand([](std::vector<int>& handed) { handed.push_back(42); });
}

TEST(BackgroundJobTest, AStopEndsTheWorkAtOnceARequestLetsItsLastHandoverIn) {
    {
        Taker window;
        window.job.start(untilStopped);
        window.job.stop(); // returns only once the work has seen the flag
        EXPECT_FALSE(window.job.running());
        EXPECT_TRUE(window.taken.empty());
    }
    {
        Taker window;
        window.job.start(untilStopped);
        window.job.requestStop();
        ASSERT_TRUE(test::waitFor([&] { return window.ended; }));
        EXPECT_EQ(window.taken, std::vector<int>{42});
    }
    {
        // A second start stops the first job; the taker sees the second one's only.
        Taker window;
        window.job.start(untilStopped);
        window.job.start(
            [](Job::Channel& channel) { channel.hand([](std::vector<int>& h) { h.push_back(7); }); });
        ASSERT_TRUE(test::waitFor([&] { return window.ended; }));
        EXPECT_EQ(window.taken, std::vector<int>{7});
    }
}

} // namespace
} // namespace keln
