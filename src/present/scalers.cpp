/*
 * Scales BGRA pictures on the CPU: nearest-neighbour, bilinear with sharpened weights, and integer
 * box reduction. Each scaler fills the shared column and row tables in g_tables, clips the
 * destination to the rows and columns whose source index lies inside the picture, and zeroes
 * everything outside. It then runs a row routine, either on the composition workers through RunJob
 * or directly on the calling thread. The row routines reach their parameters through the job's
 * context pointer, which points at a ScaleJob or BoxJob on the caller's stack. The routines must
 * be registered before a job code is dispatched.
 */
#include "present/scalers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/layer/compose_workers.h"
#include "graphics/pixel/pixel_primitives.h"

namespace nv {

namespace {

constexpr std::array<uint8_t, 256> MakeSharpenTable() {
    std::array<uint8_t, 256> t{};
    for (int w = 0; w < 256; ++w) {
        // (w - 128) * 1.25 + 128, truncated toward zero, in exact integer form:
        // (5 * (w - 128) + 512) / 4 with C++ truncating division.
        int v = (5 * (w - 128) + 512) / 4;
        t[w] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    return t;
}

// Per-call tables, kept between calls (grown, never shrunk): the scalers run
// on the frame thread only and the workers read them during the call.
struct ScaleTables {
    std::vector<int32_t> col, row;
    std::vector<uint16_t> fx, fy;
    std::vector<uint16_t> wx;  // 8 lanes per column: 4 x (256 - fx), 4 x fx
    // col, fx and wx grow together, and so do row and fy. A call for a smaller picture reuses the
    // larger buffers, and only the first w and h entries are meaningful.
    void Grow(int w, int h) {
        if (col.size() < static_cast<size_t>(w)) {
            col.resize(w);
            fx.resize(w);
            wx.resize(static_cast<size_t>(w) * 8);
        }
        if (row.size() < static_cast<size_t>(h)) {
            row.resize(h);
            fy.resize(h);
        }
    }
};
ScaleTables g_tables;

// First and end (exclusive) index of the entries whose source index lies in
// [0, limit): leading negative entries and everything from the first entry
// at or past the limit are outside.
void ValidRange(const int32_t* t, int n, int limit, int* first, int* end) {
    int f = 0;
    while (f < n && t[f] < 0) ++f;
    int e = f;
    while (e < n && t[e] < limit) ++e;
    *first = f;
    *end = e;
}

void ClearRows(uint8_t* dst, int dstW, int from, int to) {
    if (to > from) std::memset(dst + static_cast<size_t>(from) * dstW * 4, 0, static_cast<size_t>(to - from) * dstW * 4);
}

struct ScaleJob {
    uint8_t* dst;
    const uint8_t* src;
    int srcW, srcH, dstW;
    // firstRow is the first destination row with a valid source row, and worker row numbers count
    // from it. firstCol and endCol bound the columns that are written from the source.
    int firstRow, firstCol, endCol;
    bool single;  // bilinear: single-threaded formula
};

void ClearRowEdges(uint8_t* d, const ScaleJob& s) {
    if (s.firstCol > 0) std::memset(d, 0, static_cast<size_t>(s.firstCol) * 4);
    if (s.endCol < s.dstW) std::memset(d + static_cast<size_t>(s.endCol) * 4, 0, static_cast<size_t>(s.dstW - s.endCol) * 4);
}

void NearestRows(const WorkerJob& job) {
    const ScaleJob& s = *static_cast<const ScaleJob*>(job.context);
    const int32_t* col = g_tables.col.data();
    for (int r = job.firstRow; r < job.endRow; ++r) {
        // RunJob hands out rows counted from 0, hence the s.firstRow offset.
        const int y = s.firstRow + r;
        uint8_t* d = s.dst + static_cast<size_t>(y) * s.dstW * 4;
        const uint32_t* srow = reinterpret_cast<const uint32_t*>(s.src + static_cast<size_t>(g_tables.row[y]) * s.srcW * 4);
        ClearRowEdges(d, s);
        uint32_t* dp = reinterpret_cast<uint32_t*>(d);
        // Whole 32-bit pixels are copied, so all four channels move together.
        for (int c = s.firstCol; c < s.endCol; ++c) dp[c] = srow[col[c]];
    }
}

#if !defined(__SSE2__)
// One bilinear row, scalar form of both formulas (processors without SSE2).
void BilinearRowScalar(const ScaleJob& s, int y) {
    const int sy = g_tables.row[y];
    const int fy = g_tables.fy[y];
    const uint8_t* r0 = s.src + static_cast<size_t>(sy) * s.srcW * 4;
    // On the last source row the lower neighbour is the row itself, so no row past the picture is
    // read.
    const uint8_t* r1 = sy + 1 < s.srcH ? r0 + static_cast<size_t>(s.srcW) * 4 : r0;
    uint8_t* d = s.dst + static_cast<size_t>(y) * s.dstW * 4;
    for (int c = s.firstCol; c < s.endCol; ++c) {
        const int sx = g_tables.col[c];
        const int fx = g_tables.fx[c];
        const int sx1 = sx + 1 < s.srcW ? sx + 1 : sx;
        for (int ch = 0; ch < 4; ++ch) {
            // The 16-bit bound mirrors the SSE2 path's saturating add, so both forms give the same
            // H values.
            const uint32_t h0 = std::min<uint32_t>((256 - fx) * r0[sx * 4 + ch] + fx * r0[sx1 * 4 + ch], 65535);
            const uint32_t h1 = std::min<uint32_t>((256 - fx) * r1[sx * 4 + ch] + fx * r1[sx1 * 4 + ch], 65535);
            uint32_t v;
            // Worked example with every neighbour 200 and fy = 128: H0 = H1 = 51200. The single
            // formula gives (128 * 200 + 128 * 200) >> 8 = 200, and the threaded one gives (51200
            // * 128 >> 16) + (51200 * 128 >> 16) = 100 + 100 = 200.
            if (s.single) v = ((256 - fy) * (h0 >> 8) + fy * (h1 >> 8)) >> 8;
            else v = ((h1 * fy) >> 16) + ((h0 * (256 - fy)) >> 16);
            d[c * 4 + ch] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
        }
    }
}
#endif

#if defined(__SSE2__)
// Both formulas with packed 16-bit lanes: one pixel per step, p00 and p01
// side by side in one register.
void BilinearRowSse2(const ScaleJob& s, int y) {
    const bool single = s.single;
    const int sy = g_tables.row[y];
    const int fy = g_tables.fy[y];
    const uint8_t* r0 = s.src + static_cast<size_t>(sy) * s.srcW * 4;
    const uint8_t* r1 = sy + 1 < s.srcH ? r0 + static_cast<size_t>(s.srcW) * 4 : r0;
    uint8_t* d = s.dst + static_cast<size_t>(y) * s.dstW * 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i wy1 = _mm_set1_epi16(static_cast<short>(fy));
    const __m128i wy0 = _mm_set1_epi16(static_cast<short>(256 - fy));
    const uint16_t* wx = g_tables.wx.data();
    const int lastPair = s.srcW - 1;  // columns below this have a right neighbour
    for (int c = s.firstCol; c < s.endCol; ++c) {
        const int sx = g_tables.col[c];
        __m128i a, b;
        // The 8-byte load reads pixels sx and sx + 1, so it is used only where sx + 1 is still
        // inside the row.
        if (sx < lastPair) {
            a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + sx * 4));
            b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + sx * 4));
        } else {
            // Right edge: the neighbour is the edge pixel itself (weight 0).
            int32_t p0, p1;
            std::memcpy(&p0, r0 + sx * 4, 4);
            std::memcpy(&p1, r1 + sx * 4, 4);
            // Repeating the edge pixel in both halves makes the two weights sum to 256 over the
            // same pixel, which reproduces that pixel unchanged.
            a = _mm_set1_epi32(p0);
            b = _mm_set1_epi32(p1);
        }
        // For each column, wx holds 256 - fx in lanes 0..3 and fx in lanes 4..7. This matches the
        // unpacked layout, where the low four 16-bit lanes are the channels of pixel sx and the
        // high four those of its neighbour.
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wx + static_cast<size_t>(c) * 8));
        a = _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), w);
        b = _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w);
        // Shifting the register right by 8 bytes moves the neighbour's weighted channels under the
        // pixel's own, so the saturating add leaves H in the low four lanes.
        const __m128i h0 = _mm_adds_epu16(a, _mm_srli_si128(a, 8));
        const __m128i h1 = _mm_adds_epu16(b, _mm_srli_si128(b, 8));
        __m128i v;
        if (single) {
            // ((256 - fy) * (H0 >> 8) + fy * (H1 >> 8)) >> 8; each product
            // and the sum stay below 2^16.
            v = _mm_adds_epu16(_mm_mullo_epi16(_mm_srli_epi16(h0, 8), wy0),
                               _mm_mullo_epi16(_mm_srli_epi16(h1, 8), wy1));
            v = _mm_srli_epi16(v, 8);
        } else {
            // _mm_mulhi_epu16 keeps the upper 16 bits of each 32-bit product, which is the >> 16
            // of the threaded formula.
            v = _mm_add_epi16(_mm_mulhi_epu16(h1, wy1), _mm_mulhi_epu16(h0, wy0));
        }
        // Packing saturates each lane to 0..255, and the low 4 bytes are the output pixel.
        v = _mm_packus_epi16(v, v);
        const int32_t out = _mm_cvtsi128_si32(v);
        std::memcpy(d + c * 4, &out, 4);
    }
}
#endif

