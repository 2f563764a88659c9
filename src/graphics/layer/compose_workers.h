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
// Jobs are chosen by code through a table of routines: 101..104 are the
// composer's layer draws (compose.h); presentation registers its scaling jobs
// (11, 21, 41) with SetJobRoutine before starting frames.
//
// Used from one thread only (the one that runs the frames).
#pragma once

#include <cstdint>

#include "graphics/pixel/blend_modes.h"

namespace nv {

struct LayerRecord;

inline constexpr int kMaxWorkers = 2;
inline constexpr int kJobCodeCount = 128;

// Composer job codes.
inline constexpr int kJobOpaqueDraw = 101;
inline constexpr int kJobRuleDraw = 102;
inline constexpr int kJobAlphaDraw = 103;
inline constexpr int kJobRuleAlphaDraw = 104;

// One worker's share of a job. RunJob fills worker, firstRow and endRow.
struct WorkerJob {
    int worker = 0;
    int code = 0;
    int firstRow = 0;  // inclusive, relative to the draw's top row
    int endRow = 0;    // exclusive
    int width = 0;     // draw width in pixels
    int64_t srcX = 0, srcY = 0;  // in the child
    int64_t dstX = 0, dstY = 0;  // in the target
    LayerRecord* target = nullptr;
    const LayerRecord* child = nullptr;
    const LayerRecord* rule = nullptr;
    const uint8_t* rulePixels = nullptr;
    int opacity = 256, progress = 256, softness = 0;
    BlendRowFn blend = nullptr;      // jobs 101, 103: chosen once per draw
    RuleRowFn ruleBlend = nullptr;   // jobs 102, 104
    void* context = nullptr;         // other job codes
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
