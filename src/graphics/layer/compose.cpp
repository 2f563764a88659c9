#include "graphics/layer/compose.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/run_flags.h"
#include "graphics/layer/tree_report.h"

namespace nv {

namespace {

int64_t AddSat(int64_t x, int64_t d) {
    if (d > 0 && x > std::numeric_limits<int64_t>::max() - d) return std::numeric_limits<int64_t>::max();
    if (d < 0 && x < std::numeric_limits<int64_t>::min() - d) return std::numeric_limits<int64_t>::min();
    return x + d;
}

int ClampWeight(int v) { return std::clamp(v, 0, 256); }

// A rule name is normalised into this buffer, which keeps its capacity, so
// steady-state frames allocate nothing.
std::string g_rulePath;

bool Covers(const LayerRecord& r, const LayerRect& d) {
    if (r.visible != 1 || r.blendMode != 0 || r.opacity != 256 || r.hasAlpha || !r.pixels) return false;
    if (!r.ruleName.empty() && r.ruleProgress != 256) return false;
    return r.x <= d.left && r.y <= d.top && AddSat(r.x, int64_t{r.width} - 1) >= d.right &&
           AddSat(r.y, int64_t{r.height} - 1) >= d.bottom;
}

// Finds the child's rule image: -1 on a path error (reported), 0 with
// `*rule` null when there is none (or it has no pixels), 0 with it set.
int FindRuleImage(const LayerRecord& child, const LayerRecord** rule) {
    *rule = nullptr;
    if (child.ruleName.empty()) return 0;
    int kind = NormalizeLayerPath(child.ruleName, false, g_rulePath);
    if (kind == kPathError) return -1;
    const LayerRecord* r = LayerOf(FindLayerNode(g_rulePath, NodeKind::Leaf));
    if (r && r->pixels) *rule = r;
    return 0;
}

// The draws of one group are collected in order and run together: each worker
// walks its rows in bands of about `bandBytes` of the target and applies every
// draw of the batch to a band before the next, so the target band stays in the
// cache while the children's rows stream past it. Each pixel still receives
// the same draws in the same order with the same row routines (a row is cut
// into pieces only where the routines' own blocks would start anyway), so the
// result equals drawing child after child over the whole rectangle. A batch holds at most one rule draw, because the rule routines
// read the one shared weight table; it is run before a second rule draw, before
// a dirty child group is recomposed (which uses the batch itself) and at the
// end of the group.
struct BatchDraw {
    uint8_t* dst = nullptr;        // target row at `top`
    const uint8_t* src = nullptr;  // child row at `top` (null: clear to zero)
    const uint8_t* rule = nullptr;
    size_t dstStride = 0, srcStride = 0, ruleStride = 0, bytes = 0;
    int top = 0, rows = 0;  // relative to the batch's first row
    int opacity = 256, progress = 256, softness = 0;
    BlendRowFn blend = nullptr;
    RuleRowFn ruleBlend = nullptr;
};

struct DrawBatch {
    static constexpr int kCapacity = 32;
    std::array<BatchDraw, kCapacity> draws;
    int count = 0;
    bool hasRule = false;
    int64_t top = 0;  // first target row of the batch
    int rows = 0;     // rows from `top` the batch spans
    size_t bandRows = 1;
};
DrawBatch g_batch;

// Rows of [first, end) that the draws (not the clearing) cover.
uint64_t BatchRowsDrawn(const WorkerJob& j) {
    const auto& b = *static_cast<const DrawBatch*>(j.context);
    uint64_t n = 0;
    for (int i = 0; i < b.count; ++i) {
        const BatchDraw& d = b.draws[i];
        if (!d.src) continue;
        const int lo = std::max(j.firstRow, d.top), hi = std::min(j.endRow, d.top + d.rows);
        if (hi > lo) n += static_cast<uint64_t>(hi - lo);
    }
    return n;
}

}  // namespace

namespace {

// Asks for the `n` bytes at `p`, which the next row will read.
inline void Prefetch(const uint8_t* p, size_t n) {
    for (size_t q = 0; q < n; q += 64) __builtin_prefetch(p + q, 0, 3);
}

}  // namespace

void DrawBatchRows(const WorkerJob& j) {
    const auto& b = *static_cast<const DrawBatch*>(j.context);
    const PixelPrimitives& px = *g_composer.pixel;
    const int band = static_cast<int>(b.bandRows);
    const size_t chunkBytes = std::max<size_t>(8, g_composer.chunkBytes & ~size_t{7});
    for (int bandTop = j.firstRow; bandTop < j.endRow; bandTop += band) {
        const int bandEnd = std::min(j.endRow, bandTop + band);
        for (int i = 0; i < b.count; ++i) {
            const BatchDraw& d = b.draws[i];
            const int lo = std::max(bandTop, d.top), hi = std::min(bandEnd, d.top + d.rows);
            if (lo >= hi) continue;
            const size_t k = static_cast<size_t>(lo - d.top);
            uint8_t* dst = d.dst + k * d.dstStride;
            if (!d.src) {
                for (int r = lo; r < hi; ++r, dst += d.dstStride) px.zero_bytes(dst, d.bytes);
                continue;
            }
            const uint8_t* src = d.src + k * d.srcStride;
            const uint8_t* rule = d.ruleBlend ? d.rule + k * d.ruleStride : nullptr;
            // The next row is fetched also across the band's end: the next band
            // starts with it.
            const int lastRow = std::min(j.endRow, d.top + d.rows);
            for (int r = lo; r < hi; ++r, dst += d.dstStride, src += d.srcStride) {
                const bool fetch = r + 1 < lastRow;
                // A target 4 bytes past an 8-byte boundary starts the alpha
                // routines with a single pixel before their pairs; pieces would
                // each start that way, so such a row goes whole.
                const size_t chunk = (reinterpret_cast<uintptr_t>(dst) & 7) == 4 ? d.bytes : chunkBytes;
                for (size_t off = 0; off < d.bytes; off += chunk) {
                    const size_t n = std::min(chunk, d.bytes - off);
                    if (fetch) {
                        Prefetch(src + d.srcStride + off, n);
                        if (rule) Prefetch(rule + d.ruleStride + off, n);
                    }
                    if (rule)
                        d.ruleBlend(dst + off, src + off, rule + off, d.progress, d.softness, n);
                    else
                        d.blend(dst + off, src + off, d.opacity, n);
                }
                if (rule) rule += d.ruleStride;
            }
        }
    }
}

namespace {

void FlushBatch() {
    if (g_batch.count == 0) return;
    WorkerJob job;
    job.code = kJobDrawBatch;
    job.context = &g_batch;
    job.countRows = BatchRowsDrawn;
    RunJob(job, g_batch.rows);
    g_batch.count = 0;
    g_batch.hasRule = false;
}

// Starts a batch over target rows [top, top + rows) of `g`.
void BeginBatch(const LayerRecord& g, int64_t top, int rows) {
    g_batch.count = 0;
    g_batch.hasRule = false;
    g_batch.top = top;
    g_batch.rows = rows;
    const size_t rowBytes = static_cast<size_t>(g.width) * 4;
    g_batch.bandRows = std::max<size_t>(1, g_composer.bandBytes / rowBytes);
}

BatchDraw& AddDraw() {
    if (g_batch.count == DrawBatch::kCapacity) FlushBatch();
    BatchDraw& d = g_batch.draws[g_batch.count++];
    d = BatchDraw{};
    return d;
}

}  // namespace

int ComposeGroup(NamedNode* node, bool asChild) {
    LayerRecord* g = LayerOf(node);
    if (!g) return 0;
    g->hasAlpha = asChild ? 0 : 1;
    // A group whose size was set to 0 keeps its old buffer but has nothing to compose.
    if (!g->pixels || !g->dirty || g->width <= 0 || g->height <= 0) return 0;

    // Clamp the dirty rectangle to the layer.
    LayerRect& d = g->dirtyRect;
    const int64_t maxX = int64_t{g->width} - 1, maxY = int64_t{g->height} - 1;
    d.left = std::clamp<int64_t>(d.left, 0, maxX);
    d.right = std::clamp<int64_t>(d.right, 0, maxX);
    d.top = std::clamp<int64_t>(d.top, 0, maxY);
    d.bottom = std::clamp<int64_t>(d.bottom, 0, maxY);
    g->recomposed = 1;
    if (d.left > d.right || d.top > d.bottom) return 0;

    LayerRect& p = g->presented;
    p.left = std::min(p.left, d.left);
    p.top = std::min(p.top, d.top);
    p.right = std::max(p.right, d.right);
    p.bottom = std::max(p.bottom, d.bottom);
    if (g->wholeLayer) {
        g->wholeLayer = 0;
        p = {0, 0, maxX, maxY};
    }

    // Cover search from the top: an opaque child over the whole dirty
    // rectangle hides everything below it and makes clearing unnecessary.
    NamedNode* start = node->firstChild;
    bool covered = false;
    for (NamedNode* c = node->lastChild; c; c = c->prev) {
        const LayerRecord* r = LayerOf(c);
        if (r && Covers(*r, d)) {
            start = c;
            covered = true;
            break;
        }
    }
    const size_t dirtyBytes = static_cast<size_t>(d.right - d.left + 1) * 4;
    const int dirtyRows = static_cast<int>(d.bottom - d.top + 1);
    const size_t tw = static_cast<size_t>(g->width);
    BeginBatch(*g, d.top, dirtyRows);
    if (!covered) {
        BatchDraw& z = AddDraw();
        z.dst = g->Row(d.top) + d.left * 4;
        z.dstStride = tw * 4;
        z.bytes = dirtyBytes;
        z.rows = dirtyRows;
    }

    for (NamedNode* c = start; c; c = c->next) {
        LayerRecord* r = LayerOf(c);
        if (!r) continue;
        if (c->IsGroup()) {
            // Recomposing a dirty child group runs batches of its own: the draws
            // so far go first, and this group's batch starts again afterwards.
            const bool nested = r->dirty != 0;
            if (nested) FlushBatch();
            const int rc = ComposeGroup(c, true);
            if (nested) BeginBatch(*g, d.top, dirtyRows);
            if (rc != 0) return -1;
        }

        if (r->visible != 1 || r->opacity == 0 || r->width <= 0 || r->height <= 0) continue;
        if (!r->ruleName.empty() && r->ruleProgress == 0) continue;
        const int64_t right = AddSat(r->x, int64_t{r->width} - 1);
        const int64_t bottom = AddSat(r->y, int64_t{r->height} - 1);
        if (r->x > d.right || r->y > d.bottom || right < d.left || bottom < d.top) continue;

        const int64_t left = std::max(r->x, d.left), top = std::max(r->y, d.top);
        const int64_t width = std::min(right, d.right) - left + 1;
        const int64_t height = std::min(bottom, d.bottom) - top + 1;

        const LayerRecord* rule = nullptr;
        if (FindRuleImage(*r, &rule) != 0) {
            FlushBatch();
            return -1;
        }
        if (!r->pixels) continue;

        const size_t cw = static_cast<size_t>(r->width);
        const size_t srcX = static_cast<size_t>(left - r->x), srcY = static_cast<size_t>(top - r->y);
        const int opacity = ClampWeight(r->opacity);
        const bool alpha = r->hasAlpha != 0;
        const bool useRule = rule && r->ruleProgress < 256;
        if (useRule) {
            if (rule->width != r->width || rule->height != r->height) {
                FlushBatch();
                ReportRuleSizeMismatch(c->name, r->width, r->height, r->ruleName, rule->width, rule->height);
                return -1;
            }
            // The pending rule draw still needs the shared weight table.
            if (g_batch.hasRule) FlushBatch();
            BuildRuleWeightTable(r->ruleProgress, r->ruleSoftness, opacity);
        }
        BatchDraw& bd = AddDraw();
        bd.dst = g->pixels + 4 * (static_cast<size_t>(left) + static_cast<size_t>(top) * tw);
        bd.dstStride = tw * 4;
        bd.src = r->pixels + 4 * (srcX + srcY * cw);
        bd.srcStride = cw * 4;
        bd.bytes = static_cast<size_t>(width) * 4;
        bd.top = static_cast<int>(top - d.top);
        bd.rows = static_cast<int>(height);
        bd.opacity = opacity;
        bd.progress = ClampWeight(r->ruleProgress);
        bd.softness = r->ruleSoftness;
        if (useRule) {
            const size_t rw = static_cast<size_t>(rule->width);
            bd.rule = rule->pixels + 4 * (srcX + srcY * rw);
            bd.ruleStride = rw * 4;
            bd.ruleBlend = SelectRuleRow(*g_composer.routines, alpha, r->blendMode, opacity);
            g_batch.hasRule = true;
        } else {
            bd.blend = SelectBlendRow(*g_composer.routines, alpha, r->blendMode, opacity);
        }
    }
    FlushBatch();
    return 0;
}

int ResizeGroupLayer(NamedNode* node, int32_t width, int32_t height) {
    LayerRecord* g = LayerOf(node);
    if (!g || !node->IsGroup()) return 0;
    if (width <= 0 || height <= 0) {
        g->width = width;
        g->height = height;
        return 0;
    }
    if (ResizeLayerPixels(*g, width, height) != 0) return -1;
    g->dirty = 1;
    g->wholeLayer = 1;
    g->dirtyRect = {0, 0, int64_t{width} - 1, int64_t{height} - 1};
    MarkGroupDirty(node);
    return ComposeGroup(node, true);
}

int ComposeWindow(NamedNode* root, bool shown, uint8_t& composedThisFrame) {
    const LayerRecord* r = LayerOf(root);
    if (!r || !shown || r->visible != 1) return g_run.stop;
    composedThisFrame = 1;
    if (r->changed && ComposeGroup(root, false) != 0) return -1;
    return g_run.stop;
}

}  // namespace nv
