#include "app/nvrun.h"

#include <time.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/frame_driver.h"
#include "app/handler_table.h"
#include "app/host_run.h"
#include "app/host_startup.h"
#include "app/input_recorder.h"
#include "app/screen_saver.h"
#include "app/voicing.h"
#include "base/textconv.h"
#include "core/report.h"
#include "core/report_switches.h"
#include "core/run_flags.h"
#include "debug/error_dialog.h"
#include "debug/compiler_link.h"
#include "platform/input.h"
#include "platform/screenshot.h"
#include "present/display_capture.h"
#include "resource/file_access.h"
#include "resource/pack_index.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/interp.h"
#include "script/project_tables.h"
#include "script/random.h"
#include "script/script_file.h"
#include "script/startup.h"
#include "script/sysvars.h"
#include "script/variables.h"
#include "sound/sound_commands.h"
#include "sound/sound_engine.h"
#include "media/movie_state.h"
#include "sys/headless/headless_sys.h"
#include "sys/headless/wav_audio_out.h"

namespace nv {

namespace {

bool ParseInt(std::string_view s, int64_t* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const std::string text(s);
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0) return false;
    *out = v;
    return true;
}

FILE* g_traceFile = nullptr;

void TraceInstruction(const NamedNode* node, const ScriptTask* task, int32_t index) {
    const ScriptFile* file = task->file;
    const uint8_t op = file->image[kScriptHeaderSize + 4 * static_cast<size_t>(index)];
    const bool inside = static_cast<uint32_t>(index) < file->count;
    std::fprintf(g_traceFile, "%" PRIu64 "\t%s\t%s\t%u\t%s\n", g_frame.frames,
                 SjisToUtf8(NodePath(node)).c_str(), SjisToUtf8(ScriptSourceName(task->fileIndex)).c_str(),
                 InstructionLine(*file, index),
                 inside ? SjisToUtf8(CommandName(op)).c_str() : "(end of script)");
}

// The system cursor's changes: "FRAME<TAB>cursor<TAB>visible 0|1",
// "shape N" (the SysCursor number) or "picture WxH hot X,Y".
void TraceCursor(const char* change) {
    std::fprintf(g_traceFile, "%" PRIu64 "\tcursor\t%s\n", g_frame.frames, change);
}

// The frame log: one boundary time per line. Written through stdio's own
// buffer, so a frame costs one formatted write and no allocation.
struct FrameLog {
    FILE* file = nullptr;
    bool fixedClock = false;
    uint32_t startMs = 0;   // the pacing reference of the first frame
    int64_t startNs = 0;    // the same moment on the nanosecond clock
};
FrameLog g_frameLog;

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void LogFrameBoundary() {
    double ms;
    if (g_frameLog.fixedClock) {
        ms = static_cast<double>(static_cast<uint32_t>(g_sys.clock.nowMs() - g_frameLog.startMs));
    } else {
        ms = static_cast<double>(MonotonicNs() - g_frameLog.startNs) / 1e6;
    }
    std::fprintf(g_frameLog.file, "%.3f\n", ms);
}

// Opens the log; the time base is the frame reference the pacing starts
// from, a whole millisecond of the system clock, found on the nanosecond
// clock so that real runs keep their sub-millisecond detail.
bool OpenFrameLog(const std::string& path, bool fixedClock) {
    g_frameLog = FrameLog{};
    g_frameLog.file = std::fopen(path.c_str(), "w");
    if (!g_frameLog.file) return false;
    g_frameLog.fixedClock = fixedClock;
    g_frameLog.startMs = g_frame.lastFrameTime;
    if (!fixedClock) {
        const int64_t now = MonotonicNs();
        const uint32_t nowMs = g_sys.clock.nowMs();
        // The system clock is the same monotonic clock truncated to whole
        // milliseconds (and wrapping at 2^32).
        const int64_t wholeMsNs = now - now % 1000000;
        g_frameLog.startNs = wholeMsNs - int64_t{static_cast<uint32_t>(nowMs - g_frameLog.startMs)} * 1000000;
    }
    g_frameBoundaryHook = LogFrameBoundary;
    return true;
}

void CloseFrameLog() {
    g_frameBoundaryHook = nullptr;
    if (g_frameLog.file) std::fclose(g_frameLog.file);
    g_frameLog = FrameLog{};
}

int64_t FrameCounter(int64_t) { return static_cast<int64_t>(g_frame.frames); }

void JsonText(std::string& out, std::string_view utf8) {
    out.push_back('"');
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void JsonReal(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";  // JSON has no NaN or infinity
        return;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    out += buf;
    // Keep reals recognisable as reals.
    if (std::string_view(buf).find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

}  // namespace

int ParseRunOptions(int argc, const char* const* argv, RunOptions* out, std::string* error, bool packedBuild) {
    RunOptions o;
    o.headless = false;
    // "--" ends nvrun's own part; the game's arguments follow it. A packed
    // program is the game: without "--" every argument is its own.
    int end = argc;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--") {
            end = i;
            break;
        }
    if (packedBuild && end == argc) end = 0;
    for (int i = end + 1; i < argc; ++i) o.arguments.emplace_back(argv[i]);
    for (int i = 1; i < end; ++i) {
        const std::string_view a = argv[i];
        auto value = [&](std::string_view* v) {
            if (i + 1 >= end) {
                *error = std::string(a) + " needs a value";
                return false;
            }
            *v = argv[++i];
            return true;
        };
        std::string_view v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--info") {
            o.info = true;
        } else if (a == "--fixed-clock") {
            o.fixedClock = true;
        } else if (a == "--frames") {
            if (!value(&v) || !ParseInt(v, &o.frames) || o.frames < 0) {
                if (error->empty()) *error = "--frames needs a count of 0 or more";
                return -1;
            }
        } else if (a == "--seed") {
            int64_t s = 0;
            if (!value(&v) || !ParseInt(v, &s) || s < 0 || s > UINT32_MAX) {
                if (error->empty()) *error = "--seed needs a number 0..4294967295";
                return -1;
            }
            o.seed = static_cast<uint32_t>(s);
            o.seedGiven = true;
        } else if (a == "--dump-vars") {
            if (!value(&v)) return -1;
            o.dumpVars = v;
        } else if (a == "--trace") {
            if (!value(&v)) return -1;
            o.trace = v;
        } else if (a == "--frame-log") {
            if (!value(&v)) return -1;
            o.frameLog = v;
        } else if (a == "--audio-out") {
            if (!value(&v)) return -1;
            o.audioOut = v;
        } else if (a == "--input") {
            if (!value(&v)) return -1;
            o.input = v;
        } else if (a == "--answer") {
            if (!value(&v)) return -1;
            o.answers = v;
        } else if (a == "--screenshot") {
            if (!value(&v)) return -1;
            // FRAME:PATH asks for the picture after that frame; a plain
            // path for the picture after the last one.
            const size_t colon = v.find(':');
            int64_t frame = 0;
            if (colon != std::string_view::npos && colon > 0 && ParseInt(v.substr(0, colon), &frame)) {
                if (frame < 0 || colon + 1 >= v.size()) {
                    *error = "--screenshot needs FRAME:PATH with a frame of 0 or more";
                    return -1;
                }
                o.frameShots.emplace_back(frame, std::string(v.substr(colon + 1)));
            } else {
                o.screenshot = v;
            }
        } else if (a == "--screenshot-window") {
            if (!value(&v)) return -1;
            const size_t colon = v.find(':');
            int64_t frame = 0;
            if (colon == std::string_view::npos || colon == 0 || !ParseInt(v.substr(0, colon), &frame) || frame < 0 ||
                colon + 1 >= v.size()) {
                *error = "--screenshot-window needs FRAME:PATH with a frame of 0 or more";
                return -1;
            }
            o.displayShots.emplace_back(frame, std::string(v.substr(colon + 1)));
        } else if (a == "--record-input") {
            if (!value(&v)) return -1;
            o.recordInput = v;
            // A replay is exact only on the clock it was recorded on.
            o.fixedClock = true;
        } else if (a == "--text-out") {
            if (!value(&v)) return -1;
            o.pages.textOut = v;
        } else if (a == "--copy-pages") {
            o.pages.copyToClipboard = true;
        } else if (a == "--expect") {
            if (!value(&v)) return -1;
            o.expect.dir = v;
        } else if (a == "--expect-tolerance") {
            int64_t n = 0;
            if (!value(&v) || !ParseInt(v, &n) || n < 0 || n > 255) {
                if (error->empty()) *error = "--expect-tolerance needs a number 0..255";
                return -1;
            }
            o.expect.tolerance = static_cast<int>(n);
        } else if (a == "--update-expected") {
            o.expect.update = true;
        } else if (a == "--screenshot-final") {
            if (!value(&v)) return -1;
            o.screenshot = v;
        } else if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option " + std::string(a);
            return -1;
        } else if (packedBuild) {
            *error = "a packed program plays its own game; its arguments follow --";
            return -1;
        } else if (o.gameDir.empty()) {
            o.gameDir = a;
        } else {
            *error = "only one game folder may be given";
            return -1;
        }
    }
    if (o.gameDir.empty() && !packedBuild && !o.info) {
        *error = "no game folder given";
        return -1;
    }
    if (o.expect.dir.empty() && o.expect.update) {
        *error = "--update-expected needs --expect DIR";
        return -1;
    }
    if (!o.expect.dir.empty() && o.screenshot.empty() && o.frameShots.empty() && o.displayShots.empty()) {
        *error = "--expect needs screenshots to compare (--screenshot)";
        return -1;
    }
    // The compiler link may make another folder the current directory, so
    // the files named here are fixed to where they were meant now.
    for (std::string* path : {&o.dumpVars, &o.trace, &o.audioOut, &o.frameLog, &o.input, &o.screenshot})
        if (!path->empty()) *path = std::filesystem::absolute(*path).string();
    for (auto& shot : o.frameShots) shot.second = std::filesystem::absolute(shot.second).string();
    for (auto& shot : o.displayShots) shot.second = std::filesystem::absolute(shot.second).string();
    if (!o.pages.textOut.empty() && o.pages.textOut != "-")
        o.pages.textOut = std::filesystem::absolute(o.pages.textOut).string();
    *out = std::move(o);
    return 0;
}

