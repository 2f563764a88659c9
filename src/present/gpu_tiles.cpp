#include "present/gpu_tiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "graphics/layer/layer_record.h"
#include "platform/window_slots.h"
#include "present/gl_functions.h"
#include "present/gpu_internal.h"
#include "present/gpu_layout.h"
#include "present/gpu_present.h"
#include "present/scalers.h"
#include "sys/sys_ops.h"

namespace nv {

// One layer's tiles: column widths, row heights and one texture per tile,
// row by row. Hung on the record's first GPU texture slot; owned here.
struct GpuTileSet {
    TileAxis columns, rows;
    std::vector<GLuint> textures;
    int levels = 1;
};

namespace {

constexpr const char* kColumnsText = "TXNUM Overflow Error.";
constexpr const char* kTextureText =
    "テクスチャを生成できませんでした。\r\nVRAM容量不足の可能性があります。\r\n\r\n※解決方法\r\n一度ゲームを終了してから["
    "エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 CPU(バイリニア) "
    "】にセットして\r\n起動し直していただければ動作いたします。";

// Records that hold tiles, so that a reset can release them all.
std::vector<LayerRecord*> g_tiled;

// The upload's scratch pictures: made on first use, kept for the run.
std::vector<uint8_t> g_tileScratch, g_levelScratch;

GpuTileSet* TilesOf(const LayerRecord& rec) { return static_cast<GpuTileSet*>(rec.gpuTextures[0]); }

void DropTileSet(LayerRecord& rec, bool deleteTextures) {
    GpuTileSet* set = TilesOf(rec);
    if (!set) return;
    if (deleteTextures && !set->textures.empty())
        gl.DeleteTextures(static_cast<GLsizei>(set->textures.size()), set->textures.data());
    delete set;
    rec.gpuTextures[0] = nullptr;
    std::erase(g_tiled, &rec);
}

int LevelCount(int32_t asked) { return asked >= 4 ? 4 : (asked >= 2 ? 2 : 1); }

// The tile at (left, top) of the target's area, size tw x th, filled from
// src (transparent outside it).
void FillTile(const LayerRecord& src, int left, int top, int tw, int th, uint8_t* out) {
    std::memset(out, 0, static_cast<size_t>(tw) * th * 4);
    if (!src.pixels) return;
    const int w = std::min(tw, src.width - left), h = std::min(th, src.height - top);
    for (int y = 0; y < h; ++y)
        std::memcpy(out + static_cast<size_t>(y) * tw * 4, src.Row(top + y) + static_cast<size_t>(left) * 4,
                    static_cast<size_t>(std::max(w, 0)) * 4);
}

// One tile texture with its levels, each the box reduction of the one
// above; 0 when the texture cannot be made.
GLuint UploadTile(uint8_t* level0, int tw, int th, int levels) {
    ClearGlErrors();
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    const uint8_t* pixels = level0;
    int w = tw, h = th;
    for (int l = 0; l < levels; ++l) {
        if (l > 0) {
            const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
            g_levelScratch.resize(static_cast<size_t>(nw) * nh * 4);
            if (w >= 2 && h >= 2) {
                BoxReduce(g_levelScratch.data(), nw, nh, pixels, w, 0, 0, 2);
            } else {
                for (int y = 0; y < nh; ++y)  // a side of 1: the level keeps the texel
                    for (int x = 0; x < nw; ++x)
                        std::memcpy(&g_levelScratch[(static_cast<size_t>(y) * nw + x) * 4],
                                    pixels + (static_cast<size_t>(std::min(y * 2, h - 1)) * w + std::min(x * 2, w - 1)) * 4, 4);
            }
            // The reduced picture becomes the next level's source.
            std::swap(g_tileScratch, g_levelScratch);
            pixels = g_tileScratch.data();
            w = nw;
            h = nh;
        }
        gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    if (gl.GetError() != GL_NO_ERROR) {
        gl.DeleteTextures(1, &tex);
        return 0;
    }
    return tex;
}

// What a blend-state row sets: the texture stages (see the tile shader)
// and the framebuffer blend.
struct BlendRow {
    bool colourTimesD = true;    // stage 0 colour: T x D (else T)
    bool alphaTimesD = false;    // stage 0 alpha: T x D
    bool alphaTimesF = false;    // stage 0 alpha: T x F
    bool stage1 = false;         // colour: C x C.alpha + neutral x (1 - C.alpha)
    float neutral = 0;           // the neutral grey level of stage 1 (0 black, 1 white)
    GLenum source = GL_ONE, destination = GL_ZERO, equation = GL_FUNC_ADD;
};

// The rows of the blend modes that have one; other modes keep the row of
// the draw before. The neutral colours are white for multiply and darken
// (whose texture factor is all ones) and black for screen, so that the
// layer's opacity fades each towards no change.
bool BlendRowOf(int mode, BlendRow* row) {
    switch (mode) {
        case 0: *row = {false, false, true, false, 0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}; return true;
        case 1: *row = {false, true, false, false, 0, GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD}; return true;
        case 2: *row = {true, true, false, false, 0, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, GL_FUNC_REVERSE_SUBTRACT}; return true;
        case 3: *row = {true, false, false, true, 1, GL_ZERO, GL_SRC_COLOR, GL_FUNC_ADD}; return true;
        case 5: *row = {true, true, false, true, 0, GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_FUNC_ADD}; return true;
        case 6: *row = {true, true, false, false, 0, GL_ONE, GL_ONE, GL_MAX}; return true;
        case 7: *row = {true, true, false, true, 1, GL_ONE, GL_ONE, GL_MIN}; return true;
        case 9: *row = {true, true, false, false, 0, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_FUNC_ADD}; return true;
        default: return false;
    }
}

BlendRow g_lastRow;  // in force for modes without a row
GLuint g_tileProgram = 0;

bool EnsureTileProgram() {
    if (!g_tileProgram) g_tileProgram = LinkGpuProgram(GpuShader::TileVertex, GpuShader::TileFragment);
    return g_tileProgram != 0;
}

}  // namespace

GLuint GpuTileProgram() { return EnsureTileProgram() ? g_tileProgram : 0; }

const GpuTileSet* LayerTiles(const LayerRecord& rec) { return TilesOf(rec); }
int TileColumns(const GpuTileSet& set) { return set.columns.count; }
int TileRows(const GpuTileSet& set) { return set.rows.count; }
int TileWidth(const GpuTileSet& set, int column) { return set.columns.sizes[column]; }
int TileHeight(const GpuTileSet& set, int row) { return set.rows.sizes[row]; }

void ReleaseLayerTiles(LayerRecord& rec) {
    if (!TilesOf(rec)) return;
    DropTileSet(rec, g_gpu.active);
}

void ReleaseGpuTiles() {
    while (!g_tiled.empty()) DropTileSet(*g_tiled.back(), true);
    if (g_tileProgram) gl.DeleteProgram(g_tileProgram);
    g_tileProgram = 0;
}

void ForgetGpuTiles() {
    while (!g_tiled.empty()) DropTileSet(*g_tiled.back(), false);
    g_tileProgram = 0;
}

bool GpuPasteLayer(LayerRecord& src, LayerRecord* dstOrNull) {
    if (!g_gpu.active || !g_sys.gpu->makeCurrent()) return false;
    LayerRecord& dst = dstOrNull ? *dstOrNull : src;
    const TileAxis columns = CutTiles(dst.width, g_gpu.maxTextureW, g_gpu.tileCapW, dst.gpu.tileCapWidth);
    if (columns.overflow) {
        GpuBox(kColumnsText, "");
        return false;
    }
    const TileAxis rows = CutTiles(dst.height, g_gpu.maxTextureH, g_gpu.tileCapH, dst.gpu.tileCapHeight);
    if (rows.overflow) {
        char text[128];
        std::snprintf(text, sizeof text, "TYNUM Overflow Error. SX = %d, SY = %d, mRest = %d", dst.width, dst.height,
                      rows.rest);
        GpuBox(text, "");
        return false;
    }
    GpuTileSet* set = new (std::nothrow) GpuTileSet;
    if (!set) return false;
    set->columns = columns;
    set->rows = rows;
    set->levels = LevelCount(dst.gpu.levelCount);
    ReleaseLayerTiles(dst);
    dst.gpuTextures[0] = set;
    g_tiled.push_back(&dst);
    int top = 0;
    for (int r = 0; r < rows.count; ++r) {
        int left = 0;
        for (int c = 0; c < columns.count; ++c) {
            const int tw = columns.sizes[c], th = rows.sizes[r];
            g_tileScratch.resize(static_cast<size_t>(tw) * th * 4);
            FillTile(src, left, top, tw, th, g_tileScratch.data());
            const GLuint tex = UploadTile(g_tileScratch.data(), tw, th, set->levels);
            if (!tex) {
                GpuBox(kTextureText, "");
                DropTileSet(dst, true);
                return false;
            }
            set->textures.push_back(tex);
            left += tw;
        }
        top += rows.sizes[r];
    }
    return true;
}

bool GpuDrawLayerTiles(const LayerRecord& rec, uint32_t background, int w, int h, std::vector<uint8_t>& out) {
    const GpuTileSet* set = TilesOf(rec);
    if (!g_gpu.active || !set || w <= 0 || h <= 0 || !g_sys.gpu->makeCurrent() || !EnsureTileProgram()) return false;
    GLuint fb = 0, target = 0;
    if (!MakeTargetFramebuffer(w, h, &fb, &target)) return false;
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.Viewport(0, 0, w, h);
    gl.Disable(GL_SCISSOR_TEST);
    // The target's channels hold B, G, R, A in that order, like the layer.
    gl.ClearColor((background & 255) / 255.0f, ((background >> 8) & 255) / 255.0f, ((background >> 16) & 255) / 255.0f,
                  ((background >> 24) & 255) / 255.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);

    BlendRow row = g_lastRow;
    const bool tableRow = BlendRowOf(rec.blendMode, &row);
    g_lastRow = row;
    const float a = std::clamp<int>(rec.opacity, 0, 255) / 255.0f;
    gl.UseProgram(g_tileProgram);
    gl.BindVertexArray(GpuVertexArray());
    gl.Enable(GL_BLEND);
    gl.BlendEquationSeparate(row.equation, row.equation);
    gl.BlendFuncSeparate(row.source, row.destination, row.source, row.destination);
    // The texture holds the layer's bytes (B, G, R, A) as they are; so does
    // the target, so the read-back needs no reordering.
    gl.Uniform1i(gl.GetUniformLocation(g_tileProgram, "uTile"), 0);
    gl.Uniform4f(gl.GetUniformLocation(g_tileProgram, "uStage0"), row.colourTimesD ? 1.f : 0.f,
                 row.alphaTimesD ? 1.f : 0.f, row.alphaTimesF ? 1.f : 0.f, 0.f);
    gl.Uniform4f(gl.GetUniformLocation(g_tileProgram, "uStage1"), row.stage1 ? 1.f : 0.f, row.neutral, row.neutral,
                 row.neutral);
    gl.Uniform4f(gl.GetUniformLocation(g_tileProgram, "uFactor"), 0.f, 0.f, 0.f, a);
    gl.Uniform1i(gl.GetUniformLocation(g_tileProgram, "uWindowOrder"), 0);
    if (tableRow)
        gl.Uniform4f(gl.GetUniformLocation(g_tileProgram, "uDiffuse"), a, a, a, a);
    else
        gl.Uniform4f(gl.GetUniformLocation(g_tileProgram, "uDiffuse"), 0.f, 0.f, 0.f, 1.f);
    gl.Uniform2f(gl.GetUniformLocation(g_tileProgram, "uViewport"), float(w), float(h));
    const GLint rect = gl.GetUniformLocation(g_tileProgram, "uRect");
    gl.ActiveTexture(GL_TEXTURE0);

    // Edges lie half a pixel before the layer's position, in a coordinate
    // system whose pixel centres are whole numbers: in framebuffer
    // coordinates (centres at +0.5) the edges are the position itself.
    const double x = rec.gpu.x100 / 100.0, y = rec.gpu.y100 / 100.0;
    const double sx = rec.gpu.scaleX100 / 100.0 / 100.0, sy = rec.gpu.scaleY100 / 100.0 / 100.0;
    double top = y;
    size_t index = 0;
    for (int r = 0; r < set->rows.count; ++r) {
        const double height = set->rows.sizes[r] * sy;
        double left = x;
        for (int c = 0; c < set->columns.count; ++c, ++index) {
            const double width = set->columns.sizes[c] * sx;
            gl.BindTexture(GL_TEXTURE_2D, set->textures[index]);
            gl.Uniform4f(rect, float(left), float(h - (top + height)), float(left + width), float(h - top));
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            left += width;
        }
        top += height;
    }
    gl.Disable(GL_BLEND);
    out.assign(static_cast<size_t>(w) * h * 4, 0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fb);
    gl.DeleteTextures(1, &target);
    // Framebuffer rows come bottom first.
    const size_t stride = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> line(stride);
    for (int r = 0; r < h / 2; ++r) {
        std::memcpy(line.data(), &out[r * stride], stride);
        std::memcpy(&out[r * stride], &out[(h - 1 - r) * stride], stride);
        std::memcpy(&out[(h - 1 - r) * stride], line.data(), stride);
    }
    return true;
}

bool GpuCaptureLayer(LayerRecord& rec) {
    const int w = g_screen.logicalW, h = g_screen.logicalH;
    std::vector<uint8_t> picture;
    if (!GpuDrawLayerTiles(rec, 0xFF000000u, w, h, picture)) return false;
    if (ResizeLayerPixels(rec, w, h) != 0) return false;
    std::memcpy(rec.pixels, picture.data(), picture.size());
    return true;
}

}  // namespace nv
