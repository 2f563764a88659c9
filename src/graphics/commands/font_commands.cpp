// FONT (opcode 21) and FONT_GET (opcode 22): the eight font slots.
#include <string>

#include "core/report.h"
#include "graphics/commands/layer_commands.h"
#include "graphics/commands/text_commands.h"
#include "graphics/text/message.h"
#include "graphics/text/text_fonts.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace nv {

namespace {

// FONT parameters.
enum : int {
    // The positions of FONT's parameters in the decoded argument list, as used with ArgGiven,
    // ArgInt and ParName.
    kSlot = 0, kFontNumber = 1, kFamilyName = 2, kAntialias = 3, kColour1 = 4, kColour2 = 5,
    kBlend = 6, kSize = 7, kLineHeight = 8, kBold = 9,
};

// FONT_GET parameters.
enum : int { kGetFontNumber = 0, kGetText = 15, kGetResult = 16 };

// An exact, case-sensitive match on the family name. The first family with that name wins, and
// null means none matched.
const SysFontFamily* FamilyNamed(std::string_view name) {
    for (const SysFontFamily& f : g_fonts.families)
        if (f.name == name) return &f;
    return nullptr;
}

void UseFamily(TextStyle& s, const SysFontFamily& f) {
    s.family = f.name;
    // Any nonzero pitch counts as proportional.
    s.proportional = f.pitch == 0 ? 0 : 1;
}

// Font numbers are 1-based positions in the family list. 0, or -1 after the
// report naming the command's font-number parameter.
int CheckFontNumber(int op, int param, int64_t v) {
    // With 12 families, 0 is reported as below the minimum of 1, 13 as too large against 12, and 1
    // to 12 pass.
    if (v < 1)
        return ScriptError(Msg::ValueBelowMinimum, Then::Stop,
                           {CmdName(op), ParName(op, param), v, 1});
    if (v > static_cast<int64_t>(g_fonts.families.size()))
        return ScriptError(Msg::FontNumberTooLarge, Then::Stop,
                           {CmdName(op), ParName(op, param), static_cast<int32_t>(v),
                            static_cast<int>(g_fonts.families.size())});
    return 0;
}

// A relative change starts from slot 0's value (the copy the message record
// keeps) whatever slot is being set, as scripts have always seen it.
int64_t Combined(int k, int64_t slot0Value, int64_t lo, int64_t hi) {
    // The base is always the message record's copy. For slot 3, a relative +10 on the size adds to
    // slot 0's size, not to slot 3's.
    return ApplyClamped(ArgOf(k).op, slot0Value, ArgInt(k), lo, hi);
}

int ApplyFont() {
    // A missing slot parameter defaults to 0.
    const int64_t slotArg = ArgInt(kSlot, 0);
    // The slot number selects one of eight records: anything else is refused
    // rather than written past them.
    if (slotArg < 0 || slotArg >= kFontSlots)
        return ScriptError(Msg::ValueOutOfRange, Then::Stop,
                           {CmdName(kOpFont), ParName(kOpFont, kSlot), slotArg, 0, kFontSlots - 1});
    const int slot = static_cast<int>(slotArg);
    // HandleFont sets this back to 0 once ApplyFont returns, whatever the outcome.
    g_fonts.currentSlot = slot;
    TextStyle& s = g_fonts.slots[static_cast<size_t>(slot)];
    MessageRecord& m = g_message;
    // Only slot 0's changes are copied into the message record, which holds the values Combined
    // starts from.
    const bool mirror = slot == 0;

    if (ArgGiven(kFontNumber)) {
        const int64_t v = ArgInt(kFontNumber);
        if (CheckFontNumber(kOpFont, kFontNumber, v) != 0) return -1;
        // v has been checked to lie between 1 and the family count, so the index v-1 is in range.
        UseFamily(s, g_fonts.families[static_cast<size_t>(v - 1)]);
    }
    if (ArgGiven(kFamilyName)) {
        // An unknown family name is ignored without a report, unlike a bad number. When both a
        // number and a name are given, the name is applied second and wins if it is found.
        if (const SysFontFamily* f = FamilyNamed(ArgText(kFamilyName))) UseFamily(s, *f);
    }
    if (ArgGiven(kAntialias)) {
        // Antialias takes the value's low byte, with no relative form and no range.
        s.antialias = static_cast<uint8_t>(ArgInt(kAntialias));
        if (mirror) m.antialias = s.antialias;
    }
    if (ArgGiven(kColour1)) {
        // The relative forms keep colours to 0..0xFFFFFF; ops outside 1 to 4 store the value as
        // given, without clamping.
        s.colour1 = static_cast<int32_t>(Combined(kColour1, m.colour1, 0, 0xFFFFFF));
        if (mirror) m.colour1 = s.colour1;
    }
    if (ArgGiven(kColour2)) {
        s.colour2 = static_cast<int32_t>(Combined(kColour2, m.colour2, 0, 0xFFFFFF));
        if (mirror) m.colour2 = s.colour2;
    }
    if (ArgGiven(kBlend)) {
        s.blend = static_cast<uint8_t>(Combined(kBlend, m.blend, 0, 1));
        if (mirror) m.blend = s.blend;
    }
    if (ArgGiven(kSize)) {
        s.size = static_cast<int32_t>(Combined(kSize, m.size, 0, 256));
        if (mirror) m.size = s.size;
    }
    if (ArgGiven(kLineHeight)) {
        s.lineHeight = static_cast<int32_t>(Combined(kLineHeight, m.lineHeight, 0, 256));
        if (mirror) m.lineHeight = s.lineHeight;
    }
    if (ArgGiven(kBold)) {
        s.bold = static_cast<uint8_t>(Combined(kBold, m.bold, 0, 1));
        if (mirror) m.bold = s.bold;
    }
    return 0;
}

// The flag selectors of FONT_GET ask with the value 1.
bool Flag(int k) { return ArgGiven(k) && ArgInt(k) == 1; }

}  // namespace

