// The sound thread: queue handlers, the pass, start-up and shutdown of the
// engine, and the queue interface the script thread uses.
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/global_lock.h"
#include "base/textconv.h"
#include "core/report.h"
#include "sound/sound_engine.h"
#include "sound/voice.h"
#include "sys/sys_audio.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

// ---- queue handlers ---------------------------------------------------------------------

using QueueHandler = int (*)(SoundQueueEntry& e, SoundState& s);

bool IsIdle(const SoundState& s) { return s.state == kVoiceIdle; }

// If the voice is not idle, it is silenced, released and set idle, and kSndRetry is returned.
// DrainQueue then stops with this entry still unread, so the next pass runs the load again on the
// now-idle voice. Only a successful LoadVoice moves the voice to ready; on failure its error
// becomes the handler result.
int HandleLoad(SoundQueueEntry& e, SoundState& s) {
    if (!IsIdle(s)) {
        ApplyVolume(e.node, 0);
        ReleaseFully(s);
        s.state = kVoiceIdle;
        return kSndRetry;
    }
    // Clearing the whole field first means every byte past the copied name is zero.
    std::memset(s.name, 0, sizeof s.name);
    std::memcpy(s.name, e.name, strnlen(e.name, sizeof e.name));
    s.loopsLeft = 0;
    s.nextHalf = 1;
    // 256 is the centre of the 0..512 pan and speed ranges that PanToDevice and SpeedToFrequency
    // accept; anything outside that range is treated as 256 there.
    s.pan = 256;
    s.speed = 256;
    s.startMs = 0;
    s.loopStartMs = 0;
    s.endMs = 0;
    s.playedBytes = 0;
    if (int err = LoadVoice(e.node, s)) return err;
    s.state = kVoiceReady;
    return kSndConsumed;
}

int HandlePlay(SoundQueueEntry& e, SoundState& s) { return PlayVoice(e.node, s, e.arg); }

// Any arg is stored as the voice's paused flag, but only 1 (pause) and 0 (resume) start a
// PauseWalk from this node. ResumeOne refuses to resume under any named ancestor whose flag is
// nonzero, so a paused group keeps its children paused.
int HandlePause(SoundQueueEntry& e, SoundState& s) {
    s.paused = static_cast<int8_t>(e.arg);
    if (e.arg != 0 && e.arg != 1) return kSndConsumed;
    return PauseWalk(e.node, e.arg == 1);
}

int HandleStop(SoundQueueEntry& e, SoundState& s) { return StopVoice(e.node, s, e.arg); }

int HandleSetVolume(SoundQueueEntry& e, SoundState& s) {
    // Setting the volume and both targets together leaves no ramp distance toward an older level.
    // ApplyVolume updates the device at once; for a group it re-applies each child at the child's
    // own volume.
    s.volume = s.prevTarget = s.rampTo = e.arg;
    ApplyVolume(e.node, e.arg);
    return kSndConsumed;
}

// Only the targets change here. A later play command on a ramping voice builds the ramp in
// PlayVoice from rampTo minus prevTarget.
int HandleSetTarget(SoundQueueEntry& e, SoundState& s) {
    s.prevTarget = s.rampTo;
    s.rampTo = e.arg;
    return kSndConsumed;
}

int HandleSetLoops(SoundQueueEntry& e, SoundState& s) {
    // On an idle voice, loop, end, start and loop-start settings are dropped but still consumed,
    // since HandleLoad and ReleaseFully reset these fields.
    if (!IsIdle(s)) s.loopsLeft = e.arg;
    return kSndConsumed;
}

int HandleSetEnd(SoundQueueEntry& e, SoundState& s) {
    // The end point is clamped to the length: with lengthMs 5000, an arg of 9000 becomes 5000 and
    // 3000 stays 3000.
    if (!IsIdle(s)) s.endMs = e.arg > s.lengthMs ? static_cast<int32_t>(s.lengthMs) : e.arg;
    return kSndConsumed;
}

int HandleSetStart(SoundQueueEntry& e, SoundState& s) {
    // A start at or past the length falls back to 0 instead of being clamped: lengthMs 5000 and
    // arg 5000 give 0.
    if (!IsIdle(s)) s.startMs = e.arg >= s.lengthMs ? 0 : e.arg;
    return kSndConsumed;
}

int HandleSetLoopStart(SoundQueueEntry& e, SoundState& s) {
    if (!IsIdle(s)) s.loopStartMs = e.arg >= s.lengthMs ? 0 : e.arg;
    return kSndConsumed;
}

