/*
 * Splits a job's rows between the calling thread and one helper thread and waits for both halves.
 * RunJob copies the job once per worker, gives each its rows through RowShare, releases the helper
 * by raising the `go` generation, runs worker 0's share itself, then waits until `done` matches
 * that generation. A job code selects its routine from a table that starts with DrawBatchRows.
 * StartWorkers stops any running helper before creating a new one.
 */
#include "graphics/layer/compose_workers.h"

#include <array>
#include <atomic>
#include <thread>

#include "graphics/layer/compose.h"

namespace nv {

namespace {

struct WorkerPool {
    int count = 1;
    WorkerJob jobs[kMaxWorkers];
    // Generation counters: the caller bumps `go` to release worker 1 and
    // waits until `done` reaches the same generation. Release/acquire on them
    // publishes the job record to the worker and its rows back to the caller.
    std::atomic<uint32_t> go{0};
    std::atomic<uint32_t> done{0};
    std::atomic<bool> quit{false};
    std::thread helper;
    WorkerStats stats;

    ~WorkerPool() { Stop(); }

    void Stop() {
        if (!helper.joinable()) {
            count = 1;
            return;
        }
        // Quit is stored before `go` is raised, so the woken helper sees it and exits instead of
        // running a stale job.
        quit.store(true, std::memory_order_release);
        go.fetch_add(1, std::memory_order_release);
        go.notify_one();
        helper.join();
        // Cleared after the join so the next helper does not exit at once.
        quit.store(false, std::memory_order_relaxed);
        count = 1;
    }
};

WorkerPool g_pool;

constexpr std::array<JobRoutine, kJobCodeCount> DefaultJobRoutines() {
    std::array<JobRoutine, kJobCodeCount> t{};
    t[kJobDrawBatch] = DrawBatchRows;
    return t;
}

std::array<JobRoutine, kJobCodeCount> g_jobRoutines = DefaultJobRoutines();

void Execute(const WorkerJob& job) {
    // An out-of-range code or an empty table slot runs nothing.
    JobRoutine r = (job.code >= 0 && job.code < kJobCodeCount) ? g_jobRoutines[job.code] : nullptr;
    if (r) r(job);
}

// `seen` is the generation at creation, so a release that comes before the
// thread first runs is not missed.
void HelperMain(uint32_t seen) {
    for (;;) {
        g_pool.go.wait(seen, std::memory_order_acquire);
        // The generation just seen becomes the next wait value and is what `done` reports back.
        seen = g_pool.go.load(std::memory_order_acquire);
        if (g_pool.quit.load(std::memory_order_acquire)) break;
        Execute(g_pool.jobs[1]);
        g_pool.done.store(seen, std::memory_order_release);
        g_pool.done.notify_one();
    }
}

}  // namespace

int StartWorkers(int count) {
    g_pool.Stop();
    if (count > kMaxWorkers) count = kMaxWorkers;
    if (count < 1) count = 1;
    if (count == 1) return 0;
    const uint32_t start = g_pool.go.load(std::memory_order_relaxed);
    // Equalising `done` with `go` means the first release (go+1) is the first value RunJob waits
    // for.
    g_pool.done.store(start, std::memory_order_relaxed);
    try {
        g_pool.helper = std::thread(HelperMain, start);
    } catch (...) {
        // On failure `count` stays 1, so every job runs on the caller alone.
        return -1;
    }
    g_pool.count = count;
    return 0;
}

void StopWorkers() { g_pool.Stop(); }

int WorkerCount() { return g_pool.count; }

void SetJobRoutine(int code, JobRoutine routine) {
    if (code >= 0 && code < kJobCodeCount) g_jobRoutines[code] = routine;
}

static uint64_t RowsOf(const WorkerJob& j) {
    return j.countRows ? j.countRows(j) : static_cast<uint64_t>(j.endRow - j.firstRow);
}

void RunJob(const WorkerJob& job, int rows) {
    const int n = g_pool.count;
    for (int t = 0; t < n; ++t) {
        WorkerJob& j = g_pool.jobs[t];
        j = job;
        j.worker = t;
        RowShare(t, n, rows, &j.firstRow, &j.endRow);
    }
    uint32_t generation = 0;
    bool released = false;
    // The helper is released only when its share has rows; otherwise nothing is waited for.
    if (n > 1 && g_pool.jobs[1].endRow > g_pool.jobs[1].firstRow) {
        // fetch_add returns the old value: with `go` at 5 the helper wakes at generation 6 and
        // stores 6 into `done`.
        generation = g_pool.go.fetch_add(1, std::memory_order_release) + 1;
        g_pool.go.notify_one();
        released = true;
        g_pool.stats.rows[1] += RowsOf(g_pool.jobs[1]);
        ++g_pool.stats.dispatches[1];
    }
    if (g_pool.jobs[0].endRow > g_pool.jobs[0].firstRow) {
        Execute(g_pool.jobs[0]);
        g_pool.stats.rows[0] += RowsOf(g_pool.jobs[0]);
        ++g_pool.stats.dispatches[0];
    }
    if (released) {
        uint32_t d;
        // Looping covers a wake-up that comes before `done` reaches the awaited generation.
        while ((d = g_pool.done.load(std::memory_order_acquire)) != generation)
            g_pool.done.wait(d, std::memory_order_acquire);
    }
}

WorkerStats& GetWorkerStats() { return g_pool.stats; }

}  // namespace nv
