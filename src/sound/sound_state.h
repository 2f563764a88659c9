// The sound tree's payload: one SoundState per node (a voice on a leaf, a
// volume/enabled/pause level on a group), and the engine's process state.
//
// Every field is guarded by the global lock (base/global_lock.h). The sound
// thread is the only one that touches the device buffers; the script thread
// writes `format` and `enabled` and reads for SOUND_GET.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The global lock comes first so that it outlives the engine record.
#include "base/global_lock.h"
#include "core/named_tree.h"

namespace nv {

enum SoundFormat : int8_t { kSoundNone = 0, kSoundOgg = 1, kSoundWav = 2 };

enum VoiceState : int8_t {
    kVoiceIdle = 0,      // no device buffer; the image may be absent
    kVoiceReady = 1,     // loaded and probed, buffer created, not playing
    kVoiceRamping = 2,   // playing, volume moving toward rampTo
    kVoicePlaying = 3,   // playing at a steady volume
    kVoiceStopping = 4,  // fading out toward 0
};

inline bool VoiceBusy(int8_t state) { return state >= kVoiceRamping && state <= kVoiceStopping; }

struct PcmFormat {
    uint16_t tag = 0;          // 1 = PCM
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t avgBytes = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

inline constexpr size_t kSoundNameBytes = 261;
inline constexpr int64_t kKeepAlivePriority = 999999999;
inline constexpr uint32_t kCarryBytes = 4096;
inline constexpr uint32_t kDecodeChunk = 4096;

// An open Ogg decoder (defined by the streaming code); closed by the deleter.
struct OggDecoder;
struct OggDecoderClose {
    void operator()(OggDecoder* d) const;
};

struct SoundState {
    char name[kSoundNameBytes] = {};  // file name as resolved by SOUND; empty = none
    int8_t format = kSoundNone;
    int8_t enabled = 1;
    int8_t state = kVoiceIdle;
    int8_t paused = 0;
    int32_t loopLimit = 0;
    int32_t passCount = 0;
    int32_t loopsLeft = 0;
    int64_t playedBytes = 0;
    int64_t lengthMs = 0;
    int32_t startMs = 0;
    int32_t loopStartMs = 0;
    uint32_t pauseStamp = 0;
    int32_t endMs = 0;
    int32_t pan = 256;
    int32_t speed = 0;
    int32_t volume = 256;
    int32_t rampFrom = 0;
    int32_t rampTo = 256;
    int32_t prevTarget = 256;
    int32_t rampMs = 0;
    int32_t rampRate = 0;
    uint32_t rampStart = 0;
    uint32_t rampDone = 0;
    std::vector<uint8_t> image;                 // whole file (owned)
    std::unique_ptr<uint8_t[]> staging;         // half the buffer + 4096
    std::unique_ptr<uint8_t[]> carry;           // 4096
    int32_t fillOffset = 0;
    uint32_t lastCursor = 0;
    int32_t decodedBytes = 0;
    int8_t nextHalf = 0;
    int32_t decoderPos = 0;
    int32_t carryBytes = 0;
    int64_t silenceBytes = 0;
    int64_t bytesPerSec = 0;
    uint32_t buffer = 0;                        // device buffer, 0 = none
    int32_t readPos = 0;
    int32_t imageSize = 0;
    int32_t wavData = 0;                        // offset of the data payload in image
    int32_t wavDataSize = 0;
    int32_t bufferBytes = 0;
    PcmFormat pcmFormat;
    // The Ogg decoder left open by the last seek or fill, positioned where
    // that stopped. A fill that starts there reads on instead of reopening
    // the decoder on the image and seeking (the same samples, without the
    // header parsing and pre-roll). Dropped with staging and carry, and
    // whenever the voice is opened again.
    std::unique_ptr<OggDecoder, OggDecoderClose> decoder;
};

// The sound command queue.
inline constexpr int kSoundQueueSize = 1024;
inline constexpr size_t kQueueNameBytes = 256;

enum SoundCode : uint8_t {
    kSndLoad = 1,
    kSndPlay = 2,
    kSndPause = 3,
    kSndStop = 4,
    kSndSetVolume = 5,
    kSndSetTarget = 6,
    kSndSetLoops = 7,
    kSndSetEnd = 8,
    kSndSetStart = 9,
    kSndSetLoopStart = 10,
    kSndSetPan = 11,
    kSndSetSpeed = 12,
    kSndNop = 13,
    kSndUnload = 14,
};

struct SoundQueueEntry {
    NamedNode* node = nullptr;  // null = skip
    uint8_t code = 0;
    char name[kQueueNameBytes] = {};
    int32_t arg = 0;
    std::atomic<int32_t> done{1};  // polled outside the lock by waiters
};

struct SoundQueue {
    SoundQueueEntry entries[kSoundQueueSize];
    int32_t read = 0;
    int32_t write = 0;
};

// Inputs of the global pause rule, written by the frame driver each frame.
struct SoundHostInputs {
    std::atomic<uint8_t> suspended{0};         // scripts stopped while inactive
    std::atomic<uint8_t> windowActive{1};      // main window active
    std::atomic<uint8_t> runInBackground{1};   // keep running while inactive
};

struct SoundEngine {
    NamedNode* root = nullptr;        // unnamed root of the sound tree
    NamedNode* current = nullptr;     // "S0", the base of script names
    NamedNode* keepAlive = nullptr;   // "ROOT" when sound is available
    uint8_t available = 0;            // sound on (system variable 4)
    uint8_t deviceOpen = 0;
    int8_t threadState = -1;          // -1 never started, 0 running, 1 finished
    uint8_t globalPaused = 0;
    std::atomic<uint8_t> quit{0};     // ends the thread after its pass
    std::atomic<int32_t> failure{0};  // code the thread ended with (0 none)
    uint8_t stepped = 0;              // passes only on request (fixed clock, tests)
    SoundHostInputs host;

    // Stepped mode: passes on request.
    std::mutex stepMutex;
    std::condition_variable stepCv;
    uint64_t stepsRequested = 0;
    uint64_t stepsCompleted = 0;
    bool threadEnded = true;

    std::thread thread;

    // A run that never shut the engine down still ends its thread in order.
    ~SoundEngine() {
        if (!thread.joinable()) return;
        quit.store(1);
        {
            std::lock_guard l(stepMutex);
            stepCv.notify_all();
        }
        thread.join();
    }
};

}  // namespace nv