int StartHeadlessGame(const RunOptions& options) {
    // A previous run in this process leaves no sound thread or output behind.
    ResetMovieState();
    SoundShutdown();
    WavOutClose();
    ResetReports();
    g_report.present = ShowErrorDialog;
    g_run = RunFlags{};
    g_screenshotsTaken.clear();
    {
        HostRunOptions host;
        host.headless = options.headless;
        host.fixedClock = options.fixedClock;
        host.inputFile = options.input;
        host.answers = options.answers;
        std::string error;
        if (SelectSystemBackend(host, &error) != 0) {
            std::fprintf(stderr, "nvrun: %s\n", error.c_str());
            return -1;
        }
    }
    ResetInterpreter();
    ResetFrameState(g_sys.clock.nowMs());

    g_files = FileAccessPaths{};
    g_files.gameFolder = options.gameDir;
    g_build = ProgramBuild{};
    if (options.appended) {
        // The game is the pack appended to the program file.
        g_files.programFile = options.programPath;
        g_files.embedded = true;
        g_files.embeddedBase = options.appended->packBase;
        g_files.embeddedEnd = options.appended->packEnd;
        g_build.packed = 1;
        g_build.screenSaver = options.appended->previewSize != 0 ? 1 : 0;
    }
    ClearPackIndex();
    if (BuildPackIndex() != 0) return -1;
    // A loose game folder with the compiler in it runs from its current
    // sources: the compiler hands over the compiled files and may name
    // another project folder, where the loose files and saves then live.
    // The game folder stays where the settings are read from; it is made
    // absolute first because the link changes the current directory.
    std::string gameDir = options.gameDir;
    if (!g_build.packed && CompilerPresent(g_files.gameFolder)) {
        gameDir = std::filesystem::absolute(gameDir).lexically_normal().string();
        CompilerLinkOptions link;
        link.gameFolder = gameDir;
        std::string projectFolder;
        if (RunCompilerLink(link, &projectFolder) != kLinkOk) return -1;
        g_files.gameFolder = projectFolder;
    }

    // The project configuration comes before everything that depends on the
    // screen size or the debug flag.
    {
        int w = 0, h = 0;
        g_sys.windows.desktopSize(&w, &h);
        if (LoadProjectConfig(DesktopSize{static_cast<uint32_t>(w), static_cast<uint32_t>(h)}) != 0) return -1;
        g_interp.debugMode = g_project.config.debugMode;
        g_argSources.screenWidth = static_cast<int32_t>(g_project.config.width);
        g_argSources.screenHeight = static_cast<int32_t>(g_project.config.height);
    }

    CreateTaskTree();
    // The sound tree and, with --audio-out, the device: a WAV file. Without an
    // output there is no device and the game runs without sound.
    SoundCreateTree();
    if (!options.audioOut.empty()) {
        if (!WavOutOpen(options.audioOut, 44100, !options.fixedClock)) {
            std::fprintf(stderr, "nvrun: cannot write %s\n", options.audioOut.c_str());
            return -1;
        }
    } else {
        g_sys.openAudio();  // no audio device: the game runs without sound
    }
    SoundOpenDevice(g_project.config.soundEnabled != 0);
    SeedRandom(options.seedGiven ? options.seed : options.fixedClock ? 0 : g_sys.clock.nowMs());
    ResetSystemVariables();
    ResetReportSwitches();
    RegisterScriptSystemVariables();
    InstallInterpreterHooks();
    RegisterSystemInteger(77, FrameCounter);
    RegisterSoundSystemVariables();
    if (StartHost(gameDir) != 0) return -1;
    // Every script file copies its handlers from the opcode table when it is
    // loaded, so the table is complete before the first one.
    FillHandlerTable();
    if (StartScriptSystem() != 0) return -1;
    // The sound thread (stepped once per frame with the fixed clock) and the
    // keep-alive voice.
    SoundStartThread(options.fixedClock);
    g_movie.stepped = options.fixedClock ? 1 : 0;
    SoundCreateKeepAlive();
    const uint32_t now = g_sys.clock.nowMs();
    // The fixed clock's capture starts here; a real-time capture follows its
    // own writer thread's clock (given this one, it would write the whole
    // time since boot).
    if (options.fixedClock) WavOutAdvance(now);
    StartTimers(now);
    ResetFrameState(now);
    return 0;
}