int HandleFont() {
    if (DecodeArgs(kOpFont) != 0) return -1;
    const int rc = ApplyFont();
    // Reset even when ApplyFont fails, so a refused FONT never leaves another slot current.
    g_fonts.currentSlot = 0;
    return rc;
}

int HandleFontGet() {
    if (DecodeArgs(kOpFontGet) != 0) return -1;
    const bool hasOut = ArgGiven(kGetResult);
    // Without a result parameter nothing is stored and every query returns 0. With one, the
    // variable number and element come from that parameter's variable reference.
    const int64_t var = hasOut ? ArgOf(kGetResult).varNumber : 0;
    const int64_t element = hasOut ? ArgOf(kGetResult).element : 0;
    auto store = [&](int64_t v) { return hasOut ? (SetInteger(var, element, v) != 0 ? -1 : 0) : 0; };
    const TextStyle& s0 = g_fonts.slots[0];
    // The queries are checked in a fixed order and only the first one given answers. Each reads
    // slot 0, not the current slot.
    if (ArgGiven(2)) return store(s0.antialias);
    if (ArgGiven(3)) return store(s0.colour1);
    if (ArgGiven(4)) return store(s0.colour2);
    if (ArgGiven(5)) return store(s0.blend);
    if (ArgGiven(6)) return store(s0.size);
    if (ArgGiven(7)) return store(s0.lineHeight);
    if (ArgGiven(8)) return store(s0.bold);
    // Parameters 9, 1 and 11 answer only when given as 1; any other value falls through to the
    // later checks.
    if (Flag(9)) return store(static_cast<int64_t>(g_fonts.families.size()));
    if (ArgGiven(10)) return store(0);
    if (ArgGiven(12) || ArgGiven(13)) {
        // Parameter 12 gives the advance and 13 the height of the kGetText text, rendered with
        // slot 0's style and raster.
        const GlyphMetrics gm = RasteriseGlyph(g_fonts.rasters[0], ArgText(kGetText), s0);
        return store(ArgGiven(12) ? gm.advance : gm.height);
    }
    if (Flag(1) || Flag(11)) {
        // The family of a font number, or of the current slot.
        const SysFontFamily* f = nullptr;
        std::string_view name;
        if (ArgGiven(kGetFontNumber)) {
            const int64_t v = ArgInt(kGetFontNumber);
            if (CheckFontNumber(kOpFontGet, kGetFontNumber, v) != 0) return -1;
            f = &g_fonts.families[static_cast<size_t>(v - 1)];
            name = f->name;
        } else {
            // The name stored in the current slot is looked up and may match no family.
            name = g_fonts.slots[static_cast<size_t>(g_fonts.currentSlot)].family;
            f = FamilyNamed(name);
        }
        // Flag 1 stores the family name as text.
        if (Flag(1)) return hasOut ? (SetText(var, element, name) != 0 ? -1 : 0) : 0;
        // Flag 11 stores the family's nonJapanese value, or 1 when the current slot's name matches
        // no family.
        return store(f ? f->nonJapanese : 1);
    }
    // A call that matches no query stores 0.
    return store(0);
}

}  // namespace nv
