// Glyph rasteriser on FreeType with fontconfig's family list (shared by the
// headless and SDL backends).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/textconv.h"
#include "sys/sys_glyph.h"

namespace nv {

struct SysGlyphRaster {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string family;      // Shift-JIS, as asked
    std::string file;        // face file and index in use
    int faceIndex = 0;
    bool faceBold = false;   // the face itself is bold (no synthesis needed)
    bool bold = false;
    int height = -1;
    int ascent = 0;          // pixels above the baseline in the cell
    int recreations = 0;
};

namespace {

struct FamilyEntry {
    SysFontFamily info;
    std::string utf8;
};

std::once_flag g_listOnce;
std::vector<FamilyEntry> g_families;

void BuildFamilies() {
    if (!FcInit()) return;
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_LANG, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    std::vector<FamilyEntry> list;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* fam = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch || !fam) continue;
        std::string utf8(reinterpret_cast<const char*>(fam));
        std::optional<std::string> sjis = Utf8ToSjis(utf8);
        if (!sjis || sjis->empty()) continue;   // a name the engine cannot hold
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        FcLangSet* langs = nullptr;
        bool ja = FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) == FcResultMatch && langs &&
                  FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
        auto it = std::find_if(list.begin(), list.end(), [&](const FamilyEntry& e) { return e.utf8 == utf8; });
        if (it == list.end()) {
            FamilyEntry e;
            e.utf8 = utf8;
            e.info.name = *sjis;
            e.info.pitch = (spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL) ? 0 : 1;
            e.info.nonJapanese = ja ? 0 : 1;
            list.push_back(std::move(e));
        } else if (ja) {
            it->info.nonJapanese = 0;
        }
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::sort(list.begin(), list.end(), [](const FamilyEntry& a, const FamilyEntry& b) {
        if (a.info.nonJapanese != b.info.nonJapanese) return a.info.nonJapanese < b.info.nonJapanese;
        return a.utf8 < b.utf8;
    });
    g_families = std::move(list);
}

const std::vector<FamilyEntry>& Families() {
    std::call_once(g_listOnce, BuildFamilies);
    return g_families;
}

std::vector<SysFontFamily> FcListFamilies() {
    std::vector<SysFontFamily> out;
    for (const FamilyEntry& e : Families()) out.push_back(e.info);
    return out;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Windows families the engine prefers, with what stands in for them: the
// first Japanese family of the wanted pitch whose name says gothic / mincho,
// else any Japanese family of that pitch, else any Japanese family.
bool FcResolveFamily(std::string_view name, std::string* installed) {
    std::string utf8 = SjisToUtf8(name);
    for (const FamilyEntry& e : Families())
        if (e.info.name == name) {
            *installed = e.info.name;
            return true;
        }
    int pitch;           // 0 fixed, 1 proportional, -1 either
    bool mincho;
    if (utf8 == "ＭＳ ゴシック") pitch = 0, mincho = false;
    else if (utf8 == "ＭＳ Ｐゴシック" || utf8 == "標準ゴシック") pitch = 1, mincho = false;
    else if (utf8 == "ＭＳ 明朝" || utf8 == "標準明朝") pitch = -1, mincho = true;
    else return false;
    auto named = [&](const FamilyEntry& e) {
        return mincho ? (Contains(e.utf8, "Mincho") || Contains(e.utf8, "明朝"))
                      : (Contains(e.utf8, "Gothic") || Contains(e.utf8, "ゴシック"));
    };
    auto generic = [&](const FamilyEntry& e) {
        return mincho ? Contains(e.utf8, "Serif") : Contains(e.utf8, "Sans");
    };
    // Passes: gothic/mincho by name, then sans/serif, then any of the
    // pitch, then any Japanese family.
    for (int pass = 0; pass < 4; ++pass)
        for (const FamilyEntry& e : Families()) {
            if (e.info.nonJapanese) continue;
            if (pass < 3 && pitch >= 0 && e.info.pitch != pitch) continue;
            if (pass == 0 && !named(e)) continue;
            if (pass == 1 && !generic(e)) continue;
            *installed = e.info.name;
            return true;
        }
    return false;
}

SysGlyphRaster* FcOpenRaster() {
    auto* r = new SysGlyphRaster;
    if (FT_Init_FreeType(&r->library) != 0) {
        delete r;
        return nullptr;
    }
    return r;
}

void FcCloseRaster(SysGlyphRaster* r) {
    if (!r) return;
    if (r->face) FT_Done_Face(r->face);
    FT_Done_FreeType(r->library);
    delete r;
}

// The face file fontconfig chooses for a family and weight.
bool MatchFace(const std::string& familyUtf8, bool bold, std::string* file, int* index, bool* faceBold) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    bool ok = false;
    if (m) {
        FcChar8* f = nullptr;
        int weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
        *faceBold = weight >= FC_WEIGHT_BOLD;
        *index = 0;
        FcPatternGetInteger(m, FC_INDEX, 0, index);
        if (FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch && f) {
            *file = reinterpret_cast<const char*>(f);
            ok = true;
        }
        FcPatternDestroy(m);
    }
    FcPatternDestroy(pat);
    return ok;
}

