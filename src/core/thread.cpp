/*
 * Runs a worker thread whose lifecycle flags (running, stop, wake, ended) live under one small
 * mutex with a condition variable, while job lists sit under a separate recursive lock. Start
 * spawns ThreadProc, which records the thread's id, calls the virtual Run and, when Run returns,
 * clears the flags, marks the thread ended and wakes any waiter in Stop. The job manager's Run
 * takes one queued one-shot job per pass and runs a copy of the persistent list each pass. Then it
 * sleeps on the wake signal or, with idle-stop set, stops itself after ten idle passes.
 */
#include "core/thread.h"

#include <chrono>
#include <system_error>

// The single global music worker; its manager destructor stops and joins the thread when the
// program ends.
CNztMusic MusicThread;

CNztThread::CNztThread() = default;

CNztThread::~CNztThread() { StopAndJoin(); }

bool CNztThread::IsRunning() const {
    std::lock_guard<std::mutex> guard(signalLock_);
    return running_;
}

// Joins only once ThreadProc has marked the thread ended, so it never blocks on a thread still
// running, and never from the worker itself, where a join cannot succeed.
void CNztThread::JoinIfEnded() {
    bool ended;
    {
        std::lock_guard<std::mutex> guard(signalLock_);
        ended = ended_;
    }
    if (ended && thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

uint32_t CNztThread::Start() {
    {
        std::lock_guard<std::mutex> guard(signalLock_);
        // Already running: nothing starts and the flags stay as they are.
        if (running_) return 0;
    }
    JoinIfEnded();  // a thread that ended by itself still has to be joined
    {
        std::lock_guard<std::mutex> guard(signalLock_);
        running_ = true;
        stop_ = false;
        ended_ = false;
        threadId_ = std::thread::id();  // set by the new thread itself
    }
    // std::thread throws system_error when no thread can be created; the flags go back to a
    // stopped, ended state so a later Start can try again.
    try {
        thread_ = std::thread(&CNztThread::ThreadProc, this);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> guard(signalLock_);
        running_ = false;
        ended_ = true;
        return 0;
    }
    return 1;
}

void CNztThread::ThreadProc(CNztThread* self) {
    {
        std::lock_guard<std::mutex> guard(self->signalLock_);
        self->threadId_ = std::this_thread::get_id();
    }
    self->Run();
    // Cleared together under the lock and announced, so Stop's wait sees the thread end and stop_
    // is not left raised for the next run.
    std::lock_guard<std::mutex> guard(self->signalLock_);
    self->stop_ = false;
    self->running_ = false;
    self->ended_ = true;
    self->signal_.notify_all();
}

uint32_t CNztThread::Stop(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(signalLock_);
    // No thread runs, but one that ended on its own may still need its join.
    if (!running_) {
        lock.unlock();
        JoinIfEnded();
        return 1;
    }
    stop_ = true;
    wake_ = true;
    signal_.notify_all();
    // The worker stops itself: it cannot wait for its own end. Its id is set under this lock
    // before Run starts, unlike thread_, which Start may still be assigning.
    if (threadId_ == std::this_thread::get_id()) return 1;
    // Waits on ended_, which only ThreadProc sets after Run returned; on a timeout the thread is
    // left unjoined for a later Stop, Start or the destructor.
    bool ended = signal_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return ended_; });
    lock.unlock();
    if (!ended) return 0;
    JoinIfEnded();
    return 1;
}

void CNztThread::StopAndJoin() {
    {
        std::lock_guard<std::mutex> guard(signalLock_);
        if (running_) {
            stop_ = true;
            wake_ = true;
            signal_.notify_all();
        }
    }
    // Joins whether or not it was running, so a thread that ended by itself is reaped too; from
    // the worker itself it only raises the signals.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool CNztThread::StopRequested() {
    std::lock_guard<std::mutex> guard(signalLock_);
    return stop_;
}

bool CNztThread::WaitForStop(uint32_t ms) {
    std::unique_lock<std::mutex> lock(signalLock_);
    // True as soon as stop is set, false after ms milliseconds without it.
    return signal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

void CNztThread::SetWake() {
    std::lock_guard<std::mutex> guard(signalLock_);
    wake_ = true;
    signal_.notify_all();
}

void CNztThread::ResetWake() {
    std::lock_guard<std::mutex> guard(signalLock_);
    wake_ = false;
}

void CNztThread::WaitForWake() {
    std::unique_lock<std::mutex> lock(signalLock_);
    // Wakes on stop as well, so Stop never leaves an idle worker asleep.
    signal_.wait(lock, [this] { return wake_ || stop_; });
}

CNztThreadManager::CNztThreadManager() {
    oneShotJobs.reserve(20);
    persistentJobs.reserve(20);
}

// The loop calls virtual Run of this object; stop it while the object is still whole.
CNztThreadManager::~CNztThreadManager() { StopAndJoin(); }

bool CNztThreadManager::AddJob(NztJob* job) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Any change to the queues restarts the idle countdown of an idle-stop thread.
    idleCountdown = 10.0f;
    (job->persistent ? persistentJobs : oneShotJobs).push_back(job);
    SetWake();
    if (autoStart && !IsRunning()) Start();
    return true;
}

bool CNztThreadManager::RemoveJob(std::vector<NztJob*>& list, NztJob* job) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Searches from the back, so of duplicate entries the latest added goes first.
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i] == job) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            idleCountdown = 10.0f;
            return true;
        }
    }
    return false;
}

uint32_t CNztThreadManager::Run() {
    if (StopRequested()) return 1;
    do {
        NztJob* job = nullptr;
        std::vector<NztJob*> persistent;
        bool idle;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            // One one-shot job per pass, oldest first; RemoveJob takes the recursive lock again
            // while this block holds it.
            if (!oneShotJobs.empty()) {
                job = oneShotJobs.front();
                RemoveJob(job->persistent ? persistentJobs : oneShotJobs, job);
            }
            // The persistent list is copied so its jobs run without the lock held, and a job may
            // add or remove jobs meanwhile.
            persistent = persistentJobs;
            idle = !job && persistent.empty();
            // Cleared under the job lock, so a job added after this point raises it again.
            if (idle && !idleStop) ResetWake();
        }
        if (job && job->function) job->function();
        // Persistent jobs run from the last added to the first.
        for (size_t i = persistent.size(); i-- > 0;) {
            if (persistent[i]->function) persistent[i]->function();
        }
        if (!idle) continue;
        if (!idleStop) {
            WaitForWake();
            continue;
        }
        // Each idle pass takes one from the countdown: from 10, the tenth idle pass since the last
        // AddJob or RemoveJob reaches 0, resets it and stops the thread. Stop(500) from the worker
        // only raises the signals, so the loop's test then ends Run.
        bool stopNow = false;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            idleCountdown -= 1.0f;
            if (idleCountdown <= 0.0f) {
                idleCountdown = 10.0f;
                stopNow = true;
            }
        }
        if (stopNow) Stop(500);
    } while (!StopRequested());
    return 1;
}
