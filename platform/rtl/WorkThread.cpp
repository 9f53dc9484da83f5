#include "platform/rtl/WorkThread.h"

#include <utility>

namespace kiv {

TWorkThread::TWorkThread(size_t maxQueued)
    : FMaxQueued(maxQueued ? maxQueued : 1), FThread([this] { Loop(); })
{
}

TWorkThread::~TWorkThread()
{
    {
        std::lock_guard lock(FMutex);
        FStop = true;
        FTasks.clear();
    }
    FChanged.notify_all();
    FThread.join();
}

void TWorkThread::Loop()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        FChanged.wait(lock, [this] { return FStop || !FTasks.empty(); });
        if (FStop)
            return;
        TTask task = std::move(FTasks.front());
        FTasks.pop_front();
        const bool skip = FFailure && !task.Always;
        FBusy = true;
        lock.unlock();
        FChanged.notify_all();  // room in the queue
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
        if (failure && !FFailure)
            FFailure = failure;
        FChanged.notify_all();
    }
}

void TWorkThread::RaisePending(std::unique_lock<std::mutex>& lock)
{
    if (!FFailure)
        return;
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
    FChanged.wait(lock, [this] { return FTasks.size() < FMaxQueued || FFailure; });
    if (FFailure)
        return false;
    FTasks.push_back({std::move(task), false});
    lock.unlock();
    FChanged.notify_all();
    return true;
}

void TWorkThread::Call(const std::function<void()>& task) { Run(task, true); }

void TWorkThread::CallKeepingFailure(const std::function<void()>& task) { Run(task, false); }

void TWorkThread::Run(const std::function<void()>& task, bool raisePending)
{
    if (OnThread()) {
        task();
        return;
    }
    std::exception_ptr own;
    bool done = false;
    std::unique_lock lock(FMutex);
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
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return done; });
    if (raisePending)
        RaisePending(lock);
    lock.unlock();
    if (own)
        std::rethrow_exception(own);
}

void TWorkThread::WaitUntilIdle(std::unique_lock<std::mutex>& lock)
{
    FChanged.wait(lock, [this] { return FTasks.empty() && !FBusy; });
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
    std::lock_guard lock(FMutex);
    FTasks.clear();
    FFailure = nullptr;
}

} // namespace kiv