bool FcSetStyle(SysGlyphRaster* r, std::string_view family, int height, bool bold) {
    if (!r || height <= 0) return false;
    if (r->face && r->family == family && r->height == height && r->bold == bold) return true;
    ++r->recreations;
    std::string file;
    int index = 0;
    bool faceBold = false;
    if (!MatchFace(SjisToUtf8(family), bold, &file, &index, &faceBold)) return false;
    if (!r->face || file != r->file || index != r->faceIndex) {
        if (r->face) FT_Done_Face(r->face);
        r->face = nullptr;
        r->file.clear();
        if (FT_New_Face(r->library, file.c_str(), index, &r->face) != 0) {
            r->face = nullptr;
            return false;
        }
        r->file = file;
        r->faceIndex = index;
    }
    // Synthesise bold unless the face itself is bold (fontconfig may answer
    // a bold request with the regular face).
    r->faceBold = faceBold && (r->face->style_flags & FT_STYLE_FLAG_BOLD);
    // The cell height (ascent + descent) is the requested height, as a GDI
    // font of positive height.
    FT_Face f = r->face;
    long cellUnits = f->ascender - f->descender;
    if (cellUnits <= 0) cellUnits = f->units_per_EM;
    long em = static_cast<long>(height) * f->units_per_EM / cellUnits;
    if (em < 1) em = 1;
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(em)) != 0) return false;
    r->ascent = static_cast<int>((static_cast<long>(f->ascender) * height + cellUnits / 2) / cellUnits);
    r->family.assign(family);
    r->height = height;
    r->bold = bold;
    return true;
}

bool FcRender(SysGlyphRaster* r, uint32_t cp, uint8_t* bits, int side) {
    if (!r || !r->face || !bits || side <= 0 || side % 8 != 0) return false;
    FT_Face f = r->face;
    FT_UInt gi = FT_Get_Char_Index(f, cp);
    if (FT_Load_Glyph(f, gi, FT_LOAD_TARGET_MONO) != 0) return false;
    if (r->bold && !r->faceBold) FT_GlyphSlot_Embolden(f->glyph);
    if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_MONO) != 0) return false;
    const FT_Bitmap& bm = f->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    const int stride = side / 8;
    const int left = f->glyph->bitmap_left;
    const int top = r->ascent - f->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
        int y = top + static_cast<int>(row);
        if (y < 0 || y >= side) continue;
        const uint8_t* src = bm.buffer + static_cast<long>(row) * bm.pitch;
        uint8_t* dst = bits + static_cast<size_t>(y) * stride;
        for (unsigned col = 0; col < bm.width; ++col) {
            if (!(src[col >> 3] & (0x80 >> (col & 7)))) continue;
            int x = left + static_cast<int>(col);
            if (x < 0 || x >= side) continue;
            dst[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        }
    }
    return true;
}

int FcRecreations(const SysGlyphRaster* r) { return r ? r->recreations : 0; }

}  // namespace

const SysGlyphOps kFontconfigGlyphOps = {
    FcListFamilies, FcResolveFamily, FcOpenRaster, FcCloseRaster, FcSetStyle, FcRender, FcRecreations,
};

}  // namespace nv

// fontconfig loses a few hundred bytes once while it parses its XML
// configuration on the first FcInit (they are unreachable, so FcFini cannot
// return them). Leak checking (the fuzz builds) is told to ignore that
// library; nothing of ours is hidden by it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