void BilinearRows(const WorkerJob& job) {
    const ScaleJob& s = *static_cast<const ScaleJob*>(job.context);
    for (int r = job.firstRow; r < job.endRow; ++r) {
        const int y = s.firstRow + r;
        // The edges are cleared before the row routine runs, because the routine writes only
        // columns firstCol..endCol.
        ClearRowEdges(s.dst + static_cast<size_t>(y) * s.dstW * 4, s);
#if defined(__SSE2__)
        BilinearRowSse2(s, y);
#else
        BilinearRowScalar(s, y);
#endif
    }
}

struct BoxJob {
    uint8_t* dst;
    const uint8_t* src;
    int dstW, srcStride, srcX, srcY, factor;
};

void BoxRows(const WorkerJob& job) {
    const BoxJob& b = *static_cast<const BoxJob*>(job.context);
    const int k = b.factor;
    for (int y = job.firstRow; y < job.endRow; ++y) {
        uint8_t* d = b.dst + static_cast<size_t>(y) * b.dstW * 4;
        // Destination row y reads source rows from srcY + y * k onward, starting srcX pixels in.
        // srcStride counts pixels, so it is multiplied by 4.
        const uint8_t* s = b.src + (static_cast<size_t>(b.srcY) + static_cast<size_t>(y) * k) * b.srcStride * 4 +
                           static_cast<size_t>(b.srcX) * 4;
        // When no 2x2 routine is installed, factor 2 falls through to the general sum below.
        if (k == 2 && gPixel.downsample_2x2) {
            gPixel.downsample_2x2(d, s, static_cast<size_t>(b.srcStride), static_cast<size_t>(b.dstW));
            continue;
        }
        const uint32_t area = static_cast<uint32_t>(k) * static_cast<uint32_t>(k);
        for (int x = 0; x < b.dstW; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < k; ++j) {
                const uint8_t* p = s + static_cast<size_t>(j) * b.srcStride * 4 + static_cast<size_t>(x) * k * 4;
                for (int i = 0; i < k; ++i, p += 4) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    sum[3] += p[3];
                }
            }
            // The division truncates: a 3 x 3 block whose channel sums to 2000 gives 2000 / 9 =
            // 222.
            for (int ch = 0; ch < 4; ++ch) d[x * 4 + ch] = static_cast<uint8_t>(sum[ch] / area);
        }
    }
}

