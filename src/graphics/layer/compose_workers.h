// The composition worker pool: row bands of one draw run on 1 or 2 workers,
// fork-join per draw.
//
// RunJob splits the rows [0, rows) of one job: with N workers, worker 0 takes
// [0, rows/N) and worker 1 [rows/N, rows). The calling thread is worker 0 and
// a pool thread, created once by StartWorkers, is worker 1, so a draw costs
// one wake-up and one wait, never a thread creation or an allocation. RunJob
// returns when every band is done, so the caller may change the tree, the
// records and the shared rule-weight table between draws without a lock.
//
// Jobs are chosen by code through a table of routines: 105 is the composer's
// batch of layer draws (compose.h); presentation registers its scaling jobs
// (11, 21, 41) with SetJobRoutine before starting frames.
//
// Used from one thread only (the one that runs the frames).
#pragma once

#include <cstdint>

namespace nv {

inline constexpr int kMaxWorkers = 2;
inline constexpr int kJobCodeCount = 128;

// The composer's job: the draws of one group layer, band by band (compose.h).
inline constexpr int kJobDrawBatch = 105;

// One worker's share of a job. RunJob fills worker, firstRow and endRow.
struct WorkerJob {
    int worker = 0;
    int code = 0;
    int firstRow = 0;  // inclusive, relative to the job's first row
    int endRow = 0;    // exclusive
    void* context = nullptr;  // the job's own record
    // Rows the share [firstRow, endRow) draws, for the statistics; null counts
    // the share itself (a job that stacks several draws counts each one's rows).
    uint64_t (*countRows)(const WorkerJob& share) = nullptr;
};

using JobRoutine = void (*)(const WorkerJob& job);

// Rows [first, end) of worker `worker` out of `workers` for a job of `rows` rows.
inline void RowShare(int worker, int workers, int rows, int* first, int* end) {
    if (workers <= 1) {
        *first = 0;
        *end = rows;
        return;
    }
    int half = rows / workers;
    *first = worker == 0 ? 0 : half;
    *end = worker == 0 ? half : rows;
}

// Starts the pool with `count` workers clamped to 1..kMaxWorkers (the caller
// passes the processor count, or 1 when the settings disable the second
// worker). A running pool is stopped first. 0, or -1 when the thread cannot
// be created (the pool then runs with one worker).
int StartWorkers(int count);
// Stops and joins the pool thread; RunJob then runs everything on the caller.
void StopWorkers();
// Workers in use (1 when the pool is not started).
int WorkerCount();

void SetJobRoutine(int code, JobRoutine routine);

// Runs `job` (its code selects the routine) over `rows` rows split across the
// workers and waits for all of them. Bands with no rows are not dispatched.
void RunJob(const WorkerJob& job, int rows);

// Rows each worker index has run since the last reset (tests).
struct WorkerStats {
    uint64_t rows[kMaxWorkers] = {};
    uint64_t dispatches[kMaxWorkers] = {};
};
WorkerStats& GetWorkerStats();

}  // namespace nv