namespace {

bool g_fixedClockRun = false;

const std::vector<std::pair<int64_t, std::string>>* g_frameShots = nullptr;
const std::vector<std::pair<int64_t, std::string>>* g_displayShots = nullptr;
int FrameWithSound();

// A frame, then the screenshots asked for after it (the frame has composed
// and presented the main window by then).
int FrameWithShots() {
    RecordFrameInput(g_frame.frames + 1);
    const int r = FrameWithSound();
    VoicingFrameStep();
    PaceRealTime();
    if (g_frameShots)
        for (const auto& [frame, path] : *g_frameShots)
            if (frame == static_cast<int64_t>(g_frame.frames) && WriteWindowPng(0, path) != 0)
                std::fprintf(stderr, "nvrun: cannot write the screenshot %s\n", path.c_str());
    if (g_displayShots)
        for (const auto& [frame, path] : *g_displayShots)
            if (frame == static_cast<int64_t>(g_frame.frames) && WriteDisplayPng(path) != 0)
                std::fprintf(stderr, "nvrun: cannot write the window picture %s\n", path.c_str());
    return r;
}

// One frame and then its sound pass and the audio of its clock advance.
int FrameWithSound() {
    const bool end = RunFrame() != 0;
    if (SoundFrameUpdate(g_interp.paused != 0, g_sys.windows.mainWindowActive(), g_interp.keepRunning != 0)) {
        g_run.stop = 1;
        return 1;
    }
    if (g_fixedClockRun) WavOutAdvance(g_sys.clock.nowMs());
    return end ? 1 : 0;
}

}  // namespace

