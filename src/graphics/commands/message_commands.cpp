// The message display commands: MESSAGE_APPEND (94) and MESSAGE_TEXT (90)
// add text to the block, MESSAGE_END (64) closes it and blocks the task until
// it has been shown, MESSAGE_SETUP (80) chooses layer, keys and timing,
// MESSAGE_GET (81) reads the state back.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "core/report.h"
#include "graphics/commands/text_commands.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/text/message.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/handler_util.h"
#include "script/interp.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace nv {

namespace {

// MESSAGE_SETUP parameters.
enum : int {
    kLayer = 0, kMode = 1, kFirstAdvanceKey = 2, kFirstSkipKey = 6, kCharDelay = 10, kNewline = 11,
    kPage = 12, kNewline2 = 13, kPage2 = 14, kWait = 15, kDiscard = 16, kAutoNewline = 17,
    kAutoPage = 18, kAutoWait = 19,
};

// MESSAGE_GET's output parameter.
constexpr int kGetResult = 8;

// The formatted piece of MESSAGE_APPEND (kept for the run: no allocation
// per call).
char g_piece[kTextBufferSize];
std::string g_setupPath;

bool Set(int k) { return ArgGiven(k) && ArgInt(k) == 1; }

int32_t KeyCode(int k) {
    const int64_t v = ArgInt(k);
    return v == 0 ? kNoKey : static_cast<int32_t>(v);
}

// Parameter 0: the message layer, an image layer. -1 after a report.
int SetupLayer() {
    if (!g_layers.root) return 0;  // a run that draws nothing
    const int kind = NormalizeLayerPath(ArgText(kLayer), false, g_setupPath);
    if (kind == kPathError) return -1;
    const int before = g_report.reportCount;
    NamedNode* node = kind == kPathGroup ? nullptr : FindLayerNode(g_setupPath, NodeKind::Leaf);
    if (!node) {
        // A missing folder has been reported by the lookup already.
        if (g_report.reportCount != before) return -1;
        return ScriptError(Msg::LayerNotFound, Then::Stop,
                           {CmdName(kOpMessageSetup), ArgText(kLayer)});
    }
    SetMessageLayer(node);
    return 0;
}

}  // namespace

int HandleMessageAppend() {
    if (DecodeArgs(kOpMessageAppend) != 0) return -1;
    if (!ArgGiven(0)) return 0;
    const ArgSlot& a = ArgOf(0);
    size_t n = 0;
    if (a.type == 1) {
        n = FormatScriptInteger(EvaluateInteger(1, a.code), g_piece);
    } else if (a.type == 2) {
        n = FormatScriptReal(EvaluateReal(2, a.code), g_piece);
    } else {
        n = EvaluateText(a.type, a.code, {g_piece, sizeof g_piece});
    }
    if (g_evalOut.failed) return -1;  // reported by the evaluator
    MessageRecord& m = g_message;
    if (static_cast<size_t>(m.textLength) + n > static_cast<size_t>(kMessageAppendLimit))
        return ScriptError(Msg::MessageTooLong, Then::Stop);
    if (n > static_cast<size_t>(kMessagePieceMax))
        return ScriptError(Msg::MessagePieceTooLong, Then::Stop);
    m.finished = 0;
    AppendMessageChars({g_piece, n}, true);
    return 0;
}

int HandleMessageText() {
    if (DecodeArgs(kOpMessageText) != 0) return -1;
    if (!ArgGiven(0)) return -1;
    const ArgSlot& a = ArgOf(0);
    // The literal lies in the script's data area: its length must too.
    if (a.code.size() != a.size) return ScriptError(Msg::MalformedArguments, Then::Stop);
    MessageRecord& m = g_message;
    if (static_cast<size_t>(m.textLength) + a.size >= static_cast<size_t>(kMessageLiteralLimit))
        return ScriptError(Msg::MessageTooLong, Then::Stop);
    m.finished = 0;
    AppendMessageChars({reinterpret_cast<const char*>(a.code.data()), a.code.size()}, false);
    return 0;
}

int HandleMessageEnd() {
    ScriptTask* task = g_interp.task;
    // The compiler's block position (first 8 bytes of the first record).
    if (const uint8_t* rec = CurrentRecord(0)) {
        task->messagePos[0] = LoadU32(rec);
        task->messagePos[1] = LoadU32(rec + 4);
    }
    MessageRecord& m = g_message;
    if (m.mode == 1) {
        if (m.autoWait) AppendMessageCode(kMsgWait);
        if (m.autoNewline) AppendMessageCode(kMsgNewline);
        if (m.autoPage) AppendMessageCode(kMsgPage);
    } else {
        m.finished = 1;
    }
    AppendMessageCode(kMsgEnd);
    task->messageWait = 1;
    return -1;
}

int HandleMessageSetup() {
    if (DecodeArgs(kOpMessageSetup) != 0) return -1;
    MessageRecord& m = g_message;
    if (ArgGiven(kLayer) && SetupLayer() != 0) return -1;
    if (ArgGiven(kMode)) m.mode = static_cast<uint8_t>(ArgInt(kMode));
    for (int i = 0; i < 4; ++i) {
        if (ArgGiven(kFirstAdvanceKey + i)) m.advanceKeys[static_cast<size_t>(i)] = KeyCode(kFirstAdvanceKey + i);
        if (ArgGiven(kFirstSkipKey + i)) m.skipKeys[static_cast<size_t>(i)] = KeyCode(kFirstSkipKey + i);
    }
    if (ArgGiven(kCharDelay)) m.charDelay = static_cast<int32_t>(std::min<int64_t>(ArgInt(kCharDelay), INT32_MAX));
    if (Set(kWait)) {
        AppendMessageCode(kMsgWait);
        // The wait takes effect at once: the rest of the setup waits for the
        // next call.
        if (m.mode == 1) return -1;
    }
    if (Set(kNewline)) AppendMessageCode(kMsgNewline);
    if (Set(kPage)) AppendMessageCode(kMsgPage);
    if (Set(kNewline2)) AppendMessageCode(kMsgNewline2);
    if (Set(kPage2)) AppendMessageCode(kMsgPage2);
    if (Set(kDiscard)) {
        ClearMessageBlock();
        m.finished = 1;
    }
    if (ArgGiven(kAutoNewline)) m.autoNewline = static_cast<int32_t>(ArgInt(kAutoNewline));
    if (ArgGiven(kAutoPage)) m.autoPage = static_cast<int32_t>(ArgInt(kAutoPage));
    if (ArgGiven(kAutoWait)) m.autoWait = static_cast<int32_t>(ArgInt(kAutoWait));
    return 0;
}

int HandleMessageGet() {
    if (DecodeArgs(kOpMessageGet) != 0) return -1;
    const MessageRecord& m = g_message;
    int64_t answer = 0;
    if (ArgGiven(1)) answer = m.mode;
    else if (ArgGiven(2)) answer = m.cursorX;
    else if (ArgGiven(3)) answer = m.cursorY;
    else if (ArgGiven(4)) answer = m.waiting;
    else if (ArgGiven(5)) answer = m.autoNewline;
    else if (ArgGiven(6)) answer = m.autoPage;
    else if (ArgGiven(7)) answer = m.autoWait;
    else return 0;
    if (!ArgGiven(kGetResult)) return 0;
    const ArgSlot& out = ArgOf(kGetResult);
    return SetInteger(out.varNumber, out.element, answer) != 0 ? -1 : 0;
}

}  // namespace nv