// Registration happens once, before the first threaded dispatch. The single-threaded bilinear path
// calls BilinearRows directly and does not need it.
void EnsureRegistered() {
    static bool done = false;
    if (!done) {
        RegisterScalerJobs();
        done = true;
    }
}

// Fills the bilinear column and row tables. The divisor is the destination
// size in hundredths less 100 (100 for a size of exactly 100): for whole
// pixels that is 100 * (size - 1), and a size given in finer steps (the
// image-operation command's 1/100-pixel targets) keeps its exact step.
void BilinearTables(int x0, int y0, int x1, int y1, int dstW100, int dstH100) {
    const int dstW = dstW100 / 100, dstH = dstH100 / 100;
    g_tables.Grow(dstW, dstH);
    // The divisor falls back to 100 when the size is exactly 100, so a one-pixel destination never
    // divides by zero; its only column samples baseX.
    const int64_t divX = dstW100 != 100 ? int64_t{dstW100} - 100 : 100;
    const int64_t divY = dstH100 != 100 ? int64_t{dstH100} - 100 : 100;
    // x0 and y0 are in hundredths, and multiplying by 256 / 100 turns them into 24.8 fixed point.
    const int64_t baseX = int64_t{x0} * 256 / 100, baseY = int64_t{y0} * 256 / 100;
    for (int i = 0; i < dstW; ++i) {
        // Worked example for 320 source columns onto 640: x1 = 31900 and divX = 63900. Column 1
        // gives pos = 256 * 31900 / 63900 = 127, which is source column 0 with fraction 127,
        // sharpened to 126. Column 639 gives pos = 81664 = 319 * 256, exactly the last source
        // column with fraction 0.
        const int64_t pos = baseX + int64_t{i} * 256 * (int64_t{x1} - x0) / divX;
        g_tables.col[i] = static_cast<int32_t>(pos >> 8);
        // The sharpened fraction is stored both as fx for the scalar path and as the eight wx
        // lanes that the SSE2 path loads in one read.
        const uint16_t f = kSharpenedWeight[pos & 255];
        g_tables.fx[i] = f;
        uint16_t* w = &g_tables.wx[static_cast<size_t>(i) * 8];
        for (int l = 0; l < 4; ++l) {
            w[l] = static_cast<uint16_t>(256 - f);
            w[l + 4] = f;
        }
    }
    for (int i = 0; i < dstH; ++i) {
        const int64_t pos = baseY + int64_t{i} * 256 * (int64_t{y1} - y0) / divY;
        g_tables.row[i] = static_cast<int32_t>(pos >> 8);
        g_tables.fy[i] = kSharpenedWeight[pos & 255];
    }
}