int RunHeadlessFrames(const RunOptions& options) {
    if (!options.trace.empty()) {
        g_traceFile = std::fopen(options.trace.c_str(), "w");
        if (!g_traceFile) {
            std::fprintf(stderr, "nvrun: cannot write %s\n", options.trace.c_str());
            return 1;
        }
        g_traceHook = TraceInstruction;
        g_cursorTraceHook = TraceCursor;
    }
    if (!options.frameLog.empty() && !OpenFrameLog(options.frameLog, options.fixedClock)) {
        std::fprintf(stderr, "nvrun: cannot write %s\n", options.frameLog.c_str());
        if (g_traceFile) std::fclose(g_traceFile);
        g_traceFile = nullptr;
        g_traceHook = nullptr;
        g_cursorTraceHook = nullptr;
        return 1;
    }
    g_fixedClockRun = options.fixedClock;
    g_frameShots = &options.frameShots;
    g_displayShots = &options.displayShots;
    RunHostFrames(FrameWithShots, options.frames, options.screenshot);
    g_frameShots = nullptr;
    g_displayShots = nullptr;
    CloseFrameLog();
    if (g_traceFile) {
        std::fclose(g_traceFile);
        g_traceFile = nullptr;
        g_traceHook = nullptr;
        g_cursorTraceHook = nullptr;
    }
    return g_run.stop && !g_interp.ended ? 1 : 0;
}