// ApplyPan reaches the device only when the voice holds a buffer; otherwise the stored pan is
// applied later by StartVoice or ResumeOne.
int HandleSetPan(SoundQueueEntry& e, SoundState& s) {
    if (!IsIdle(s)) {
        s.pan = e.arg;
        ApplyPan(s);
    }
    return kSndConsumed;
}

// Speed is stored and sent to the device only if a buffer exists; ResumeOne applies the stored
// value again when it recreates the buffer.
int HandleSetSpeed(SoundQueueEntry& e, SoundState& s) {
    if (!IsIdle(s)) {
        s.speed = e.arg;
        ApplySpeed(s);
    }
    return kSndConsumed;
}

// Code 13 changes nothing but still marks its entry done.
int HandleNop(SoundQueueEntry&, SoundState&) { return kSndConsumed; }

// On a busy voice the name is cleared as well, so a later play from idle returns at once in
// PlayVoice because name[0] is 0.
int HandleUnload(SoundQueueEntry& e, SoundState& s) {
    if (!IsIdle(s)) {
        std::memset(s.name, 0, sizeof s.name);
        ApplyVolume(e.node, 0);
        ReleaseFully(s);
        s.state = kVoiceIdle;
    }
    return kSndConsumed;
}

// Filled once when the thread starts; index = queue code.
std::array<QueueHandler, 15> g_queueHandlers{};

// The table index is the queue code. Slot 0 stays null, and DrainQueue calls only codes 1 to 14.
void FillQueueHandlers() {
    g_queueHandlers = {nullptr,          HandleLoad,      HandlePlay,      HandlePause,
                       HandleStop,       HandleSetVolume, HandleSetTarget, HandleSetLoops,
                       HandleSetEnd,     HandleSetStart,  HandleSetLoopStart,
                       HandleSetPan,     HandleSetSpeed,  HandleNop,       HandleUnload};
}

// ---- the pass -----------------------------------------------------------------------------

void GlobalPauseTransitions() {
    // These flags come from SoundFrameUpdate on the script thread. With runInBackground only
    // suspension pauses; without it an inactive window pauses as well. globalPaused makes each
    // transition happen only once per change.
    const bool suspended = g_sound.host.suspended.load();
    const bool active = g_sound.host.windowActive.load();
    const bool background = g_sound.host.runInBackground.load();
    bool pauseAll = false, resumeAll = false;
    if (background) {
        pauseAll = suspended && !g_sound.globalPaused;
        resumeAll = !suspended && g_sound.globalPaused;
    } else {
        pauseAll = (suspended || !active) && !g_sound.globalPaused;
        resumeAll = !suspended && active && g_sound.globalPaused;
    }
    // An error ends the walk and is not reported.
    if (pauseAll) {
        // Both walks start at the root; PauseWalk goes into the root's children and into every
        // group below them.
        PauseWalk(g_sound.root, true);
        g_sound.globalPaused = 1;
    } else if (resumeAll) {
        g_sound.globalPaused = 0;
        PauseWalk(g_sound.root, false);
    }
}

// Entries run in ring order from read to write. kSndRetry leaves the entry unread for the next
// pass. A positive result returns at once without marking the entry done, and it becomes the pass
// error. Any other result marks the entry done and advances read.
int DrainQueue() {
    SoundQueue& q = g_soundQueue;
    while (q.read != q.write) {
        SoundQueueEntry& e = q.entries[q.read];
        SoundState* s = SoundOf(e.node);
        int r = kSndConsumed;
        // An entry whose node has no sound state, or whose code is outside 1..14 (for example 0 or
        // 15), keeps r as kSndConsumed and is simply marked done.
        if (s && e.code >= 1 && e.code <= 14) r = g_queueHandlers[e.code](e, *s);
        if (r == kSndRetry) break;
        if (r > 0) return r;
        // done is the flag that SoundWaitDone polls from the script thread.
        e.done.store(1);
        q.read = (q.read + 1) % kSoundQueueSize;
    }
    return 0;
}

using VoiceWork = int (*)(NamedNode* node, SoundState& s);

// Every node, siblings in list order, groups depth-first.
int WalkVoices(NamedNode* node, VoiceWork work) {
    // Only descendants are visited, not the node passed in. Any node with children is descended
    // into, and the first nonzero result from work stops the whole walk and is returned.
    for (NamedNode* c = node->firstChild; c; c = c->next) {
        if (SoundState* s = SoundOf(c)) {
            if (int err = work(c, *s)) return err;
        }
        if (c->firstChild) {
            if (int err = WalkVoices(c, work)) return err;
        }
    }
    return 0;
}

