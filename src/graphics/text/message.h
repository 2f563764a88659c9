// Message text display: the one message record that scripts append story text
// to, and the per-frame typewriter that reveals it in the message layer.
//
// A text block is a run of display commands, one per character plus the
// control codes (wait, newline, page clear, end). MESSAGE_END blocks the
// script task; every frame the interpreter calls MessageFrameUpdate for it,
// which shows the characters whose delay has passed, stops at waits until an
// advance key is pressed (a skip key held passes them), and unblocks the task
// when the whole block has been shown.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nv {

struct NamedNode;
struct ScriptTask;

// Every per-command array and the text hold this many entries.
inline constexpr int kMessageCapacity = 8192;
// MESSAGE_APPEND: the text may not grow beyond this many bytes, and one piece
// may not be longer than kMessagePieceMax.
inline constexpr int kMessageAppendLimit = 8189;
inline constexpr int kMessagePieceMax = 1024;
// MESSAGE_TEXT refuses a literal once text length + its length reaches this.
inline constexpr int kMessageLiteralLimit = 8191;
// A key slot holding this code has no key.
inline constexpr int kNoKey = 1023;

// Display command codes.
enum MessageCode : char {
    kMsgSingle = '1',     // one single-byte character
    kMsgDouble = '2',     // one double-byte character
    kMsgWait = 'C',       // stop until an advance key
    kMsgNewline = 'R',
    kMsgNewline2 = 'r',
    kMsgPage = 'P',
    kMsgPage2 = 'p',
    kMsgEnd = 'E',
};

// The style and delay in force when a command was appended.
struct MessageCommand {
    char code = 0;
    uint8_t bold = 0;
    int32_t advance = 0;      // size
    int32_t lineAdvance = 0;  // line height
    int32_t delay = 0;        // ms
    int32_t colour1 = 0;
    int32_t colour2 = 0;
};

struct MessageRecord {
    NamedNode* layer = nullptr;   // image layer receiving the glyphs
    int32_t charDelay = 0;        // ms per double-byte character; single-byte get half
    int32_t autoNewline = 1, autoPage = 1, autoWait = 1;
    int32_t cursorX = 0, cursorY = 0;
    uint8_t mode = 1;             // 1 display on; 0 blocks are discarded
    // Slot 0's style, kept here too: new commands record it.
    int32_t size = 20, lineHeight = 20;
    int32_t colour1 = 0xFFFFFF, colour2 = -1;
    uint8_t bold = 0, blend = 0, antialias = 1;
    uint8_t waiting = 0;          // stopped at a wait code
    uint8_t finished = 1;         // the block has been shown (or discarded)
    uint8_t restartTimer = 0;     // the next character restarts the delay clock
    std::array<int32_t, 4> advanceKeys{1, 13, kNoKey, kNoKey};  // count when pressed this frame
    std::array<int32_t, 4> skipKeys{17, kNoKey, kNoKey, kNoKey};  // count while held
    int32_t textLength = 0, commandCount = 0;
    int32_t textPos = 0, commandIndex = 0;  // display progress
    int32_t announcedTo = 0;  // commands before this one were handed to g_messagePageHook
    std::array<char, kMessageCapacity> text{};  // Shift-JIS, NUL-terminated
    std::array<MessageCommand, kMessageCapacity> commands{};
};

// Display state beside the record.
struct MessageDisplay {
    uint8_t instant = 0;   // show the rest without delays
    uint32_t clock = 0;    // ms time the delays count from
};

extern MessageRecord g_message;
extern MessageDisplay g_messageDisplay;

// Start-up: a fresh record with its defaults (and an empty block whose first
// character starts the delay clock), the interpreter's per-frame hook and the
// layer tree's deletion hook.
void InitMessageDisplay();

// Registers system variables 90 (the record's text) and 91 (its command
// codes, one byte per command), both writable: a written text replaces the
// record's (cut at its first NUL and to the record's size) and the display
// positions are kept inside it.
void RegisterMessageSystemVariables();

// Empties the block: text, commands, lengths and positions; the next character
// restarts the delay clock. The cursor stays where it is.
void ClearMessageBlock();

// Appends one control command with the current style. False when the command
// array is full.
bool AppendMessageCode(char code);

// Appends characters: one command per character (a Shift-JIS lead byte and
// the byte after it are one double-byte character with the full delay; any
// other byte is single-byte with half). `sanitise` (MESSAGE_APPEND) turns
// single bytes below 32 or above 126 into spaces; otherwise (literal text) the
// bytes are kept as they are. The caller has checked the length limits; a
// lead byte at the very end is taken as a single byte.
void AppendMessageChars(std::string_view bytes, bool sanitise);

// Makes `node` (an image layer, or null) the message layer, moving the
// message-layer flag from the previous one.
void SetMessageLayer(NamedNode* node);

// The display step: shows commands while their delays have passed (several
// per call when the clock lags), up to a wait code or the end.
void RunMessageDisplay(uint32_t now);

// The per-frame update of a task blocked by MESSAGE_END (the interpreter's
// message hook): keys, display step, finishing the block.
void MessageFrameUpdate(ScriptTask* task);

// Observer of every character the display puts down: its bytes, its cell's
// top-left and whether the cell lay inside the layer (and was drawn). Null
// normally; tests and tools install one to see the layout.
using MessageDrawHook = void (*)(std::string_view ch, int32_t x, int32_t y, bool inside);
inline MessageDrawHook g_messageDrawHook = nullptr;

// Observer of the text as the display reaches it, for readers outside the
// game (text output, clipboard, speech): when the display starts a page, or
// goes on into a block appended to an unfinished page, it hands over the
// text from there up to the next page clear or the end of the block
// (Shift-JIS; each newline code as '\n', waits left out). `pageEnds` says
// that a page clear ends this text. Automatic wraps are not in it: they are
// layout, not text. Null normally.
using MessagePageHook = void (*)(std::string_view sjis, bool pageEnds);
inline MessagePageHook g_messagePageHook = nullptr;

// The no-break-before characters (small kana, 。、」』）) as double-byte codes
// (lead << 8 | trail).
bool IsNoBreakBefore(uint16_t code);
bool IsOpeningBracket(uint16_t code);

}  // namespace nv