std::string DumpVariablesJson() {
    std::string out = "{\"variables\": [";
    bool first = true;
    for (size_t v = kFirstUserVariable; v < g_vars.records.size(); ++v) {
        const VariableRecord& r = g_vars.records[v];
        if (r.type == kVarUndeclared) continue;
        if (!first) out += ", ";
        first = false;
        out += "{\"number\": " + std::to_string(v) + ", \"type\": ";
        out += r.type == kVarInteger ? "\"int\"" : r.type == kVarReal ? "\"real\"" : "\"text\"";
        out += ", \"dims\": [";
        for (int d = 0; d < r.dimCount; ++d) out += (d ? ", " : "") + std::to_string(r.dims[d]);
        out += "], \"values\": [";
        for (int64_t e = 0; e < r.count; ++e) {
            if (e) out += ", ";
            if (r.type == kVarInteger) out += std::to_string(r.ints[e]);
            else if (r.type == kVarReal) JsonReal(out, r.reals[e]);
            else JsonText(out, SjisToUtf8(r.texts[e]));
        }
        out += "]}";
    }
    out += "]}\n";
    return out;
}

namespace {

// The screen-saver switches of a screen-saver build. True when they ended
// the program (`status` is its exit status); false to run the game.
bool RunSaverSwitches(const RunOptions& options, int* status) {
    const SaverRequest request = ClassifySaverArguments(options.arguments);
    if (request.action == SaverAction::Run) return false;
    *status = 0;
    if (request.action == SaverAction::End) return true;
    HostRunOptions host;
    host.headless = options.headless;
    host.answers = options.answers;
    std::string error;
    if (SelectSystemBackend(host, &error) != 0) {
        std::fprintf(stderr, "nvrun: %s\n", error.c_str());
        *status = 2;
        return true;
    }
    if (request.action == SaverAction::Preview) *status = RunSaverPreview(options.programPath, *options.appended, request);
    else ShowSaverAbout();
    g_sys.close();
    return true;
}

}  // namespace

namespace {

// The command that replays a recording of this run headless.
std::string ReplayCommand(const RunOptions& o) {
    std::string cmd = "nvrun --headless --fixed-clock";
    if (o.seedGiven) cmd += " --seed " + std::to_string(o.seed);
    cmd += " --input " + o.recordInput + " " + (o.appended ? "" : o.gameDir);
    if (!o.arguments.empty()) {
        cmd += " --";
        for (const std::string& a : o.arguments) cmd += " " + a;
    }
    return cmd;
}

// `--info`: the environment report on the backend a run would use, with the
// settings (nvcfg.dat) of the game folder, else of the program's folder.
int WriteInfoReport(const RunOptions& options) {
    HostRunOptions host;
    host.headless = options.headless;
    std::string error;
    if (SelectSystemBackend(host, &error) != 0) {
        std::fprintf(stderr, "nvrun: %s\n", error.c_str());
        return 1;
    }
    FormHostPaths(options.gameDir);
    ApplyEngineSettings();
    QueryDesktopMetrics();
    const bool written = WriteHostEnvReport();
    g_sys.close();
    return written ? 0 : 1;
}

}  // namespace

