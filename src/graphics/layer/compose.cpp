#include "graphics/layer/compose.h"

#include <algorithm>
#include <limits>
#include <string>

#include "graphics/layer/tree_report.h"
#include "script/run_flags.h"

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

}  // namespace

void DrawLayerRows(const WorkerJob& j) {
    const size_t tw = static_cast<size_t>(j.target->width);
    const size_t cw = static_cast<size_t>(j.child->width);
    const size_t bytes = static_cast<size_t>(j.width) * 4;
    uint8_t* dst = j.target->pixels + 4 * (static_cast<size_t>(j.dstX) + (static_cast<size_t>(j.dstY) + j.firstRow) * tw);
    const uint8_t* src =
        j.child->pixels + 4 * (static_cast<size_t>(j.srcX) + (static_cast<size_t>(j.srcY) + j.firstRow) * cw);
    if (j.code == kJobRuleDraw || j.code == kJobRuleAlphaDraw) {
        const size_t rw = static_cast<size_t>(j.rule->width);
        const uint8_t* rule =
            j.rulePixels + 4 * (static_cast<size_t>(j.srcX) + (static_cast<size_t>(j.srcY) + j.firstRow) * rw);
        for (int r = j.firstRow; r < j.endRow; ++r) {
            j.ruleBlend(dst, src, rule, j.progress, j.softness, bytes);
            dst += tw * 4;
            src += cw * 4;
            rule += rw * 4;
        }
        return;
    }
    for (int r = j.firstRow; r < j.endRow; ++r) {
        j.blend(dst, src, j.opacity, bytes);
        dst += tw * 4;
        src += cw * 4;
    }
}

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
    if (!covered) {
        for (int64_t y = d.top; y <= d.bottom; ++y) g_composer.pixel->zero_bytes(g->Row(y) + d.left * 4, dirtyBytes);
    }

    for (NamedNode* c = start; c; c = c->next) {
        LayerRecord* r = LayerOf(c);
        if (!r) continue;
        if (c->IsGroup() && ComposeGroup(c, true) != 0) return -1;

        if (r->visible != 1 || r->opacity == 0 || r->width <= 0 || r->height <= 0) continue;
        if (!r->ruleName.empty() && r->ruleProgress == 0) continue;
        const int64_t right = AddSat(r->x, int64_t{r->width} - 1);
        const int64_t bottom = AddSat(r->y, int64_t{r->height} - 1);
        if (r->x > d.right || r->y > d.bottom || right < d.left || bottom < d.top) continue;

        const int64_t left = std::max(r->x, d.left), top = std::max(r->y, d.top);
        const int64_t width = std::min(right, d.right) - left + 1;
        const int64_t height = std::min(bottom, d.bottom) - top + 1;

        const LayerRecord* rule = nullptr;
        if (FindRuleImage(*r, &rule) != 0) return -1;
        if (!r->pixels) continue;

        WorkerJob job;
        job.width = static_cast<int>(width);
        job.srcX = left - r->x;
        job.srcY = top - r->y;
        job.dstX = left;
        job.dstY = top;
        job.target = g;
        job.child = r;
        job.opacity = ClampWeight(r->opacity);
        job.progress = ClampWeight(r->ruleProgress);
        job.softness = r->ruleSoftness;
        const bool alpha = r->hasAlpha != 0;
        if (rule && r->ruleProgress < 256) {
            if (rule->width != r->width || rule->height != r->height) {
                ReportRuleSizeMismatch(c->name, r->width, r->height, r->ruleName, rule->width, rule->height);
                return -1;
            }
            BuildRuleWeightTable(r->ruleProgress, r->ruleSoftness, job.opacity);
            job.code = alpha ? kJobRuleAlphaDraw : kJobRuleDraw;
            job.rule = rule;
            job.rulePixels = rule->pixels;
            job.ruleBlend = SelectRuleRow(*g_composer.routines, alpha, r->blendMode, job.opacity);
        } else {
            job.code = alpha ? kJobAlphaDraw : kJobOpaqueDraw;
            job.blend = SelectBlendRow(*g_composer.routines, alpha, r->blendMode, job.opacity);
        }
        RunJob(job, static_cast<int>(height));
    }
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
