// Operating-system services that are the same for every backend on a POSIX
// desktop: the clock, program paths, process launch and the single-instance
// lock. They are the defaults of the clock and process tables (sys_ops.h),
// so a backend leaves those members empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/sys_ops.h"

namespace nv {

// Monotonic milliseconds (wraps at 2^32 like the system timer it stands for).
uint32_t PosixNowMs();
// Sleeps ms milliseconds (absolute-deadline sleep, so accurate to ~1 ms).
void PosixSleepMs(uint32_t ms);

std::string PosixProgramPath();
std::string PosixUserDataFolder();   // $XDG_DATA_HOME or ~/.local/share
std::string PosixDocumentsFolder();  // $XDG_DOCUMENTS_DIR or ~/Documents
int PosixProcessorCount();

// Starts `program` with `args` (argv[1..]) through posix_spawn in `folder`:
// no shell, so nothing in the arguments is interpreted. Does not wait. The
// process id, or 0.
int64_t PosixLaunch(const std::string& program, const std::vector<std::string>& args, const std::string& folder);
// Opens a document or address with the opener program: $NV_OPENER, else
// xdg-open (looked up on $PATH). The process id, or 0.
int64_t PosixOpenDocument(const std::string& target, const std::string& folder);
// Whether a program started by either has ended.
bool PosixProgramEnded(int64_t id);
// The default application's program for the file's MIME type (by name).
std::string PosixAssociatedProgram(const std::string& file);

// Single-instance lock: a lock file plus a local socket in the runtime
// folder, both named after a hash of the instance name. The first copy holds
// the lock and listens; a second copy finds the lock taken, connects and
// sends an activation request, and answers OtherRunning.
SysInstance PosixAcquireInstance(std::string_view instance);
void PosixReleaseInstance();
// Forgets the lock in this process without touching the files (a forked
// child that must act as a separate copy).
void PosixForgetInstance();
// True once per activation request that reached the first copy (polled by
// the backends' pumps).
bool PosixTakeActivationRequest();
// The folder the lock files live in ($XDG_RUNTIME_DIR or /tmp); tests may
// set NV_INSTANCE_DIR.
std::string PosixInstanceFolder();

}  // namespace nv
