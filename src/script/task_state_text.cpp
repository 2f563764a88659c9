/*
 * Converts a task's control state to and from the letter text. EncodeTaskState writes the
 * signature, then each stack's depth followed by its levels, the reserved bytes, the message
 * position, the index and the source name. DecodeTaskState reads the same fields in the same order
 * into a TaskStateSnapshot, checking depths and lengths, and ApplyTaskState copies a decoded
 * snapshot onto a task. The field order in Encode and Decode must change together, or stored texts
 * stop decoding.
 */
#include "script/task_state_text.h"

namespace nv {

namespace {

constexpr size_t kMaxSourceName = 262;

// Writes the low 4*nibbles bits, most significant nibble first; 0x2A with 2 nibbles gives "ck".
void PutLetters(std::string& out, uint32_t value, int nibbles) {
    for (int i = nibbles - 1; i >= 0; --i) out.push_back(static_cast<char>('a' + ((value >> (4 * i)) & 15)));
}

struct LetterReader {
    std::string_view text;
    size_t pos = 0;
    bool failed = false;

    // Once failed, every later take returns 0 without reading, so the caller checks failed just
    // once at the end.
    uint32_t take(int nibbles) {
        // Written as a subtraction so that pos + nibbles cannot overflow; pos never passes the
        // text size.
        if (failed || text.size() - pos < static_cast<size_t>(nibbles)) {
            failed = true;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < nibbles; ++i) {
            const char c = text[pos++];
            // 'a'..'p' are the 16 nibble values; any other byte fails.
            if (c < 'a' || c > 'p') {
                failed = true;
                return 0;
            }
            v = (v << 4) | static_cast<uint32_t>(c - 'a');
        }
        return v;
    }
    uint8_t u8() { return static_cast<uint8_t>(take(2)); }
    uint32_t u32() { return take(8); }
};

}  // namespace

void EncodeTaskState(const ScriptTask& t, std::string_view sourceName, std::string& out) {
    for (char c = 1; c <= 8; ++c) out.push_back(c);
    PutLetters(out, static_cast<uint8_t>(t.ifDepth), 2);
    // The loop bound is also capped at kMaxBlockDepth, so the arrays are never indexed past their
    // end.
    for (int a = 0; a < t.ifDepth && a < kMaxBlockDepth; ++a) {
        PutLetters(out, t.ifs[a].loopDepth, 2);
        PutLetters(out, t.ifs[a].ifIndex, 8);
        PutLetters(out, t.ifs[a].endTarget, 8);
    }
    PutLetters(out, t.reserved[0], 2);
    PutLetters(out, static_cast<uint8_t>(t.callDepth), 2);
    for (int d = 0; d < t.callDepth && d < kMaxBlockDepth; ++d) {
        PutLetters(out, t.calls[d].ifDepth, 2);
        PutLetters(out, t.calls[d].loopDepth, 2);
        PutLetters(out, t.calls[d].returnIndex, 8);
        // returnFile is 16 bits but is written as 8 letters; Decode rejects values above 0xFFFF.
        PutLetters(out, t.calls[d].returnFile, 8);
    }
    PutLetters(out, static_cast<uint8_t>(t.loopDepth), 2);
    for (int b = 0; b < t.loopDepth && b < kMaxBlockDepth; ++b) {
        PutLetters(out, t.loops[b].ifDepth, 2);
        PutLetters(out, t.loops[b].bodyStart, 8);
        PutLetters(out, t.loops[b].endTarget, 8);
        // Only the low 32 bits of counter and count are written; an endless count of -1 becomes
        // "pppppppp".
        PutLetters(out, static_cast<uint32_t>(t.loops[b].counter), 8);
        PutLetters(out, static_cast<uint32_t>(t.loops[b].count), 8);
    }
    PutLetters(out, t.reserved[1], 2);
    PutLetters(out, t.messagePos[0], 8);
    PutLetters(out, static_cast<uint32_t>(t.index), 8);
    // The length comes before the raw name bytes, which are not letter-encoded.
    PutLetters(out, static_cast<uint32_t>(sourceName.size()), 8);
    out.append(sourceName);
}

int DecodeTaskState(std::string_view text, TaskStateSnapshot* out) {
    // This also keeps the signature loop below from reading past a short text.
    if (text.size() < 8) return -1;
    for (int i = 0; i < 8; ++i)
        if (static_cast<uint8_t>(text[i]) != i + 1) return -1;
    LetterReader r{text, 8};
    TaskStateSnapshot s;
    // IF and LOOP levels run 1..64 (64 only after a depth error), call levels 0..63.
    s.ifDepth = r.u8();
    if (s.ifDepth > kMaxBlockDepth) return -1;
    for (int a = 0; a < s.ifDepth; ++a) {
        s.ifs[a].loopDepth = r.u8();
        s.ifs[a].ifIndex = r.u32();
        s.ifs[a].endTarget = r.u32();
    }
    s.reserved[0] = r.u8();
    s.callDepth = r.u8();
    if (s.callDepth >= kMaxBlockDepth) return -1;
    for (int d = 0; d < s.callDepth; ++d) {
        s.calls[d].ifDepth = r.u8();
        s.calls[d].loopDepth = r.u8();
        s.calls[d].returnIndex = r.u32();
        const uint32_t file = r.u32();
        if (file > 0xFFFF) return -1;
        s.calls[d].returnFile = static_cast<uint16_t>(file);
    }
    s.loopDepth = r.u8();
    if (s.loopDepth > kMaxBlockDepth) return -1;
    for (int b = 0; b < s.loopDepth; ++b) {
        s.loops[b].ifDepth = r.u8();
        s.loops[b].bodyStart = r.u32();
        s.loops[b].endTarget = r.u32();
        // Counter and count travel as their low 32 bits, sign-extended back.
        s.loops[b].counter = static_cast<int32_t>(r.u32());
        s.loops[b].count = static_cast<int32_t>(r.u32());
    }
    s.reserved[1] = r.u8();
    s.messagePos = r.u32();
    s.index = static_cast<int32_t>(r.u32());
    const uint32_t length = r.u32();
    // One check after all the reads: a bad letter or an early end anywhere, or a declared name
    // longer than the rest of the text, rejects the text. Bytes after the name are accepted.
    if (r.failed || length > text.size() - r.pos) return -1;
    // A name longer than kMaxSourceName is cut to its first 262 bytes.
    s.sourceName.assign(text.substr(r.pos, std::min<size_t>(length, kMaxSourceName)));
    *out = std::move(s);
    return 0;
}

void ApplyTaskState(const TaskStateSnapshot& s, ScriptTask* t) {
    // The depths fit int8_t because decoding limited them to 0..64.
    t->ifDepth = static_cast<int8_t>(s.ifDepth);
    t->ifs = s.ifs;
    t->reserved = s.reserved;
    t->callDepth = static_cast<int8_t>(s.callDepth);
    t->calls = s.calls;
    t->loopDepth = static_cast<int8_t>(s.loopDepth);
    t->loops = s.loops;
    // Only the first message position travels; messagePos[1] keeps its value.
    t->messagePos[0] = s.messagePos;
    // The enable bytes, waits, start parameters and file are left as they are; the caller switches
    // the file.
    t->index = s.index;
}

}  // namespace nv