void Bilinear(uint8_t* dst, const uint8_t* src, int x0, int y0, int x1, int y1, int srcW, int srcH,
              int dstW100, int dstH100, bool threaded) {
    const int dstW = dstW100 / 100, dstH = dstH100 / 100;
    if (!dst || !src || dstW <= 0 || dstH <= 0) return;
    BilinearTables(x0, y0, x1, y1, dstW100, dstH100);
    // single is set for the non-threaded call, so that path differs from the threaded one both in
    // its formula and in running on the calling thread.
    ScaleJob s{dst, src, srcW, srcH, dstW, 0, 0, 0, !threaded};
    int firstRow, endRow;
    ValidRange(g_tables.row.data(), dstH, srcH, &firstRow, &endRow);
    ValidRange(g_tables.col.data(), dstW, srcW, &s.firstCol, &s.endCol);
    // Rows outside the valid range are zeroed before the early return, so a mapping that lies
    // entirely outside the source still leaves a black picture.
    ClearRows(dst, dstW, 0, firstRow);
    ClearRows(dst, dstW, endRow, dstH);
    if (endRow <= firstRow) return;
    s.firstRow = firstRow;
    WorkerJob job;
    job.code = kJobBilinearScale;
    job.context = &s;
    if (threaded) {
        EnsureRegistered();
        RunJob(job, endRow - firstRow);
    } else {
        // Without the workers, one job spanning all valid rows runs here on the calling thread.
        job.firstRow = 0;
        job.endRow = endRow - firstRow;
        BilinearRows(job);
    }
}

}  // namespace