// The ramp step cannot fail, so this walk always covers every voice.
int RampWork(NamedNode* node, SoundState& s) {
    UpdateRamp(node, s);
    return 0;
}

int ReleaseWork(NamedNode*, SoundState& s) {
    ReleaseFully(s);
    return 0;
}

// The text is converted with Utf8ToSjis for the dialog when that yields a value; otherwise the
// UTF-8 text is shown unchanged.
void ReportFailure(int code) {
    const std::string text = SoundErrorMessage(code);
    const auto sjis = Utf8ToSjis(text);
    g_sys.dialogs.messageBox(sjis ? *sjis : text, "DEBUG Message", SysButtons::Ok, SysIcon::None, 0);
}

bool QueueEmpty() { return g_soundQueue.read == g_soundQueue.write; }

// Setting threadState to 0 under the global lock is what SoundStartThread waits for through
// ThreadRunning. In stepped mode each loop waits for a new step or for quit. Otherwise it sleeps
// 20 ms when the queue is empty and 3 ms when commands are pending. Each pass runs under the
// global lock.
void ThreadMain() {
    {
        GlobalLockGuard lock(g_globalLock);
        g_sound.threadState = 0;
        FillQueueHandlers();
    }
    SoundEngine& gate = g_sound;
    // served is the step count taken up by the current pass. Steps requested while a pass runs are
    // all covered by the next wait, because served jumps to the latest stepsRequested.
    uint64_t served = 0;
    for (;;) {
        if (g_sound.stepped) {
            std::unique_lock l(gate.stepMutex);
            gate.stepCv.wait(l, [&] { return gate.stepsRequested > served || g_sound.quit.load(); });
            served = gate.stepsRequested;
        } else {
            bool empty;
            {
                GlobalLockGuard lock(g_globalLock);
                empty = QueueEmpty();
            }
            g_sys.clock.sleepMs(empty ? 20 : 3);
        }
        int err = 0;
        bool quit = false;
        {
            GlobalLockGuard lock(g_globalLock);
            if (g_sound.root) err = SoundPass();
            quit = g_sound.quit.load() != 0;
        }
        // A pass error is shown, stored for SoundFailure and turned into quit, so the loop ends
        // and the next SoundFrameUpdate returns the code.
        if (err) {
            ReportFailure(err);
            g_sound.failure.store(err);
            g_sound.quit.store(1);
            quit = true;
        }
        // A pass that ends the thread completes when the thread has ended.
        if (quit) break;
        // Publishing the served count wakes every SoundStep caller whose ticket is at or below it.
        if (g_sound.stepped) {
            std::lock_guard l(gate.stepMutex);
            gate.stepsCompleted = served;
            gate.stepCv.notify_all();
        }
    }
    {
        GlobalLockGuard lock(g_globalLock);
        if (!g_sound.stepped) g_sys.clock.sleepMs(20);
        // Every voice still holding resources is released before threadState moves to 1.
        if (g_sound.root) WalkVoices(g_sound.root, ReleaseWork);
        // threadState 1 ends SoundShutdown's poll; threadEnded then frees any SoundStep or later
        // caller still waiting on stepCv.
        g_sound.threadState = 1;
    }
    std::lock_guard l(gate.stepMutex);
    gate.threadEnded = true;
    gate.stepCv.notify_all();
}

// threadState is 0 only from ThreadMain's start until it finishes its loop; SoundShutdown sets it
// to -1 after the join.
bool ThreadRunning() {
    GlobalLockGuard lock(g_globalLock);
    return g_sound.threadState == 0;
}

}  // namespace

// SoundDevice is null unless SoundOpenDevice opened the device, so the voice code skips every
// device call when sound is off.
const SysAudioOps* SoundDevice() { return g_sound.deviceOpen ? g_sys.audio : nullptr; }

uint32_t SoundNow() { return g_sys.clock.nowMs(); }

// The order is fixed: host pause transitions, then queued commands, then ramps, position tracking
// and refill checks over every voice. A drain error stops the pass before any voice work, and ramp
// results are never checked. The handler table is filled here if it is still empty.
int SoundPass() {
    GlobalLockGuard lock(g_globalLock);
    if (!g_sound.root) return 0;
    if (g_queueHandlers[1] == nullptr) FillQueueHandlers();
    GlobalPauseTransitions();
    if (int err = DrainQueue()) return err;
    WalkVoices(g_sound.root, RampWork);
    if (int err = WalkVoices(g_sound.root, TrackPosition)) return err;
    return WalkVoices(g_sound.root, RefillCheck);
}

// ---- tree -----------------------------------------------------------------------------------

