// The work thread: tasks in order, a failure raised on the poster's next
// call with the tasks after it dropped, calls that always run, a bounded
// queue, and an end that does not wait for what is queued.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WorkThread.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace kiv;

TEST(WorkThread, RunsTasksInOrderOnItsOwnThread)
{
    TWorkThread thread(4);
    std::vector<int> seen;
    std::thread::id where;
    for (int i = 0; i < 100; ++i)
        thread.Post([&, i] {
            seen.push_back(i);
            where = std::this_thread::get_id();
        });
    thread.Wait();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_NE(where, std::this_thread::get_id());
    bool on = false;
    thread.Call([&] { on = thread.OnThread(); });
    EXPECT_TRUE(on);
    EXPECT_FALSE(thread.OnThread());
}

TEST(WorkThread, AFailureDropsTheTasksAfterItAndIsRaisedOnce)
{
    TWorkThread thread;
    std::atomic<int> ran = 0;
    thread.Post([&] { ++ran; });
    thread.Post([] { throw Exception(QStringLiteral("disk full")); });
    thread.Post([&] { ++ran; });  // dropped
    // a clean-up runs and leaves the failure for the caller's next call
    bool kept = false;
    EXPECT_NO_THROW(thread.CallKeepingFailure([&] { kept = true; }));
    EXPECT_TRUE(kept);
    bool cleanedUp = false;
    try {
        thread.Call([&] { cleanedUp = true; });  // runs all the same
        FAIL() << "the failure was not raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("disk full"));
    }
    EXPECT_TRUE(cleanedUp);
    EXPECT_EQ(ran, 1);
    // raised once: the thread goes on
    thread.Post([&] { ++ran; });
    EXPECT_NO_THROW(thread.Wait());
    EXPECT_EQ(ran, 2);
    // a call's own failure comes back to its caller
    EXPECT_THROW(thread.Call([] { throw Exception(QStringLiteral("no")); }), Exception);
    // TryPost neither queues nor raises while a failure waits; the next Post
    // raises it and does not queue either
    thread.Post([] { throw Exception(QStringLiteral("late")); });
    thread.WaitIdle();
    EXPECT_FALSE(thread.TryPost([&] { ++ran; }));
    EXPECT_THROW(thread.Post([&] { ++ran; }), Exception);
    thread.Wait();
    EXPECT_EQ(ran, 2);
}

TEST(WorkThread, PostWaitsWhileTheQueueIsFullAndDropForgets)
{
    TWorkThread thread(2);
    std::atomic<bool> release = false;
    std::atomic<int> ran = 0;
    thread.Post([&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
    });
    thread.Post([&] { ++ran; });
    thread.Post([&] { ++ran; });  // two wait now: a third Post blocks
    std::atomic<bool> posted = false;
    std::thread poster([&] {
        thread.Post([&] { ++ran; });
        posted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(posted);
    release = true;
    poster.join();
    thread.Wait();
    EXPECT_EQ(ran, 4);

    release = false;
    thread.Post([&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    thread.Post([&] { ++ran; });
    thread.Post([] { throw Exception(QStringLiteral("x")); });
    thread.Drop();
    release = true;
    EXPECT_NO_THROW(thread.Wait());
    EXPECT_EQ(ran, 4);
}

TEST(WorkThread, EndsWithoutRunningWhatIsQueued)
{
    std::atomic<int> ran = 0;
    {
        TWorkThread thread(64);
        thread.Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        for (int i = 0; i < 50; ++i)
            thread.Post([&] { ++ran; });
    }
    EXPECT_EQ(ran, 0);
}
