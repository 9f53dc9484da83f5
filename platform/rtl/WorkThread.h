#pragma once
// A thread of its own that runs tasks in the order they are given, so that
// one side of a pipeline (drawing a document) runs beside the other.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace kiv {

// A thread of its own that runs tasks in the order given.
class TWorkThread {
public:
    // At most MaxQueued posted tasks wait; Post blocks while that many do,
    // until the thread has worked the queue down to half of them (so the
    // two sides take turns in runs of tasks, not one task at a time).
    explicit TWorkThread(size_t maxQueued = 32);
    // Drops what waits and ends the thread after the task it runs.
    ~TWorkThread();
    TWorkThread(const TWorkThread&) = delete;
    TWorkThread& operator=(const TWorkThread&) = delete;

    // Queues Task. A posted task that throws drops the posted tasks after
    // it; its exception is raised by the caller's next Post, Call or Wait.
    void Post(std::function<void()> task);
    // Queues Task unless a failure waits to be raised: then it drops Task,
    // keeps the failure for the next Post, Call or Wait and returns false.
    bool TryPost(std::function<void()> task);
    // Runs Task on the thread after everything posted and waits for it. It
    // runs even after a posted task failed; that failure is raised first,
    // then Task's own.
    void Call(const std::function<void()>& task);
    // Runs Task like Call, raising only Task's own failure: an earlier one
    // stays for the next Post, Call or Wait (a clean-up that must not take it).
    void CallKeepingFailure(const std::function<void()>& task);
    // Waits until everything posted has run and raises a failure among it.
    void Wait();
    // Waits like Wait, keeping a failure for the next call.
    void WaitIdle();
    // Forgets the tasks that wait and a failure not raised yet.
    void Drop();
    // True when called from the work thread itself (from inside a task).
    bool OnThread() const { return std::this_thread::get_id() == FThread.get_id(); }

private:
    struct TTask {
        std::function<void()> Run;
        bool Always = false;  // a Call: runs even after a failure
    };
    void Loop();
    void RaisePending(std::unique_lock<std::mutex>& lock);
    void Run(const std::function<void()>& task, bool raisePending);
    void WaitUntilIdle(std::unique_lock<std::mutex>& lock);

    const size_t FMaxQueued;
    const size_t FResumeAt;  // a blocked poster goes on at this many waiting
    std::mutex FMutex;
    std::condition_variable FWork;  // the thread: a task or the end
    std::condition_variable FRoom;  // posters: room in the queue, or a failure
    std::condition_variable FDone;  // callers: a task ran
    std::deque<TTask> FTasks;
    bool FBusy = false;
    bool FStop = false;
    std::exception_ptr FFailure;
    std::thread FThread;
};

} // namespace kiv