NamedNode* SoundNewNode(NamedNode* parent, std::string_view name, bool group, int64_t priority) {
    // The node owns a new SoundState as its payload, which ReleaseSoundPayload frees. With a null
    // parent the node stays unlinked, as the root does.
    NamedNode* node = NewNamedNode(name, group, priority);
    if (!node) return nullptr;
    node->payloadKind = PayloadKind::Sound;
    node->payload = new SoundState();
    if (parent) InsertByPriority(parent, node, priority);
    return node;
}

namespace {

// The buffer, streams and image are released before the state is deleted. The payload and its kind
// are then cleared on the node.
void ReleaseSoundPayload(NamedNode* node, void*) {
    SoundState* s = SoundOf(node);
    if (s) ReleaseFully(*s);
    delete s;
    node->payload = nullptr;
    node->payloadKind = PayloadKind::None;
}

}  // namespace

void SoundFreeNode(NamedNode* node) {
    GlobalLockGuard lock(g_globalLock);
    // The node is taken out of its parent's child list before its subtree and each payload in it
    // are deleted.
    UnlinkNode(node);
    DeleteNamedSubtree(node, ReleaseSoundPayload, nullptr);
}

// ---- start-up and shutdown ---------------------------------------------------------------

void SoundCreateTree() {
    GlobalLockGuard lock(g_globalLock);
    // A second call keeps the existing tree. The root's empty name is what NamedParent and
    // ResumeOne stop at. The S0 group is created only when the root exists.
    if (g_sound.root) return;
    g_sound.root = SoundNewNode(nullptr, "", true, 0);
    g_sound.current = g_sound.root ? SoundNewNode(g_sound.root, "S0", true, 1) : nullptr;
}

void SoundOpenDevice(bool projectSound) {
    // Both flags are cleared first, so they stay 0 when project sound is off, when there is no
    // open hook, or when opening fails.
    g_sound.available = 0;
    g_sound.deviceOpen = 0;
    if (!projectSound) return;
    const SysAudioOps* dev = g_sys.audio;
    if (!dev || !dev->openDevice || !dev->openDevice()) return;
    g_sound.deviceOpen = 1;
    g_sound.available = 1;
}

void SoundStartThread(bool stepped) {
    // A running thread is kept; a restart needs SoundShutdown's join first, which makes the thread
    // no longer joinable.
    if (g_sound.thread.joinable()) return;
    g_sound.stepped = stepped ? 1 : 0;
    g_sound.quit.store(0);
    g_sound.failure.store(0);
    {
        std::lock_guard l(g_sound.stepMutex);
        // These counters are reset under stepMutex because the step waits read them under it.
        g_sound.stepsRequested = g_sound.stepsCompleted = 0;
        g_sound.threadEnded = false;
    }
    g_sound.thread = std::thread(ThreadMain);
    // Ready before the first command is queued (the thread-state byte is 0).
    while (!ThreadRunning()) std::this_thread::yield();
}

void SoundCreateKeepAlive() {
    // The keep-alive voice is made only once and only with sound available. Its kKeepAlivePriority
    // makes LoadVoice use the built-in silent WAV instead of a file. The three commands are queued
    // after the lock is released and run in order on a pass: volume 2, load, play.
    if (!g_sound.available) return;
    NamedNode* node;
    {
        GlobalLockGuard lock(g_globalLock);
        if (!g_sound.root || g_sound.keepAlive) return;
        node = SoundNewNode(g_sound.root, "ROOT", false, kKeepAlivePriority);
        if (!node) return;
        SoundState* s = SoundOf(node);
        s->name[0] = ' ';
        s->format = kSoundWav;
        g_sound.keepAlive = node;
    }
    SoundEnqueue(node, kSndSetVolume, 2);
    SoundEnqueue(node, kSndLoad, 0, " ");
    SoundEnqueue(node, kSndPlay, 0);
}

// The tree must exist before the keep-alive node. The device state decides whether the keep-alive
// is made at all. The thread must be running before any command is queued.
void SoundStartup(bool projectSound, bool stepped) {
    SoundCreateTree();
    SoundOpenDevice(projectSound);
    SoundStartThread(stepped);
    SoundCreateKeepAlive();
}

// When not stepped, this only sleeps 1 ms. In stepped mode each call takes the next ticket and
// blocks until a pass has completed it or the thread has ended. For example, with 4 steps
// requested the ticket is 5, and the call returns once stepsCompleted reaches 5.
void SoundStep() {
    SoundEngine& gate = g_sound;
    if (!g_sound.stepped) {
        g_sys.clock.sleepMs(1);
        return;
    }
    std::unique_lock l(gate.stepMutex);
    if (gate.threadEnded) return;
    const uint64_t ticket = ++gate.stepsRequested;
    gate.stepCv.notify_all();
    gate.stepCv.wait(l, [&] { return gate.stepsCompleted >= ticket || gate.threadEnded; });
}