const std::array<uint8_t, 256> kSharpenedWeight = MakeSharpenTable();

void RegisterScalerJobs() {
    SetJobRoutine(kJobNearestScale, NearestRows);
    SetJobRoutine(kJobBilinearScale, BilinearRows);
    SetJobRoutine(kJobBoxReduce, BoxRows);
}

void NearestScale(uint8_t* dst, const uint8_t* src, int x0, int y0, int x1, int y1, int srcW, int srcH,
                  int dstW, int dstH) {
    if (!dst || !src || dstW <= 0 || dstH <= 0) return;
    g_tables.Grow(dstW, dstH);
    // Worked example: x0 = 0, x1 = 319 and dstW = 640 give a span of 320 and a step of 320 * 65536
    // / 640 = 32768, so column i reads source column i / 2. The step is truncated, so sampled
    // positions never lie past the exact ones.
    const int64_t spanX = int64_t{x1 & 0xFFFF} - x0 + 1, spanY = int64_t{y1 & 0xFFFF} - y0 + 1;
    const uint32_t hstep = static_cast<uint32_t>(spanX * 65536 / dstW);
    const uint32_t vstep = static_cast<uint32_t>(spanY * 65536 / dstH);
    uint32_t acc = 0;
    for (int i = 0; i < dstW; ++i, acc += hstep) g_tables.col[i] = x0 + static_cast<int32_t>(acc >> 16);
    acc = 0;
    for (int i = 0; i < dstH; ++i, acc += vstep) g_tables.row[i] = y0 + static_cast<int32_t>(acc >> 16);
    ScaleJob s{dst, src, srcW, srcH, dstW, 0, 0, 0, false};
    int firstRow, endRow;
    ValidRange(g_tables.row.data(), dstH, srcH, &firstRow, &endRow);
    ValidRange(g_tables.col.data(), dstW, srcW, &s.firstCol, &s.endCol);
    ClearRows(dst, dstW, 0, firstRow);
    ClearRows(dst, dstW, endRow, dstH);
    if (endRow <= firstRow) return;
    s.firstRow = firstRow;
    EnsureRegistered();
    WorkerJob job;
    job.code = kJobNearestScale;
    job.context = &s;
    RunJob(job, endRow - firstRow);
}

void BilinearScaleThreaded(uint8_t* dst, const uint8_t* src, int x0, int y0, int x1, int y1, int srcW,
                           int srcH, int dstW100, int dstH100) {
    Bilinear(dst, src, x0, y0, x1, y1, srcW, srcH, dstW100, dstH100, true);
}

void BilinearScaleSingle(uint8_t* dst, const uint8_t* src, int x0, int y0, int x1, int y1, int srcW,
                         int srcH, int dstW100, int dstH100) {
    Bilinear(dst, src, x0, y0, x1, y1, srcW, srcH, dstW100, dstH100, false);
}

void BoxReduce(uint8_t* dst, int dstW, int dstH, const uint8_t* src, int srcStride, int srcX, int srcY,
               int factor) {
    // Nothing is cleared here, because every destination pixel is written from its block at srcX +
    // x * factor, srcY + y * factor.
    if (!dst || !src || dstW <= 0 || dstH <= 0 || factor <= 0) return;
    EnsureRegistered();
    BoxJob b{dst, src, dstW, srcStride, srcX, srcY, factor};
    WorkerJob job;
    job.code = kJobBoxReduce;
    job.context = &b;
    RunJob(job, dstH);
}

}  // namespace nv
