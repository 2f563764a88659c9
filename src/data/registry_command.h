// REG_READ: registry values, read from registry.ini files (data/registry_file.h).
#pragma once

namespace nv {

int HandleRegRead();  // 61

}  // namespace nv