int32_t SoundFailure() { return g_sound.failure.load(); }

// The flags are stored for the next GlobalPauseTransitions. In stepped mode one pass is driven,
// and the result is 0 or the code that ended the thread.
int32_t SoundFrameUpdate(bool suspended, bool windowActive, bool runInBackground) {
    g_sound.host.suspended.store(suspended ? 1 : 0);
    g_sound.host.windowActive.store(windowActive ? 1 : 0);
    g_sound.host.runInBackground.store(runInBackground ? 1 : 0);
    if (g_sound.stepped) SoundStep();
    return SoundFailure();
}

void SoundShutdown() {
    // quit is set before the notify, so a thread waiting for a step wakes and sees it in its wait
    // predicate.
    g_sound.quit.store(1);
    {
        std::lock_guard l(g_sound.stepMutex);
        g_sound.stepCv.notify_all();
    }
    if (g_sound.thread.joinable()) {
        // Wait for the thread-state byte, then collect the thread.
        for (;;) {
            {
                GlobalLockGuard lock(g_globalLock);
                if (g_sound.threadState != 0) break;
            }
            if (g_sound.stepped) {
                std::lock_guard l(g_sound.stepMutex);
                g_sound.stepCv.notify_all();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        g_sound.thread.join();
    }
    // After the join, the tree is released and deleted and the device closed. Every queue slot is
    // marked done with no node, so SoundWaitDone on an old index returns at once and the next
    // start finds an empty ring.
    GlobalLockGuard lock(g_globalLock);
    if (g_sound.root) {
        WalkVoices(g_sound.root, ReleaseWork);
        DeleteNamedSubtree(g_sound.root, ReleaseSoundPayload, nullptr);
    }
    if (g_sound.deviceOpen && g_sys.audio && g_sys.audio->closeDevice) g_sys.audio->closeDevice();
    g_sound.root = g_sound.current = g_sound.keepAlive = nullptr;
    g_sound.available = 0;
    g_sound.deviceOpen = 0;
    g_sound.threadState = -1;
    g_sound.globalPaused = 0;
    g_sound.stepped = 0;
    g_sound.quit.store(0);
    g_soundQueue.read = g_soundQueue.write = 0;
    for (auto& e : g_soundQueue.entries) {
        e.node = nullptr;
        e.done.store(1);
    }
}

// ---- queue -------------------------------------------------------------------------------------

int SoundEnqueue(NamedNode* node, uint8_t code, int32_t arg, std::string_view name) {
    GlobalLockGuard lock(g_globalLock);
    SoundQueue& q = g_soundQueue;
    // One slot always stays empty, so at most kSoundQueueSize-1 entries are pending. For example,
    // with write at the last slot and read at 0, next wraps to 0 and the entry is refused.
    const int next = (q.write + 1) % kSoundQueueSize;
    if (next == q.read) {
        // Storing this entry would make the ring look empty and lose every
        // pending command: the entry is dropped instead.
        SystemError(Msg::SoundQueueFull, Then::GoOn, {});
        return -1;
    }
    SoundQueueEntry& e = q.entries[q.write];
    e.node = node;
    e.code = code;
    e.arg = arg;
    // A longer name is cut to kQueueNameBytes-1 bytes so the terminator always fits.
    const size_t len = std::min(name.size(), kQueueNameBytes - 1);
    // Most commands carry no name, and an empty view's data() may be null,
    // which memcpy may not be given even for no bytes.
    if (len != 0) std::memcpy(e.name, name.data(), len);
    e.name[len] = 0;
    // done is cleared and the entry completed under the same lock the pass holds, before write
    // exposes the entry to DrainQueue.
    e.done.store(0);
    const int index = q.write;
    q.write = next;
    // SoundWaitDone takes this slot index; the -1 for a full queue makes it return at once.
    return index;
}

// Out-of-range indices return at once. Each round drives a pass through SoundStep (a 1 ms sleep
// when not stepped). The wait gives up once the thread is no longer running or quit is set.
void SoundWaitDone(int entry) {
    if (entry < 0 || entry >= kSoundQueueSize) return;
    while (g_soundQueue.entries[entry].done.load() == 0) {
        if (!ThreadRunning() || g_sound.quit.load()) return;
        SoundStep();
    }
}

}  // namespace nv
