// The machine as Linux describes it, for the environment report: the
// distribution from os-release, the kernel from uname, the processor's model
// name and vector extensions from /proc/cpuinfo, memory from /proc/meminfo
// (sysinfo when that cannot be read) and root as the administrator.
//
// The files are read as outside input: the parsers take any bytes, look
// only at whole "key: value" / "KEY=value" lines and never read past the
// text (fuzz/machine_facts.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sys/sys_types.h"

namespace nv {

// The default of g_sys.process.machineFacts.
SysMachineFacts PosixMachineFacts();

// The first processor's "model name" and its "flags" (mmx, sse, sse2 as
// whole words) into *out.
void ParseCpuInfo(std::string_view text, SysMachineFacts* out);
// "MemTotal" and "MemAvailable" (kB) as bytes; false when either is missing
// or not a number.
bool ParseMemInfo(std::string_view text, uint64_t* totalBytes, uint64_t* availBytes);
// PRETTY_NAME, else NAME, without its quotes; "" when neither is there.
std::string ParseOsRelease(std::string_view text);

}  // namespace nv
