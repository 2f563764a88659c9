// VAR_OP (number/text conversion, substrings counted in characters, case and
// width conversion, one-dimensional array resize/insert/delete) and VAR_INFO
// (facts about a variable written into another).
#include <string>

#include "base/sjis.h"
#include "base/textconv.h"
#include "core/report.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/sjis_convert.h"
#include "script/variable_commands.h"
#include "script/variables.h"
#include "sys/sys_ops.h"

namespace nv {
namespace {

// The two opcode numbers are handed to DecodeArgs; VAR_INFO's also names the command and parameter
// in its empty-text report.
constexpr int kOpVarOp = 84;
constexpr int kOpVarInfo = 85;
// Byte limit for the width conversions, one below kTextBufferSize.
constexpr size_t kTextLimit = kTextBufferSize - 1;

// Shows one of the array messages in a plain message box (UTF-8 in the
// source, Shift-JIS at run time) and yields without the stop flag.
int ArrayMessage(const char* utf8) {
    // When the conversion yields nothing, the UTF-8 bytes are shown unchanged.
    std::string sjis = Utf8ToSjis(utf8).value_or(std::string(utf8));
    g_sys.dialogs.messageBox(sjis, "", SysButtons::Ok, SysIcon::None, 0);
    // -1 makes the handler yield, but no ScriptError is raised, so the script is not stopped.
    return -1;
}

// A variable reference read from a parameter: variable number v, element e, and whether the
// parameter was present; an absent one stays {0, 0, false}.
struct Ref {
    int64_t v = 0;
    int64_t e = 0;
    bool given = false;
};

Ref RefOf(int k) {
    Ref r;
    if (ArgGiven(k)) {
        r.v = ArgOf(k).varNumber;
        r.e = ArgOf(k).element;
        r.given = true;
    }
    return r;
}

// Writes a text result to the destination (parameter 1), or to `fallback`.
int StoreText(const Ref& dst, const Ref& fallback, std::string_view text) {
    // Substring passes the source as fallback, so without a destination it rewrites its own
    // source; Width and Case pass variable 0, element 0. Any nonzero SetText result becomes -1.
    const Ref& to = dst.given ? dst : fallback;
    return SetText(to.v, to.e, text) == 0 ? 0 : -1;
}

// ---- selector 6: number <-> text ------------------------------------------

int NumberText(const Ref& src, const Ref& dst) {
    // Exactly one side must be text and the other a number, and both must be declared; a missing
    // destination counts as undeclared. Integer to real, text to text or real to integer all
    // report.
    uint8_t ts = VariableType(src.v);
    uint8_t td = dst.given ? VariableType(dst.v) : uint8_t{kVarUndeclared};
    if (ts == td || (ts != kVarText && td != kVarText) || ts == kVarUndeclared || td == kVarUndeclared)
        return ScriptError(Msg::ConversionNeedsTextAndNumber, Then::Stop);
    char tmp[400];
    // The formatters return the length they wrote into tmp, and that length bounds the view stored
    // as text.
    if (ts == kVarInteger) return SetText(dst.v, dst.e, {tmp, FormatScriptInteger(GetInteger(src.v, src.e), tmp)});
    if (ts == kVarReal) return SetText(dst.v, dst.e, {tmp, FormatScriptReal(GetReal(src.v, src.e), tmp)});
    bool isReal;
    int64_t iv;
    double rv;
    // Text parses to either an integer or a real; SetReal and SetInteger then convert into the
    // destination's own type (SetReal truncates toward zero into an integer variable).
    if (!ParseScriptNumber(GetText(src.v, src.e), &isReal, &iv, &rv, false))
        return ScriptError(Msg::NotANumber, Then::Stop);
    return isReal ? SetReal(dst.v, dst.e, rv) : SetInteger(dst.v, dst.e, iv);
}

// ---- selectors 3 and 2: substring / delete --------------------------------

// Byte range [from, to) of `count` characters starting at character `start`
// (counted from 1; 0 also means the first). False with the error code that
// applies: the start lies beyond the text, or fewer characters remain.
bool CharRange(std::string_view s, int64_t start, int64_t count, size_t* from, size_t* to, int* which) {
    // Example "abcd", start 3, count 5: the first loop passes two characters to pos 2, the second
    // reaches pos 4 after two characters and fails with which 1.
    size_t pos = 0;
    for (int64_t i = 1; i < start; ++i) {
        if (pos >= s.size()) {
            *which = 0;
            return false;
        }
        // Moves pos by the byte length SjisCharLen reports for the character at pos.
        pos += SjisCharLen(s, pos);
    }
    // Start 1 (or 0) passes even on an empty text; a later start must land on a character, so "ab"
    // with start 3 fails here with which 0.
    if (start > 1 && pos >= s.size()) {
        *which = 0;
        return false;
    }
    *from = pos;
    for (int64_t i = 0; i < count; ++i) {
        if (pos >= s.size()) {
            *which = 1;
            return false;
        }
        pos += SjisCharLen(s, pos);
    }
    *to = pos;
    return true;
}

int Substring(const Ref& src, const Ref& dst, bool cut) {
    if (VariableType(src.v) != kVarText || (dst.given && VariableType(dst.v) != kVarText))
        return ScriptError(Msg::TextRequired, Then::Stop);
    // Copied because the result may be written back into this same element, which would change the
    // text a view points at.
    std::string text(GetText(src.v, src.e));
    // Start defaults to 1 and count to 0; a negative count is taken as 0, giving an empty range
    // rather than an error.
    int64_t start = ArgInt(4, 1);
    int64_t count = ArgInt(5, 0);
    if (count < 0) count = 0;
    size_t from = 0, to = 0;
    int which = 0;
    if (!CharRange(text, start, count, &from, &to, &which)) {
        // The row picks substring or delete, the column the check that failed in CharRange.
        static constexpr Msg kCodes[2][2] = {
            {Msg::SubstringStartPastEnd, Msg::SubstringCountPastEnd},
            {Msg::DeleteStartPastEnd, Msg::DeleteCountPastEnd}};
        return ScriptError(kCodes[cut ? 1 : 0][which], Then::Stop);
    }
    // Example "abcde", start 2, count 2 gives from 1, to 3: the substring is "bc", the delete
    // leaves "ade".
    std::string result = cut ? text.substr(0, from) + text.substr(to) : text.substr(from, to - from);
    return StoreText(dst, src, result);
}

// ---- selectors 11, 12, 7..10: width and case -------------------------------

int Width(const Ref& src, const Ref& dst, bool toFull) {
    if (VariableType(src.v) != kVarText || (dst.given && VariableType(dst.v) != kVarText))
        return ScriptError(Msg::TextRequired, Then::Stop);
    // A view is enough here: the converted text is built in a new string before anything is
    // stored.
    std::string_view text = GetText(src.v, src.e);
    std::string result = toFull ? SjisToFullWidth(text, kTextLimit) : SjisToHalfWidth(text, kTextLimit);
    // Without a destination the result goes to variable 0, element 0.
    return StoreText(dst, Ref{0, 0, true}, result);
}

int Case(const Ref& src, const Ref& dst, bool upper, bool doubleByte) {
    // Copied because the conversion works in place; doubleByte is passed to it unchanged.
    std::string text(GetText(src.v, src.e));
    if (upper) SjisUpperInPlace(text, doubleByte);
    else SjisLowerInPlace(text, doubleByte);
    return StoreText(dst, Ref{0, 0, true}, text);
}

// ---- selectors 13..15: one-dimensional arrays -------------------------------

void ClearElement(VariableRecord& r, int64_t i) {
    if (r.type == kVarInteger) r.ints[i] = 0;
    else if (r.type == kVarReal) r.reals[i] = 0.0;
    else if (r.type == kVarText) r.texts[i].clear();
}

void MoveElement(VariableRecord& r, int64_t to, int64_t from) {
    // Texts are swapped rather than copied, so the text carried along a shift ends in the element
    // that the caller clears next.
    if (r.type == kVarInteger) r.ints[to] = r.ints[from];
    else if (r.type == kVarReal) r.reals[to] = r.reals[from];
    else if (r.type == kVarText) r.texts[to].swap(r.texts[from]);
}

// Null when v is outside the table, undeclared, or has other than exactly one dimension; a scalar
// (dimCount 0) is refused.
VariableRecord* OneDimensional(int64_t v) {
    VariableRecord* r = FindVariable(v);
    return (r && r->type != kVarUndeclared && r->dimCount == 1) ? r : nullptr;
}

int Resize(const Ref& src) {
    VariableRecord* r = OneDimensional(src.v);
    if (!r) return ArrayMessage("配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。");
    const ArgSlot& a = ArgOf(13);
    // The new size is derived from the current count and parameter 13's value through that
    // parameter's operator.
    int64_t size = ApplyRelative(a.op, r->count, a.value);
    if (size <= 0) return ArrayMessage("変更後の配列サイズが不正です。");
    if (size > kMaxElements) return ScriptError(Msg::TooManyElements, Then::Stop, {kMaxElements});
    if (size == r->count) return 0;
    try {
        // Growing fills new elements with 0, 0.0 or the empty text; shrinking drops the tail. The
        // last branch covers text, the only type left after OneDimensional.
        if (r->type == kVarInteger) r->ints.resize(static_cast<size_t>(size), 0);
        else if (r->type == kVarReal) r->reals.resize(static_cast<size_t>(size), 0.0);
        else r->texts.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return ScriptError(Msg::OutOfMemory, Then::Stop);
    }
    // Count and dimension are updated only after resize succeeded, so an allocation failure leaves
    // them as they were.
    r->count = size;
    r->dims[0] = static_cast<int32_t>(size);
    return 0;
}

int Insert(const Ref& src) {
    VariableRecord* r = OneDimensional(src.v);
    if (!r) return ArrayMessage("配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。");
    int64_t i = ArgInt(14);
    int64_t n = r->count;
    // A negative index does nothing.
    if (i < 0) return 0;
    // An index at or past the last element only clears the last one: with 4 elements, index 3 or
    // 10 clears element 3.
    if (i >= n - 1) {
        ClearElement(*r, n - 1);
        return 0;
    }
    // Example texts [A,B,C,D], index 1: swaps give [A,B,D,C] then [A,D,B,C], and clearing element
    // 1 leaves [A,"",B,C].
    for (int64_t k = n - 1; k > i; --k) MoveElement(*r, k, k - 1);  // the last element is lost
    ClearElement(*r, i);
    return 0;
}

int Delete(const Ref& src) {
    VariableRecord* r = OneDimensional(src.v);
    if (!r) return ArrayMessage("配列削除処理をしようとしましたが、この変数は１次元配列ではありません。");
    int64_t i = ArgInt(15);
    int64_t n = r->count;
    // Any index outside 0..count-1 does nothing.
    if (i < 0 || i > n - 1) return 0;
    // Example [A,B,C,D], index 1: swaps give [A,C,B,D] then [A,C,D,B], and clearing the last
    // leaves [A,C,D,""].
    for (int64_t k = i; k < n - 1; ++k) MoveElement(*r, k, k + 1);
    ClearElement(*r, n - 1);
    return 0;
}

// ---- VAR_INFO ---------------------------------------------------------------

int64_t Search(const Ref& src) {
    // Gives the index of the first match or -1; an undeclared variable, or one outside the table,
    // has no elements to search.
    const VariableRecord* r = FindVariable(src.v);
    uint8_t type = VariableType(src.v);
    int64_t n = (r && r->type != kVarUndeclared) ? r->count : 0;
    // The search starts at parameter 18 (default 0, negative taken as 0) and runs over every
    // element, all dimensions flattened.
    int64_t start = ArgInt(18, 0);
    if (start < 0) start = 0;
    for (int64_t i = start; i < n; ++i) {
        if (type == kVarInteger) {
            // The value compared comes from parameter 15, 16 or 17 by the variable's type; with
            // that parameter absent nothing matches.
            if (ArgGiven(15) && GetInteger(src.v, i) == ArgInt(15)) return i;
        } else if (type == kVarReal) {
            // The real case compares against ArgInt(16) converted to double, so only whole-number
            // elements can match.
            if (ArgGiven(16) && GetReal(src.v, i) == static_cast<double>(ArgInt(16))) return i;
        } else if (type == kVarText) {
            if (ArgGiven(17) && GetText(src.v, i) == ArgText(17)) return i;
        }
    }
    return -1;
}

}  // namespace

int HandleVarOp() {
    if (DecodeArgs(kOpVarOp) != 0) return -1;
    // Parameter 0, the source, is required; without it nothing happens.
    if (!ArgGiven(0)) return 0;
    const Ref src = RefOf(0), dst = RefOf(1);
    // Parameters 6, 3 and 2 are exclusive in that order: the first one given runs alone.
    if (ArgGiven(6)) return NumberText(src, dst) == 0 ? 0 : -1;
    if (ArgGiven(3)) return Substring(src, dst, false) == 0 ? 0 : -1;
    if (ArgGiven(2)) return Substring(src, dst, true) == 0 ? 0 : -1;
    struct Step {
        int param;
        int (*run)(const Ref&, const Ref&);
    };
    static constexpr Step kSteps[] = {
        {11, [](const Ref& s, const Ref& d) { return Width(s, d, true); }},
        {12, [](const Ref& s, const Ref& d) { return Width(s, d, false); }},
        {7, [](const Ref& s, const Ref& d) { return Case(s, d, true, false); }},
        {8, [](const Ref& s, const Ref& d) { return Case(s, d, true, true); }},
        {9, [](const Ref& s, const Ref& d) { return Case(s, d, false, false); }},
        {10, [](const Ref& s, const Ref& d) { return Case(s, d, false, true); }},
        {13, [](const Ref& s, const Ref&) { return Resize(s); }},
        {14, [](const Ref& s, const Ref&) { return Insert(s); }},
        {15, [](const Ref& s, const Ref&) { return Delete(s); }},
    };
    // The rest run in table order, each one that is given; every step reads the source afresh, and
    // the first failure yields without running the others.
    for (const Step& step : kSteps)
        if (ArgGiven(step.param) && step.run(src, dst) != 0) return -1;
    return 0;
}

int HandleVarInfo() {
    if (DecodeArgs(kOpVarInfo) != 0) return -1;
    // Without both source and destination nothing happens.
    if (!ArgGiven(0) || !ArgGiven(1)) return 0;
    const Ref src = RefOf(0), dst = RefOf(1);
    int sel = 0;
    // The lowest-numbered given parameter among 2..14 chooses the fact; later ones are ignored.
    for (int k = 2; k <= 14; ++k)
        if (ArgGiven(k)) {
            sel = k;
            break;
        }
    if (sel == 0) return 0;
    const VariableRecord* r = FindVariable(src.v);
    const bool declared = r && r->type != kVarUndeclared;
    int64_t value = 0;
    switch (sel) {
    case 2:
        // The type code 0..3; for an undeclared system variable, the type its owner registered.
        value = VariableType(src.v);
        break;
    case 3: {
        std::string_view t = GetText(src.v, src.e);
        if (t.empty())
            return ScriptError(Msg::EmptyText, Then::Stop,
                               {CmdName(kOpVarInfo), ParName(kOpVarInfo, 3)});
        // 2 when the first character is two bytes long, otherwise 1.
        value = SjisCharLen(t, 0) == 2 ? 2 : 1;
        break;
    }
    case 4:
        // An undeclared variable gives 0, as does a scalar.
        value = declared ? r->dimCount : 0;
        break;
    case 13:
        if (VariableType(src.v) != kVarText) return ScriptError(Msg::TextRequired, Then::Stop);
        value = static_cast<int64_t>(SjisCharCount(GetText(src.v, src.e)));
        break;
    case 14:
        value = Search(src);
        break;
    default:  // 5..12: size of dimension 1..8
        // Parameter 5 gives dims[0] and 12 gives dims[7]; entries past dimCount read 0 because
        // FillVariable clears them.
        value = declared ? r->dims[sel - 5] : 0;
        break;
    }
    // SetInteger reports when the destination is text.
    return SetInteger(dst.v, dst.e, value) == 0 ? 0 : -1;
}

}  // namespace nv
