// The global lock: one recursive lock for the whole process. It guards the
// sound command queue, the sound tree with every voice record, and the
// thread-state bytes of the sound and frame threads. Nothing else uses it,
// so there is no lock order to keep. Waiting for another thread is done
// outside it (poll, then sleep).
#pragma once

#include <mutex>

namespace nv {

inline std::recursive_mutex g_globalLock;

using GlobalLockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace nv
