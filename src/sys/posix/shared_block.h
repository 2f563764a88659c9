// Named shared-memory blocks (POSIX shared memory objects), as the compiler
// link uses them to talk to the compiler program.
//
// The names are fixed by the link's format and live in one name space for
// the whole machine, so the creating side is careful: the object is created
// new (never opened if it exists) for the owner only (mode 0600), and each
// block name has a per-user lock that is held while the block exists, so
// two links of the same user never share a block. Under that lock an object
// of ours that exists is one a run left behind when it died: it is removed
// and created afresh. An object of another user is never touched; creating
// then fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nv {

struct SharedBlock {
    uint8_t* data = nullptr;
    size_t size = 0;
    int fd = -1;
    int lockFd = -1;     // the creator's lock on the name (-1 when opened)
    std::string name;    // the creator removes the object when it closes it

    std::span<uint8_t> bytes() const { return {data, size}; }
};

// Creates the block `name` ("/…") of `size` bytes, zero-filled and mapped
// read/write. Waits up to `waitMs` for another link of this user to release
// the name. false (and nothing held) when it cannot.
bool CreateSharedBlock(std::string_view name, size_t size, uint32_t waitMs, SharedBlock* out);

// Opens an existing block (the other program's side) and maps its whole
// size read/write. false when it does not exist or is not this user's.
bool OpenSharedBlock(std::string_view name, SharedBlock* out);

// Unmaps and closes; the creator also removes the object and releases the
// name. Safe on a block that was never opened.
void CloseSharedBlock(SharedBlock* block);

}  // namespace nv
