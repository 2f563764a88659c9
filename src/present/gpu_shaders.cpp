#include "present/gpu_shaders.h"

namespace nv {

namespace {

constexpr const char* kCoreHeader = "#version 330 core\n";
constexpr const char* kEsHeader =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";

// The quad is a strip of four corners made from the vertex number, so no
// vertex buffer is needed: uRect is the rectangle in framebuffer pixels
// (left, bottom, right, top), uViewport the framebuffer size.
constexpr const char* kFrameVertex = R"(
uniform vec4 uRect;
uniform vec2 uViewport;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 pos = mix(uRect.xy, uRect.zw, corner);
    gl_Position = vec4(pos / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

// What both scaling shaders share. Each pixel finds its texel position
// (p, q) from its own whole-number position, pixel centres on whole numbers
// and rows counted from the top: (p, q) = uMap.xy + pixel * uMap.zw, the
// interpolation of the quad's base coordinates done exactly. uRows turns
// the framebuffer row into the row from the top (a window counts from the
// bottom, a picture read back counts from the top). S() is a point sample
// with clamp addressing. The texture holds the picture's bytes as they are
// (B, G, R, A): a window gets them reordered (uWindowOrder), a picture read
// back keeps them.
constexpr const char* kFrameCommon = R"(
uniform sampler2D NV_Texture;
uniform vec2 NV_TexSize;
uniform vec4 uMap;
uniform vec2 uRows;
uniform int uWindowOrder;
out vec4 fragColor;
vec4 S(float col, float row) {
    ivec2 t = clamp(ivec2(int(col), int(row)), ivec2(0), ivec2(NV_TexSize) - 1);
    return texelFetch(NV_Texture, t, 0);
}
vec2 TexelPosition() {
    vec2 pixel = vec2(gl_FragCoord.x - 0.5, uRows.x + uRows.y * gl_FragCoord.y);
    return uMap.xy + pixel * uMap.zw;
}
vec4 Output(vec4 c) { return uWindowOrder != 0 ? c.bgra : c; }
)";

// Cubic convolution with a = -1: the taps are the columns -1, 0, +1, +2 and
// the rows -1 .. +2 around the texel position; the output is not clamped
// (the framebuffer's 8-bit channels clamp it on writing).
constexpr const char* kCubic = R"(
uniform vec2 NV_TexDiffU;
vec4 Weights(float t) {
    float t2 = t * t, t3 = t2 * t;
    return vec4(-t3 + 2.0 * t2 - t, t3 - 2.0 * t2 + 1.0, -t3 + t2 + t, t3 - t2);
}
void main() {
    vec2 pq = TexelPosition();
    vec2 base = floor(pq);
    vec2 t = pq - base;
    vec4 wx = Weights(t.x), wy = Weights(t.y);
    // NV_TexDiffU moves two texels to the right: column -1 -> +1, 0 -> +2.
    float right = NV_TexDiffU.x * NV_TexSize.x;
    vec4 sum = vec4(0.0);
    for (int k = 0; k < 4; ++k) {
        float row = base.y + float(k) - 1.0;
        vec4 r = wx.x * S(base.x - 1.0, row) + wx.y * S(base.x, row) +
                 wx.z * S(base.x - 1.0 + right, row) + wx.w * S(base.x + right, row);
        sum += wy[k] * r;
    }
    fragColor = Output(sum);
}
)";

// Bilinear with the weights pushed away from the middle by SharpN.
constexpr const char* kSharpBilinear = R"(
uniform vec2 SharpN;
void main() {
    vec2 pq = TexelPosition();
    vec2 base = floor(pq);
    vec2 w = clamp((pq - base - 0.5) * SharpN + 0.5, 0.0, 1.0);
    vec4 top = S(base.x, base.y) * (1.0 - w.x) + S(base.x + 1.0, base.y) * w.x;
    vec4 bottom = S(base.x, base.y + 1.0) * (1.0 - w.x) + S(base.x + 1.0, base.y + 1.0) * w.x;
    fragColor = Output(clamp(top + (bottom - top) * w.y, 0.0, 1.0));
}
)";

// A layer tile: the same corner strip, with texture coordinates (0, 0) at
// the top-left and (1, 1) at the bottom-right.
constexpr const char* kTileVertex = R"(
uniform vec4 uRect;
uniform vec2 uViewport;
out vec2 vTex;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 pos = mix(uRect.xy, uRect.zw, corner);
    vTex = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(pos / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The texture stages of a blend-state row: stage 0 combines the tile's
// texel T with the vertex colour D (or the texture factor F), stage 1 blends
// the result C towards a neutral colour by C's alpha. uStage0: x = colour
// uses T x D, y = alpha uses T x D, z = alpha uses T x F; uStage1: x = on,
// yzw = the neutral colour; uFactor = F; uDiffuse = D. The same program
// draws a picture blitted into a window surface (stages off, reordered for
// the window by uWindowOrder).
constexpr const char* kTileFragment = R"(
uniform sampler2D uTile;
uniform vec4 uStage0;
uniform vec4 uStage1;
uniform vec4 uFactor;
uniform vec4 uDiffuse;
uniform int uWindowOrder;
in vec2 vTex;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTile, vTex);
    vec4 c;
    c.rgb = uStage0.x > 0.5 ? t.rgb * uDiffuse.rgb : t.rgb;
    c.a = uStage0.y > 0.5 ? t.a * uDiffuse.a : (uStage0.z > 0.5 ? t.a * uFactor.a : t.a);
    if (uStage1.x > 0.5) c.rgb = c.rgb * c.a + uStage1.yzw * (1.0 - c.a);
    fragColor = uWindowOrder != 0 ? c.bgra : c;
}
)";

}  // namespace

std::string GpuShaderSource(GpuShader which, SysGpuApi api) {
    std::string s = api == SysGpuApi::Gles30 ? kEsHeader : kCoreHeader;
    switch (which) {
        case GpuShader::FrameVertex: s += kFrameVertex; break;
        case GpuShader::Cubic: s += kFrameCommon; s += kCubic; break;
        case GpuShader::SharpBilinear: s += kFrameCommon; s += kSharpBilinear; break;
        case GpuShader::TileVertex: s += kTileVertex; break;
        case GpuShader::TileFragment: s += kTileFragment; break;
    }
    return s;
}

}  // namespace nv
