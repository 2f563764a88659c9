/*
 * Carries out SOUND, SOUND_DELETE and SOUND_GET for scripts. Each handler decodes its arguments
 * and turns parameter 0 into a path below the current group. It then looks that path up in the
 * sound tree under the global lock. SOUND creates missing nodes and posts load, setting, play,
 * stop and pause commands to the queue in a fixed order. SOUND_DELETE unloads voices bottom-up
 * before freeing them. SOUND_GET copies one SoundState field, chosen by selector parameters, into
 * the script variable given as parameter 22.
 */
#include "sound/sound_commands.h"

#include <cstring>

#include "base/global_lock.h"
#include "base/text_util.h"
#include "core/named_tree.h"
#include "core/report.h"
#include "resource/file_access.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/opcodes.h"
#include "script/project_tables.h"
#include "script/sysvars.h"
#include "script/variables.h"
#include "sound/sound_engine.h"

namespace nv {

namespace {

// Keeps the low 32 bits as signed: 0x100000005 gives 5 and 0xFFFFFFFF gives -1.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Parameter 0 resolved against the current sound group.
struct SoundName {
    std::string path;          // normalised, relative to the tree's root
    bool group = false;        // the name ends with '/'
    NamedNode* node = nullptr; // the existing node, or null
};

// Looks a normalised path up without reporting anything (a missing folder
// means no node).
NamedNode* LookUp(std::string_view path, bool group) {
    // Each segment before a '/' must name a group; the last one is a group or a leaf by `group`. A
    // miss in FindChild ends the walk with null, so "bgm/a" needs group "bgm" to exist.
    NamedNode* at = g_sound.root;
    while (at) {
        const size_t slash = path.find('/');
        if (slash == std::string_view::npos)
            return FindChild(at, path, group ? NodeKind::Group : NodeKind::Leaf);
        at = FindChild(at, path.substr(0, slash), NodeKind::Group);
        path.remove_prefix(slash + 1);
    }
    return nullptr;
}

// -1 after the resolver's report.
int ResolveName(SoundName* out) {
    // With no current group, names are taken relative to "S0".
    const std::string base = g_sound.current ? g_sound.current->name : std::string("S0");
    const int kind = NormalizePath(ArgText(0), base, false, out->path);
    if (kind == kPathError) return -1;
    out->group = kind == kPathGroup;
    GlobalLockGuard lock(g_globalLock);
    // An empty path, or a tree not yet created, gives no node.
    out->node = g_sound.root && !out->path.empty() ? LookUp(out->path, out->group) : nullptr;
    return 0;
}

// Creates the node a SOUND command names. -1 after a report.
int CreateNode(SoundName* n) {
    GlobalLockGuard lock(g_globalLock);
    // Without a tree the node stays null and 0 is returned, so HandleSound ends quietly.
    if (!g_sound.root) return 0;
    std::string_view last;
    NamedNode* folder = ResolveParentFolder(g_sound.root, n->path, last);
    if (!folder) return -1;  // the missing group was reported (100230)
    n->node = SoundNewNode(folder, last, n->group, 1);
    if (!n->node) return -1;  // out of memory was reported (100010)
    return 0;
}

int8_t StateOf(NamedNode* node) {
    GlobalLockGuard lock(g_globalLock);
    const SoundState* s = SoundOf(node);
    // A node without a sound payload reads as idle.
    return s ? s->state : int8_t{kVoiceIdle};
}

void EnqueueAndWait(NamedNode* node, uint8_t code, int32_t arg, std::string_view name = {}) {
    SoundWaitDone(SoundEnqueue(node, code, arg, name));
}

uint8_t KindFromExtension(std::string_view name) {
    if (EndsWithNoCase(name, ".wav")) return kKindWav;
    if (EndsWithNoCase(name, ".ogg")) return kKindOgg;
    return kKindOther;
}

// Deletes one node: unload, wait for the sound thread, unlink and free.
void DeleteOne(NamedNode* node) {
    // The unload is waited for before the lock is taken, since the sound thread holds that lock
    // for its whole pass.
    EnqueueAndWait(node, kSndUnload, 0);
    GlobalLockGuard lock(g_globalLock);
    // Clears the engine's pointer so it does not outlive the freed node.
    if (node == g_sound.keepAlive) g_sound.keepAlive = nullptr;
    SoundFreeNode(node);
}

// Every node below a group, deepest first, in list order.
void DeleteBelow(NamedNode* group) {
    NamedNode* c = group->firstChild;
    while (c) {
        // The successor is read before DeleteOne frees `c`.
        NamedNode* next = c->next;
        // Subgroups are emptied first, so each voice is unloaded before its parent goes.
        if (c->IsGroup()) DeleteBelow(c);
        DeleteOne(c);
        c = next;
    }
}

// ---- SOUND_GET stores --------------------------------------------------------------

struct Output {
    int64_t var = 0;
    int64_t element = 0;
};

void StoreNumber(const Output& o, int64_t value) { SetInteger(o.var, o.element, value); }

// Selector k picks the field to store; any k outside 1 to 21 stores nothing.
void StoreSelector(const Output& o, int k, const SoundState& s) {
    switch (k) {
        case 1: StoreNumber(o, s.format > 0 ? 1 : 0); break;
        case 2: StoreNumber(o, s.enabled); break;
        // True while ramping, playing or stopping.
        case 3: StoreNumber(o, VoiceBusy(s.state) ? 1 : 0); break;
        case 4: StoreNumber(o, s.paused); break;
        case 5: StoreNumber(o, s.volume); break;
        case 6: StoreNumber(o, s.pan); break;
        case 7: StoreNumber(o, s.speed); break;
        // The name buffer need not be terminated, so strnlen bounds the copy.
        case 8: SetText(o.var, o.element, std::string_view(s.name, strnlen(s.name, sizeof s.name))); break;
        case 9: StoreNumber(o, s.format); break;
        case 10: StoreNumber(o, s.startMs); break;
        case 11: StoreNumber(o, s.loopStartMs); break;
        case 12: StoreNumber(o, s.endMs); break;
        case 13: StoreNumber(o, s.loopLimit); break;
        case 14: StoreNumber(o, s.passCount); break;
        case 15:
            // Zero bytes per second would divide by zero. A text variable here stops the script
            // with a type error.
            if (s.bytesPerSec == 0) {
                // No file loaded: 0 of the variable's own kind.
                if (!ValidElement(o.var, o.element)) break;
                const uint8_t type = VariableType(o.var);
                if (type == kVarInteger) SetInteger(o.var, o.element, 0);
                else if (type == kVarReal) SetReal(o.var, o.element, 0.0);
                else ScriptError(Msg::WrongVariableType, Then::Stop);
            } else {
                // Played position in ms: 88200 bytes at 176400 bytes per second gives 500.
                StoreNumber(o, s.playedBytes * 1000 / s.bytesPerSec);
            }
            break;
        case 16: StoreNumber(o, s.lengthMs); break;
        case 17: StoreNumber(o, s.pcmFormat.channels); break;
        case 18: StoreNumber(o, s.pcmFormat.bits); break;
        case 19: StoreNumber(o, s.pcmFormat.rate); break;
        case 20:
        // Selectors 20 and 21 both report bytes per second.
        case 21: StoreNumber(o, s.bytesPerSec); break;
        default: break;
    }
}

}  // namespace

bool ResolveSoundFile(std::string_view name, std::string* resolved, uint8_t* kind) {
    std::string base(name);
    for (char& c : base)
        if (c == '/') c = '\\';
    std::string candidates[2];
    int count = 0;
    // A name with an explicit extension is tried alone.
    if (KindFromExtension(base) != kKindOther) {
        candidates[count++] = base;
    } else {
        const auto& order = g_project.config.soundExtOrder;
        for (int i = 0; i < 2; ++i) {
            // Order entries 1 and 2 add ".ogg" and ".wav", and other values add nothing. {2,1}
            // tries WAV first; {2,0} tries only WAV.
            if (order[i] == 1) candidates[count++] = base + ".ogg";
            else if (order[i] == 2) candidates[count++] = base + ".wav";
        }
        if (count == 0) {
            // No usable order in the configuration: Ogg first, then WAV.
            candidates[count++] = base + ".ogg";
            candidates[count++] = base + ".wav";
        }
    }
    for (int i = 0; i < count; ++i) {
        FileRef ref;
        const int source = LocateProjectFile(ref, candidates[i]);
        // The first candidate the file layer finds wins.
        if (source == kSourceNone) continue;
        *resolved = candidates[i];
        *kind = (source == kSourcePack || source == kSourcePreloaded) && ref.kind != kKindOther
                    ? ref.kind
                    : KindFromExtension(candidates[i]);
        return true;
    }
    return false;
}

int HandleSound() {
    if (DecodeArgs(kOpSound) != 0) return -1;
    // Arguments are still decoded and checked when sound is off.
    if (!g_sound.available) return 0;
    SoundName n;
    if (ResolveName(&n) != 0) return -1;
    const bool withFile = ArgGiven(2);
    if (n.group && withFile)
        return ScriptError(Msg::FileForSoundGroup, Then::Stop, {CmdName(kOpSound)});
    if (!n.node) {
        // A missing leaf with no file is left absent; a group, or a leaf given a file, is created.
        if (!n.group && !withFile) return 0;
        if (CreateNode(&n) != 0) return -1;
        if (!n.node) return 0;
    }
    NamedNode* node = n.node;

    if (withFile) {
        // A loaded voice is unloaded and waited for, so the new load does not overlap it.
        if (StateOf(node) != kVoiceIdle) {
            const int entry = SoundEnqueue(node, kSndUnload, 0);
            SoundWaitDone(entry);
        }
        std::string file;
        uint8_t kind = kKindOther;
        // A missing file ends the command quietly; so does a name too long
        // for the queue, which no file can match.
        if (!ResolveSoundFile(ArgText(2), &file, &kind) || file.size() >= kQueueNameBytes) return 0;
        if (kind != kKindWav && kind != kKindOgg)
            return ScriptError(Msg::UnusableFileKind, Then::Stop, {CmdName(kOpSound), ArgText(2)});
        {
            GlobalLockGuard lock(g_globalLock);
            // The format is set before the load is posted, because the load opens the file by
            // format.
            SoundOf(node)->format = kind == kKindWav ? kSoundWav : kSoundOgg;
        }
        EnqueueAndWait(node, kSndLoad, 0, file);
    }
    if (ArgGiven(1)) {
        int32_t volume;
        {
            GlobalLockGuard lock(g_globalLock);
            SoundState* s = SoundOf(node);
            // Only the low byte is kept. The stored volume is then posted again after `enabled`
            // changes.
            s->enabled = static_cast<int8_t>(ArgInt(1) & 0xFF);
            volume = s->volume;
        }
        SoundEnqueue(node, kSndSetVolume, volume);
    }
    if (ArgGiven(6)) SoundEnqueue(node, kSndSetStart, Low32(ArgInt(6)));
    if (ArgGiven(7)) SoundEnqueue(node, kSndSetLoopStart, Low32(ArgInt(7)));
    if (ArgGiven(8)) SoundEnqueue(node, kSndSetEnd, Low32(ArgInt(8)));
    if (ArgGiven(9)) {
        {
            GlobalLockGuard lock(g_globalLock);
            // Stored at once so SOUND_GET reads the new limit before the sound thread takes the
            // command.
            SoundOf(node)->loopLimit = Low32(ArgInt(9));
        }
        SoundEnqueue(node, kSndSetLoops, Low32(ArgInt(9)));
    }
    if (ArgGiven(11)) SoundEnqueue(node, kSndSetPan, Low32(ArgInt(11)));
    if (ArgGiven(12)) SoundEnqueue(node, kSndSetSpeed, Low32(ArgInt(12)));
    // With parameter 3, parameter 10 becomes the ramp target; otherwise it sets the volume
    // directly. All settings are posted ahead of play or stop.
    if (ArgGiven(10)) SoundEnqueue(node, ArgGiven(3) ? kSndSetTarget : kSndSetVolume, Low32(ArgInt(10)));
    if (ArgGiven(3)) {
        const int32_t ramp = ArgGiven(5) ? Low32(ArgInt(5)) : 0;
        // Only 1 plays, and the command waits for it. Any other value stops with the ramp and
        // returns without waiting, so parameter 4 is ignored.
        if (Low32(ArgInt(3)) == 1) {
            EnqueueAndWait(node, kSndPlay, ramp);
        } else {
            SoundEnqueue(node, kSndStop, ramp);
            return 0;
        }
    }
    // A pause value of 1 pauses, and anything else resumes.
    if (ArgGiven(4)) EnqueueAndWait(node, kSndPause, Low32(ArgInt(4)) == 1 ? 1 : 0);
    return 0;
}

int HandleSoundDelete() {
    if (DecodeArgs(kOpSoundDelete) != 0) return -1;
    SoundName n;
    if (ResolveName(&n) != 0) return -1;
    if (!n.node) return 0;
    // A group loses everything below it before the group itself is deleted.
    if (n.node->IsGroup()) {
        DeleteBelow(n.node);
        // The current group is the base of every sound name: it is emptied
        // but stays.
        if (n.node == g_sound.current) return 0;
    }
    DeleteOne(n.node);
    return 0;
}

int HandleSoundGet() {
    if (DecodeArgs(kOpSoundGet) != 0) return -1;
    SoundName n;
    if (ResolveName(&n) != 0) return -1;
    // Without an output variable, only name resolution is done.
    if (!ArgGiven(22)) return 0;
    const Output out{ArgOf(22).varNumber, ArgOf(22).element};
    // A missing sound stores an empty or zero value of the variable's own type.
    if (!n.node) {
        if (!ValidElement(out.var, out.element)) return 0;
        if (VariableType(out.var) == kVarText) SetText(out.var, out.element, "");
        else if (VariableType(out.var) == kVarReal) SetReal(out.var, out.element, 0.0);
        else SetInteger(out.var, out.element, 0);
        return 0;
    }
    GlobalLockGuard lock(g_globalLock);
    const SoundState& s = *SoundOf(n.node);
    // Among selectors 1 to 7 only the lowest given is stored, and selectors 8 to 21 are then not
    // looked at.
    for (int k = 1; k <= 7; ++k) {
        if (ArgGiven(k)) {
            StoreSelector(out, k, s);
            return 0;
        }
    }
    // Every given selector stores; the last one wins.
    static constexpr int kOrder[] = {9, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    // Selector 9 comes before 8, so 8 wins when both are given.
    for (int k : kOrder)
        if (ArgGiven(k)) StoreSelector(out, k, s);
    return 0;
}

void RegisterSoundSystemVariables() {
    RegisterSystemInteger(4, [](int64_t) -> int64_t { return SoundAvailableVariable(); });
    // Variable 97 reads "S0" whatever its argument.
    RegisterSystemText(97, [](int64_t, std::string& out) { out = "S0"; });
}

}  // namespace nv
