/*
 * Runs tasks in order on one owned thread. One mutex guards the queue, the busy and stop flags and
 * the stored failure; FWork wakes the loop, FRoom wakes blocked posters and FDone wakes waiters.
 * Posted tasks go in through TryPost and out through Loop. The first failure is kept and raised
 * once by RaisePending on the caller's side. Call queues a task that always runs and blocks until
 * it has run.
 */
#include "platform/rtl/WorkThread.h"

#include <utility>

namespace kiv {

TWorkThread::TWorkThread(size_t maxQueued)
    : FMaxQueued(maxQueued ? maxQueued : 1), FResumeAt(FMaxQueued / 2), FThread([this] { Loop(); })
{
}

TWorkThread::~TWorkThread()
{
    {
        std::lock_guard lock(FMutex);
        FStop = true;
        FTasks.clear();
    }
    FWork.notify_all();
    FRoom.notify_all();
    FDone.notify_all();
    FThread.join();
}

void TWorkThread::Loop()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        FWork.wait(lock, [this] { return FStop || !FTasks.empty(); });
        if (FStop)
            return;
        TTask task = std::move(FTasks.front());
        FTasks.pop_front();
        // After a failure only Call tasks run; posted ones are taken off and dropped unrun.
        const bool skip = FFailure && !task.Always;
        // Blocked posters are woken only when the queue falls to exactly FResumeAt, e.g. from 17
        // down to 16 waiting with the default limit.
        const bool room = FTasks.size() == FResumeAt;
        FBusy = true;
        lock.unlock();
        if (room)
            FRoom.notify_all();
        std::exception_ptr failure;
        if (!skip) {
            try {
                task.Run();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        task = {};  // what the task holds goes on this thread
        lock.lock();
        FBusy = false;
        // Only the first failure is kept. Blocked posters are woken so TryPost can return false
        // instead of waiting for room.
        if (failure && !FFailure) {
            FFailure = failure;
            FRoom.notify_all();
        }
        FDone.notify_all();
    }
}

void TWorkThread::RaisePending(std::unique_lock<std::mutex>& lock)
{
    if (!FFailure)
        return;
    // Cleared before the rethrow, so each failure is raised to exactly one caller.
    std::exception_ptr failure = std::exchange(FFailure, nullptr);
    lock.unlock();
    std::rethrow_exception(failure);
}

void TWorkThread::Post(std::function<void()> task)
{
    if (TryPost(std::move(task)))
        return;
    std::unique_lock lock(FMutex);
    RaisePending(lock);
}

bool TWorkThread::TryPost(std::function<void()> task)
{
    std::unique_lock lock(FMutex);
    // A full queue blocks the poster until the loop works it down to FResumeAt or a failure is
    // stored.
    if (FTasks.size() >= FMaxQueued)
        FRoom.wait(lock, [this] { return FTasks.size() <= FResumeAt || FFailure; });
    if (FFailure)
        return false;
    FTasks.push_back({std::move(task), false});
    lock.unlock();
    FWork.notify_one();
    return true;
}

void TWorkThread::Call(const std::function<void()>& task) { Run(task, true); }

void TWorkThread::CallKeepingFailure(const std::function<void()>& task) { Run(task, false); }

void TWorkThread::Run(const std::function<void()>& task, bool raisePending)
{
    // Inside a task the call runs directly: queuing it would wait on the very thread that has to
    // run it.
    if (OnThread()) {
        task();
        return;
    }
    std::exception_ptr own;
    bool done = false;
    std::unique_lock lock(FMutex);
    // The task refers to this call's locals own and done; they outlive it because this call waits
    // on FDone until done is set. done is set under the mutex, so the wait cannot miss it.
    FTasks.push_back({[&] {
                          try {
                              task();
                          } catch (...) {
                              own = std::current_exception();
                          }
                          std::lock_guard doneLock(FMutex);
                          done = true;
                      },
                      true});
    FWork.notify_one();
    FDone.wait(lock, [&] { return done; });
    if (raisePending)
        RaisePending(lock);
    lock.unlock();
    if (own)
        std::rethrow_exception(own);
}

void TWorkThread::WaitUntilIdle(std::unique_lock<std::mutex>& lock)
{
    FDone.wait(lock, [this] { return FTasks.empty() && !FBusy; });
}

void TWorkThread::WaitIdle()
{
    std::unique_lock lock(FMutex);
    WaitUntilIdle(lock);
}

void TWorkThread::Wait()
{
    std::unique_lock lock(FMutex);
    WaitUntilIdle(lock);
    RaisePending(lock);
}

void TWorkThread::Drop()
{
    {
        std::lock_guard lock(FMutex);
        // Only waiting tasks go; one already running finishes and can still store a new failure.
        FTasks.clear();
        FFailure = nullptr;
    }
    FRoom.notify_all();
    FDone.notify_all();
}

} // namespace kiv
