// One antialiased size-24 glyph rasterised and drawn into a layer: with the
// style unchanged (face and size kept) and with the style changing every
// time (face size re-created). A page of message text typeset and drawn.
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/textconv.h"
#include "core/named_tree.h"
#include "graphics/layer/layer_record.h"
#include "graphics/text/glyph_draw.h"
#include "graphics/text/message.h"
#include "graphics/text/message_glyphs.h"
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

// 400 double-byte characters of prose with punctuation and brackets, size
// 24 antialiased, typeset with the line-break rules into a 640 x 480 message
// layer and drawn in one display step (as after a click): page clear
// included, block building excluded. Arg 0: the glyphs are kept from the
// pages before; arg 1: the table is emptied before every page, so each of
// the page's distinct characters is rasterised once.
void BM_MessagePage(benchmark::State& state) {
    using namespace nv;
    const bool cold = state.range(0) != 0;
    InitFonts();
    InitMessageDisplay();
    g_fonts.slots[0].size = g_fonts.slots[0].lineHeight = 24;
    g_message.size = g_message.lineHeight = 24;
    LayerRecord* rec = NewLayerRecord();
    if (!rec || ResizeLayerPixels(*rec, 640, 480) != 0) {
        state.SkipWithError("no layer");
        return;
    }
    NamedNode node;
    node.payloadKind = PayloadKind::Layer;
    node.payload = rec;
    SetMessageLayer(&node);
    const std::string sentence =
        Utf8ToSjis("駅のホームに、夕日が差し込んでいた。「遅いよ！？」と彼女は笑った（少しだけ）。").value();
    std::string page;
    while (page.size() < 800) page += sentence;
    page.resize(800);  // 400 double-byte characters
    int64_t chars = 0;
    bool dropped = false;
    for (auto _ : state) {
        state.PauseTiming();
        ClearMessageBlock();
        AppendMessageCode(kMsgPage);
        for (size_t i = 0; i < page.size(); i += 800 / 4)
            AppendMessageChars(std::string_view(page).substr(i, 800 / 4), true);
        AppendMessageCode(kMsgEnd);
        if (cold) ClearMessageGlyphs();
        state.ResumeTiming();
        g_messageDisplay.instant = 1;
        RunMessageDisplay(0);
        chars += g_message.textPos / 2;
        // Text is dropped only on a line that does not fit.
        dropped = dropped || g_message.cursorY + 24 + 2 >= 480;
    }
    if (dropped) state.SkipWithError("characters were dropped");
    SetMessageLayer(nullptr);
    node.payload = nullptr;
    ReleaseRecordRef(rec);
    state.SetItemsProcessed(chars);
    state.SetLabel(cold ? "table emptied first" : "glyphs kept");
}
BENCHMARK(BM_MessagePage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
