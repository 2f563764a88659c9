// One antialiased size-24 glyph rasterised and drawn into a layer: with the
// style unchanged (face and size kept) and with the style changing every
// time (face size re-created).
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/textconv.h"
#include "graphics/layer/layer_record.h"
#include "graphics/text/glyph_draw.h"
#include "graphics/text/text_fonts.h"

namespace {

void BM_DrawGlyph(benchmark::State& state) {
    using namespace nv;
    const bool changeStyle = state.range(0) != 0;
    InitFonts();
    TextStyle style = g_fonts.slots[0];
    style.size = 24, style.lineHeight = 24, style.antialias = 1, style.blend = 1;
    LayerRecord layer;
    layer.width = layer.height = 64;
    layer.pixels = AllocLayerPixels(64, 64, &layer.pixelBytes);
    std::memset(layer.pixels, 0, layer.PictureBytes());
    const std::string ch = Utf8ToSjis("国").value();
    GlyphRaster raster;
    int flip = 0;
    for (auto _ : state) {
        if (changeStyle) style.bold = static_cast<uint8_t>(flip ^= 1);
        GlyphMetrics m = RasteriseGlyph(raster, ch, style);
        benchmark::DoNotOptimize(DrawGlyphBitmap(raster.bitmap, style, 8, 8, 0, layer));
        benchmark::DoNotOptimize(m.advance);
    }
    FreeLayerPixels(layer.pixels);
    state.SetLabel(changeStyle ? "style changes" : "style cached");
}
BENCHMARK(BM_DrawGlyph)->Arg(0)->Arg(1);

}  // namespace
