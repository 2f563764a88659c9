// The composition worker pool: row split, fork-join, start and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "graphics/layer/compose_workers.h"

namespace nv {
namespace {

// Worker 0 gets the first rows/2 rows and worker 1 the rest, as half-open ranges: with 5 rows
// worker 0 takes [0,2) and worker 1 takes [2,5). A lone worker takes every row.
TEST(ComposeWorkers, RowSplitGivesWorkerZeroTheSmallerHalf) {
    struct Case {
        int workers, rows, first0, end0, first1, end1;
    } cases[] = {
        {2, 1, 0, 0, 0, 1}, {2, 2, 0, 1, 1, 2}, {2, 5, 0, 2, 2, 5},
        {2, 0, 0, 0, 0, 0}, {1, 7, 0, 7, 0, 0},
    };
    for (const Case& c : cases) {
        int f, e;
        RowShare(0, c.workers, c.rows, &f, &e);
        EXPECT_EQ(f, c.first0);
        EXPECT_EQ(e, c.end0);
        // With one worker only worker 0's share is checked, so first1 and end1 of that case go
        // unused.
        if (c.workers > 1) {
            RowShare(1, c.workers, c.rows, &f, &e);
            EXPECT_EQ(f, c.first1);
            EXPECT_EQ(e, c.end1);
        }
    }
}

// A job that records which rows ran and on which thread.
constexpr int kTestJob = 7;
// There is one counter per row; the largest run below uses 299 rows and reads index 299, well
// inside 4096.
std::vector<std::atomic<int>> g_rowHits(4096);
std::atomic<int> g_otherThreadRows{0};
std::thread::id g_caller;

// Adds one hit per row of the band and, when run off the calling thread, adds the band's length to
// g_otherThreadRows.
void CountRows(const WorkerJob& job) {
    for (int r = job.firstRow; r < job.endRow; ++r) g_rowHits[r].fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() != g_caller)
        g_otherThreadRows.fetch_add(job.endRow - job.firstRow, std::memory_order_relaxed);
}

TEST(ComposeWorkers, EveryRowRunsOnceAndTheSecondBandOnThePoolThread) {
    SetJobRoutine(kTestJob, CountRows);
    g_caller = std::this_thread::get_id();
    EXPECT_EQ(StartWorkers(8), 0);  // clamped
    EXPECT_EQ(WorkerCount(), 2);
    WorkerJob job;
    job.code = kTestJob;
    int expectedOther = 0;
    for (int rows = 0; rows < 300; ++rows) {
        for (auto& h : g_rowHits) h = 0;
        RunJob(job, rows);
        for (int r = 0; r < rows; ++r) ASSERT_EQ(g_rowHits[r].load(), 1) << rows << " rows, row " << r;
        // The row just past the count stays at zero, so no band overruns its end.
        ASSERT_EQ(g_rowHits[rows].load(), 0);
        // The pool thread takes the second band, rows - rows/2 rows: 3 of 5, 0 of 1.
        expectedOther += rows - rows / 2;
    }
    EXPECT_EQ(g_otherThreadRows.load(), expectedOther);
    StopWorkers();
    // The count includes the caller, so it drops to one once the pool thread is gone.
    EXPECT_EQ(WorkerCount(), 1);
    g_otherThreadRows = 0;
    RunJob(job, 10);  // after stopping, the caller runs everything
    EXPECT_EQ(g_otherThreadRows.load(), 0);
    // Cleared so that no later code runs this routine.
    SetJobRoutine(kTestJob, nullptr);
}

TEST(ComposeWorkers, StartsAndStopsRepeatedlyWithoutLosingARelease) {
    SetJobRoutine(kTestJob, CountRows);
    g_caller = std::this_thread::get_id();
    WorkerJob job;
    job.code = kTestJob;
    for (int cycle = 0; cycle < 50; ++cycle) {
        // Every third cycle asks for one worker, so no pool thread exists; the other cycles start
        // one while the previous cycle may have left one running.
        ASSERT_EQ(StartWorkers(cycle % 3 == 0 ? 1 : 2), 0);
        // Released at once, before the new thread has had a chance to wait.
        for (int i = 0; i < 5; ++i) {
            g_rowHits[0] = g_rowHits[1] = 0;
            RunJob(job, 2);
            // Only the sum is checked, so each of the two rows must run once whichever thread took
            // it.
            ASSERT_EQ(g_rowHits[0].load() + g_rowHits[1].load(), 2);
        }
        if (cycle % 2) StopWorkers();  // otherwise the next start stops the pool
    }
    StopWorkers();
    // A request for zero workers still succeeds and leaves the caller working alone.
    EXPECT_EQ(StartWorkers(0), 0);
    EXPECT_EQ(WorkerCount(), 1);
    SetJobRoutine(kTestJob, nullptr);
}

}  // namespace
}  // namespace nv