int RunNvrun(int argc, const char* const* argv) {
    RunOptions options;
    std::string error;
    // A program file with a game appended is a packed build.
    const std::string programPath = g_sys.process.programPath();
    std::optional<AppendedData> appended = FindAppendedData(programPath);
    if (ParseRunOptions(argc, argv, &options, &error, appended.has_value()) != 0) {
        std::fprintf(stderr, "nvrun: %s\nusage: nvrun [--headless] [--frames N] [--fixed-clock] [--seed S] "
                             "[--dump-vars PATH] [--trace PATH] [--frame-log PATH] [--audio-out PATH] [--input FILE] [--answer LIST] "
                             "[--screenshot [N:]PNG] [--screenshot-final PNG] [--screenshot-window N:PNG] [--record-input FILE] [--text-out PATH|-] [--copy-pages] [--expect DIR [--expect-tolerance N] [--update-expected]] "
                             "GAME_DIR [-- ARGUMENTS...]\n"
                             "       nvrun [--headless] --info [GAME_DIR]\n"
                             "  the game's arguments follow --; /nvcfg or /info there as the first one\n",
                     error.c_str());
        return 2;
    }
    if (options.info) return WriteInfoReport(options);
    if (appended) {
        options.programPath = programPath;
        options.appended = appended;
        options.gameDir = std::filesystem::path(programPath).parent_path().string();
        int status = 0;
        if (appended->previewSize != 0 && RunSaverSwitches(options, &status)) return status;
    }
    CopyCommandLine(argc, argv, options.arguments);
    if (!options.arguments.empty()) {
        const StartSwitch sw = ClassifySwitch(options.arguments[0]);
        if (sw != StartSwitch::Run) {
            FormHostPaths(options.gameDir);
            RunSwitch(sw);
            return 0;
        }
    }
    // Self-voicing needs the pages whatever else is asked for.
    options.pages.voicing = true;
    if (!OpenPageOutput(options.pages, &error)) {
        std::fprintf(stderr, "nvrun: %s\n", error.c_str());
        return 1;
    }
    int status = 1;
    if (StartHeadlessGame(options) == 0) {
        LoadVoicingSetting();
        if (options.recordInput.empty() ||
            OpenInputRecording(options.recordInput, ReplayCommand(options), &error)) {
            status = RunHeadlessFrames(options);
        } else {
            std::fprintf(stderr, "nvrun: %s\n", error.c_str());
        }
    }
    CloseInputRecording();
    ClosePageOutput();
    ResetMovieState();
    SoundShutdown();
    WavOutClose();
    g_sys.closeAudio();
    FinishHost();
    // Another copy of this game runs: it was brought to the front instead.
    if (AnotherCopyRunning()) return 0;
    if (!options.expect.dir.empty()) {
        std::vector<std::string> requested;
        for (const auto& shot : options.frameShots) requested.push_back(shot.second);
        for (const auto& shot : options.displayShots) requested.push_back(shot.second);
        if (!options.screenshot.empty()) requested.push_back(options.screenshot);
        if (CheckExpectedScreens(requested, g_screenshotsTaken, options.expect, stderr) != 0) status = 1;
    }
    if (!options.dumpVars.empty()) {
        FILE* f = std::fopen(options.dumpVars.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "nvrun: cannot write %s\n", options.dumpVars.c_str());
            return 1;
        }
        const std::string json = DumpVariablesJson();
        std::fwrite(json.data(), 1, json.size(), f);
        std::fclose(f);
    }
    return status;
}

}  // namespace nv
