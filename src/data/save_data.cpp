/*
 * Implements the save routines: mapping a name to a path, packing a variable or a layer into a
 * compressed pending slot, merging the pending slots into the save file, and unpacking one record
 * into a variable or a layer. A variable payload holds the type, the dimension count, the
 * dimensions, a data length D and the data. The data is 8-byte little-endian values, or for text a
 * 4-byte length before each string's bytes. A layer payload holds the block size, the pixel byte
 * count, the layer block and the pixels. Loading first checks the record without changing
 * anything, then applies it.
 */
#include "data/save_data.h"

#include <zlib.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "base/bytes.h"
#include "base/sjis.h"
#include "base/textconv.h"
#include "core/report.h"
#include "data/save_io.h"
#include "graphics/layer/layer_tree.h"
#include "resource/file_access.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "script/variables.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

// The limit applies to the lower-cased name before ".sd" is added.
constexpr size_t kSaveNameMax = 32;

void ShowBox(std::string_view text) {
    g_sys.dialogs.messageBox(text, "", SysButtons::Ok, SysIcon::None, 0);
}

// ---- payload writing ---------------------------------------------------------

void PutI32(std::vector<uint8_t>& out, int32_t v) {
    uint8_t b[4];
    StoreU32(b, static_cast<uint32_t>(v));
    out.insert(out.end(), b, b + 4);
}

// Appends n 8-byte values (int64 or double) in little-endian order.
template <typename T>
void PutValues(std::vector<uint8_t>& out, const T* values, size_t n) {
    static_assert(sizeof(T) == 8);
    const size_t at = out.size();
    out.resize(at + 8 * n);
    // On a little-endian host the memory image already has the file's byte order, so the array is
    // copied in one go. Otherwise each value's bits are written byte by byte, low byte first.
    if constexpr (std::endian::native == std::endian::little) {
        // The n check keeps memcpy away from the pointer of an empty vector, which may be null.
        if (n) std::memcpy(out.data() + at, values, 8 * n);
    } else {
        for (size_t i = 0; i < n; ++i) {
            uint64_t bits;
            std::memcpy(&bits, &values[i], 8);
            for (int b = 0; b < 8; ++b) out[at + 8 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
        }
    }
}

// Reverse of PutValues: decodes n little-endian 8-byte values. The caller has already proved that
// 8*n bytes are there.
template <typename T>
void GetValues(const uint8_t* in, T* values, size_t n) {
    static_assert(sizeof(T) == 8);
    if constexpr (std::endian::native == std::endian::little) {
        if (n) std::memcpy(values, in, 8 * n);
    } else {
        for (size_t i = 0; i < n; ++i) {
            uint64_t bits = 0;
            for (int b = 0; b < 8; ++b) bits |= static_cast<uint64_t>(in[8 * i + b]) << (8 * b);
            std::memcpy(&values[i], &bits, 8);
        }
    }
}

// True when the variable's own storage holds its elements (user variables;
// system variables are read and written through the store's hooks).
bool HasStorage(const VariableRecord* r, int64_t v) {
    // Numbers below kFirstUserVariable are system variables. A record whose vector size differs
    // from its count is also sent through the store's accessors.
    if (!r || v < kFirstUserVariable || r->count <= 0) return false;
    const size_t n = static_cast<size_t>(r->count);
    switch (r->type) {
    case kVarInteger: return r->ints.size() == n;
    case kVarReal: return r->reals.size() == n;
    case kVarText: return r->texts.size() == n;
    default: return false;
    }
}

// Builds a variable payload. -1 after a report.
int BuildVariablePayload(int op, int64_t v, int64_t e, bool whole, std::vector<uint8_t>& out) {
    const uint8_t type = VariableType(v);
    // Only integer, real and text variables can be saved. Any other type stops the command here.
    if (type < kVarInteger || type > kVarText)
        return ScriptError(Msg::WrongVariableType, Then::Stop);
    const VariableRecord* rec = FindVariable(v);
    int32_t n = 0;
    int64_t count = 1;
    int64_t first = e;
    // A whole variable starts at element 0 and covers all its elements, with its dimensions. An
    // unknown or undeclared variable still saves as one element with no dimensions. A single
    // element saves as n = 0 and count 1, starting from element e.
    if (whole) {
        first = 0;
        if (rec && rec->type != kVarUndeclared) {
            n = rec->dimCount;
            count = rec->count > 0 ? rec->count : 1;
        }
    }
    const bool direct = HasStorage(rec, v);
    PutI32(out, type);
    PutI32(out, n);
    // rec is non-null whenever n > 0, because n is only taken from a record.
    for (int32_t d = 0; d < n; ++d) PutI32(out, rec->dims[d]);
    if (type != kVarText) {
        // For numbers D is 8 bytes per element. For example, a 3x4 integer array writes D = 96.
        PutI32(out, static_cast<int32_t>(8 * count));
        // The bulk copy is used only for the whole of a user variable. A single element, or a
        // system variable, is read one element at a time through GetInteger or GetReal.
        if (direct && whole) {
            if (type == kVarInteger) PutValues(out, rec->ints.data(), rec->ints.size());
            else PutValues(out, rec->reals.data(), rec->reals.size());
        } else {
            for (int64_t i = 0; i < count; ++i) {
                if (type == kVarInteger) {
                    const int64_t x = GetInteger(v, first + i);
                    PutValues(out, &x, 1);
                } else {
                    const double x = GetReal(v, first + i);
                    PutValues(out, &x, 1);
                }
            }
        }
        return 0;
    }
    // Texts: the data length is the sum of 4 + length; a variable whose
    // texts add up to more than the loader accepts is refused now rather than
    // written into a save that could never be loaded.
    const size_t lengthAt = out.size();
    // Placeholder for D. It is patched at lengthAt once all the strings have been summed.
    PutI32(out, 0);
    uint64_t d = 0;
    for (int64_t i = 0; i < count; ++i) {
        std::string_view s = direct ? std::string_view(rec->texts[static_cast<size_t>(first + i)])
                                    : GetText(v, first + i);
        d += 4 + s.size();
        // The limit is checked after each string, so the loop stops at the first string that would
        // push D past what the loader accepts.
        if (d > static_cast<uint64_t>(kMaxStoredDataLength))
            return ScriptError(Msg::StoredDataTooLarge, Then::Stop);
        PutI32(out, static_cast<int32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    StoreU32(out.data() + lengthAt, static_cast<uint32_t>(d));
    return 0;
}

// Compresses a payload into slot k. A compressor failure is shown in a box
// and leaves the slot free; the command goes on.
void StoreSlot(int slot, uint8_t kind, std::span<const std::span<const uint8_t>> pieces) {
    // Slots are numbered from 1, so slot k lives at body[k-1]. Callers run CheckSlotFree first.
    std::vector<uint8_t>& body = g_saveSlots.body[slot - 1];
    if (CompressRecordBody(kind, pieces, body) != Z_OK) {
        // Swapping with an empty vector releases the memory as well as emptying the body.
        std::vector<uint8_t>().swap(body);
        ShowBox(kCompressErrorText);
    }
}

int CheckSlotFree(int op, int slot) {
    // The range report names the command, parameter 1, the value given and the bounds
    // 1..kSaveSlotCount.
    if (slot < 1 || slot > kSaveSlotCount) {
        return ScriptError(Msg::ValueOutOfRange, Then::Stop,
                           {CmdName(op), ParName(op, 1), static_cast<int64_t>(slot), 1,
                            kSaveSlotCount});
    }
    // A slot that is filled but not yet written is refused, not overwritten.
    if (g_saveSlots.Filled(slot))
        return ScriptError(Msg::SlotPending, Then::Stop, {CmdName(op), ParName(op, 1), slot});
    return 0;
}

// ---- loading ------------------------------------------------------------------

// A variable payload checked against its target, ready to apply.
struct VariableLoad {
    int32_t kind = 0;
    int64_t first = 0;   // first target element
    int64_t count = 0;   // elements to write
    const uint8_t* data = nullptr;
    size_t length = 0;   // D
};

// Damage is shown in a message box rather than as a script report. The command still fails with
// -1.
int Damaged() {
    ShowBox(kLoadErrorText);
    return -1;
}

int DeclaringCommand(int op, uint8_t type) {
    // The report names the command that declares the target's type: kOpInt for integers, kOpReal
    // for reals and kOpStr for anything else.
    const int declOp = type == kVarInteger ? kOpInt : type == kVarReal ? kOpReal : kOpStr;
    const std::string command(CmdName(op));
    return ScriptError(Msg::StoredKindMismatch, Then::Stop, {command, CmdName(declOp)});
}

int CheckVariableLoad(int op, uint8_t kind, std::span<const uint8_t> payload, const LoadTarget& t,
                      VariableLoad& out) {
    // A layer record cannot be loaded into a variable.
    if (kind == kSdLayer) return ScriptError(Msg::LayerIntoVariable, Then::Stop);
    ByteReader r(payload);
    const int32_t vkind = r.i32();
    const int32_t n = r.i32();
    // One check of r.failed after the reads covers all of them.
    if (r.failed) return Damaged();
    const uint8_t type = VariableType(t.variable);
    // Both the stored type and the target's own type must be integer, real or text, before the two
    // are compared.
    if (vkind < kVarInteger || vkind > kVarText || type < kVarInteger || type > kVarText)
        return ScriptError(Msg::StoredFormatInvalid, Then::Stop);
    if (vkind != type) return DeclaringCommand(op, type);
    // n is bounded before it is used to index dims.
    if (n < 0 || n > kMaxDimensions) return ScriptError(Msg::StoredFormatInvalid, Then::Stop);
    int32_t dims[kMaxDimensions] = {};
    for (int32_t i = 0; i < n; ++i) dims[i] = r.i32();
    const int32_t d = r.i32();
    // A negative D counts as damage. A D above the limit gets a report of its own.
    if (r.failed || d < 0) return Damaged();
    if (d > kMaxStoredDataLength) return ScriptError(Msg::StoredDataTooLarge, Then::Stop);

    const VariableRecord* rec = FindVariable(t.variable);
    int64_t count = 1;
    // A whole-variable load needs the same dimension count and sizes as the target. For example, a
    // saved 3x4 array cannot go into a 4x3 array. rec->dims is read only when n > 0, and that
    // needs a declared record.
    if (t.whole) {
        const int targetDims = (rec && rec->type != kVarUndeclared) ? rec->dimCount : 0;
        if (n != targetDims) return ScriptError(Msg::StoredDimensionCountMismatch, Then::Stop);
        for (int32_t i = 0; i < n; ++i)
            if (dims[i] != rec->dims[i])
                return ScriptError(Msg::StoredDimensionSizeMismatch, Then::Stop);
        if (rec && rec->type != kVarUndeclared && rec->count > 0) count = rec->count;
        out.first = 0;
    } else {
        // A single element can only come from a single-element save, which has n = 0.
        if (n != 0) return ScriptError(Msg::StoredDimensionCountMismatch, Then::Stop);
        out.first = t.element;
    }
    // The payload must be exactly the header and D bytes, and D must describe
    // exactly the elements the target receives.
    if (r.remaining() != static_cast<size_t>(d)) return Damaged();
    out.kind = vkind;
    out.count = count;
    out.data = payload.data() + r.pos;
    out.length = static_cast<size_t>(d);
    if (vkind != kVarText) {
        // Numbers must give exactly 8 bytes per element. For example, count 12 requires D = 96.
        if (static_cast<uint64_t>(d) != 8 * static_cast<uint64_t>(count)) return Damaged();
        return 0;
    }
    ByteReader s(std::span<const uint8_t>(out.data, out.length));
    int64_t strings = 0;
    // Walks every length-prefixed string once, to prove each one fits and that there are exactly
    // count of them. ApplyVariableLoad can then read them without checks.
    while (s.remaining() > 0) {
        const int32_t len = s.i32();
        if (s.failed || len < 0 || !s.skip(static_cast<size_t>(len))) return Damaged();
        ++strings;
    }
    if (strings != count) return Damaged();
    return 0;
}

int ApplyVariableLoad(const LoadTarget& t, const VariableLoad& l) {
    const int64_t v = t.variable;
    VariableRecord* rec = FindVariable(v);
    // An element index the store would refuse writes nothing, as every
    // element write does.
    if (!ValidElement(v, l.first) || !ValidElement(v, l.first + l.count - 1)) return 0;
    const bool direct = HasStorage(rec, v);
    if (l.kind == kVarInteger || l.kind == kVarReal) {
        if (direct) {
            // With its own storage, the variable's values are decoded straight into the vector,
            // starting at first.
            if (l.kind == kVarInteger) GetValues(l.data, rec->ints.data() + l.first, static_cast<size_t>(l.count));
            else GetValues(l.data, rec->reals.data() + l.first, static_cast<size_t>(l.count));
            return 0;
        }
        // Without storage, each element goes through the store's setter. A nonzero result ends the
        // command with -1.
        for (int64_t i = 0; i < l.count; ++i) {
            int rc;
            if (l.kind == kVarInteger) {
                int64_t x;
                GetValues(l.data + 8 * i, &x, 1);
                rc = SetInteger(v, l.first + i, x);
            } else {
                double x;
                GetValues(l.data + 8 * i, &x, 1);
                rc = SetReal(v, l.first + i, x);
            }
            if (rc != 0) return -1;
        }
        return 0;
    }
    ByteReader s(std::span<const uint8_t>(l.data, l.length));
    // Reads the next length-prefixed string. CheckVariableLoad has already proved every length.
    auto next = [&s]() {
        const int32_t len = s.i32();
        auto bytes = s.bytes(static_cast<size_t>(len));
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    if (!direct) {
        for (int64_t i = 0; i < l.count; ++i)
            if (SetText(v, l.first + i, next()) != 0) return -1;
        return 0;
    }
    // Every text is copied first and then swapped in, so running out of
    // memory part way leaves the variable as it was.
    std::vector<std::string> fresh(static_cast<size_t>(l.count));
    for (auto& t : fresh) t.assign(next());
    // swap cannot throw, so once all the copies exist, every write completes.
    for (int64_t i = 0; i < l.count; ++i) rec->texts[static_cast<size_t>(l.first + i)].swap(fresh[static_cast<size_t>(i)]);
    return 0;
}

int LoadIntoLayer(uint8_t kind, std::span<const uint8_t> payload, NamedNode* node) {
    // Only a layer record can be loaded into a layer.
    if (kind != kSdLayer) return ScriptError(Msg::VariableIntoLayer, Then::Stop);
    ByteReader r(payload);
    const int32_t blockSize = r.i32();
    if (r.failed) return Damaged();
    // A block size other than kLayerBlockSize is reported as a damaged layer, not through the
    // message box.
    if (blockSize != kLayerBlockSize) return ScriptError(Msg::StoredLayerDamaged, Then::Stop);
    const int32_t p = r.i32();
    auto block = r.bytes(kLayerBlockSize);
    if (r.failed) return Damaged();
    const int32_t width = static_cast<int32_t>(LoadU32(block.data() + layer_block::kWidth));
    const int32_t height = static_cast<int32_t>(LoadU32(block.data() + layer_block::kHeight));
    // P must equal width*4*height, computed in 64 bits so large sizes cannot wrap, and P must be
    // exactly what is left of the payload. For example, a 10x5 layer needs P = 200.
    if (width <= 0 || height <= 0 || p < 0 ||
        static_cast<uint64_t>(p) != static_cast<uint64_t>(width) * 4 * static_cast<uint64_t>(height) ||
        r.remaining() != static_cast<size_t>(p))
        return Damaged();
    // Take the new pixels before anything is destroyed, so running out of
    // memory leaves the old layer in place.
    size_t bytes = 0;
    uint8_t* pixels = AllocLayerPixels(width, height, &bytes);
    if (!pixels) return SystemError(Msg::NoMemoryForFile, Then::Stop, {""});
    std::memcpy(pixels, payload.data() + r.pos, static_cast<size_t>(p));

    // The parent is taken before the old node is deleted, and the new node is inserted under it by
    // priority.
    NamedNode* parent = node->parent;
    NamedNode* fresh = NewNamedNode(node->name, false, 1);
    // Each failure frees what was already allocated, so the old layer stays in place.
    if (!fresh) {
        FreeLayerPixels(pixels);
        return -1;
    }
    fresh->payloadKind = PayloadKind::Layer;
    LayerRecord* rec = AttachNewRecord(fresh);
    if (!rec) {
        FreeLayerPixels(pixels);
        FreeNamedNode(fresh);
        return -1;
    }
    rec->width = width;
    rec->height = height;
    rec->pixels = pixels;
    rec->pixelBytes = bytes;
    // The area the old layer covered and the one the new layer covers are
    // both redrawn.
    MarkAreaDirty(node);
    DeleteLayerNode(node);
    InsertByPriority(parent, fresh, 1);
    MarkAreaDirty(fresh);
    return 0;
}

}  // namespace

int MakeSavePath(int op, std::string_view name, SavePath& out) {
    std::string n;
    n.reserve(name.size() + 3);
    for (size_t i = 0; i < name.size();) {
        const size_t len = SjisCharLen(name, i);
        // A two-byte character is copied as it is. Each single byte is lower-cased, and '/'
        // becomes '\'.
        if (len == 2) {
            n.append(name.substr(i, 2));
        } else {
            char c = name[i] == '/' ? '\\' : AsciiLower(name[i]);
            n.push_back(c);
        }
        i += len;
    }
    // The limit applies before ".sd" is added. For example, a 32-byte name passes and becomes 35
    // bytes.
    if (n.size() > kSaveNameMax)
        return ScriptError(Msg::SaveNameTooLong, Then::Stop, {CmdName(op), n});
    // The scan steps by character, so a 0x5C trail byte is not taken for a separator. Any
    // single-byte '\', including one that came from '/', is refused.
    for (size_t i = 0; i < n.size(); i += SjisCharLen(n, i)) {
        // A NUL would cut the host name short; it is refused like a folder.
        if ((SjisCharLen(n, i) == 1 && n[i] == '\\') || n[i] == '\0')
            return ScriptError(Msg::SaveNameHasFolder, Then::Stop, {CmdName(op), n});
    }
    // Because of the lower-casing, "A.SD" already ends in ".sd" and gets nothing added.
    if (n.size() < 3 || n.compare(n.size() - 3, 3, ".sd") != 0) n += ".sd";
    // name keeps the Shift-JIS form used in reports. host converts the name to UTF-8 for the file
    // system.
    out.name = "save\\" + n;
    out.folder = g_files.gameFolder + "/save";
    out.host = out.folder + "/" + SjisToUtf8(n);
    return 0;
}

NamedNode* ResolveSaveLayer(int op, std::string_view name) {
    std::string path;
    const int kind = NormalizeLayerPath(name, false, path);
    if (kind == kPathError) return nullptr;
    // Only a path that resolves to a leaf is looked up. Any other kind, or a leaf that has no
    // layer record, reports that the layer was not found.
    NamedNode* node = kind == kPathLeaf ? FindLayerNode(path, NodeKind::Leaf) : nullptr;
    if (!node || !LayerOf(node)) {
        ScriptError(Msg::LayerNotFound, Then::Stop, {CmdName(op), path});
        return nullptr;
    }
    return node;
}

int FillSlotFromVariable(int op, int slot, int64_t v, int64_t e, bool whole) {
    if (CheckSlotFree(op, slot) != 0) return -1;
    std::vector<uint8_t> payload;
    try {
        // Building the payload can throw bad_alloc as it grows. It is caught and reported, and the
        // slot stays free because nothing was stored.
        if (BuildVariablePayload(op, v, e, whole, payload) != 0) return -1;
    } catch (const std::bad_alloc&) {
        return ScriptError(Msg::OutOfMemory, Then::Stop);
    }
    std::span<const uint8_t> pieces[] = {payload};
    StoreSlot(slot, kSdVariable, pieces);
    return 0;
}

int FillSlotFromLayer(int op, int slot, const NamedNode* layer) {
    if (CheckSlotFree(op, slot) != 0) return -1;
    const LayerRecord* r = LayerOf(layer);
    if (!r) return ScriptError(Msg::LayerNotFound, Then::Stop, {CmdName(op), NodePath(layer)});
    // P is the picture size in bytes, or 0 for a record without a positive width and height.
    const size_t p = r->width > 0 && r->height > 0 ? r->PictureBytes() : 0;
    // The head holds the block size, then P, then the layer block at offset 8. The pixels follow
    // as a second piece, so the buffer is compressed without first being copied next to the head.
    std::vector<uint8_t> head(kLayerPayloadHeader);
    StoreU32(head.data(), static_cast<uint32_t>(kLayerBlockSize));
    StoreU32(head.data() + 4, static_cast<uint32_t>(p));
    BuildLayerBlock(*r, head.data() + 8);
    std::vector<uint8_t> blank;
    std::span<const uint8_t> pixels;
    if (r->pixels) {
        pixels = {r->pixels, p};
    } else {  // a record that never got pixels shows nothing: store it transparent
        try {
            blank.assign(p, 0);
        } catch (const std::bad_alloc&) {
            return ScriptError(Msg::OutOfMemory, Then::Stop);
        }
        pixels = blank;
    }
    std::span<const uint8_t> pieces[] = {head, pixels};
    StoreSlot(slot, kSdLayer, pieces);
    return 0;
}

int WriteSaveFile(int op, const SavePath& path) {
    auto createError = [&](int err) {
        return ScriptError(Msg::SaveFileCreateFailed, Then::Stop,
                           {CmdName(op), path.name, err, std::strerror(err)});
    };
    std::vector<uint8_t> old, image;
    int err = 0;
    int state;
    try {
        // The old file is read whole, up to INT32_MAX bytes, to match the 32-bit offsets. A
        // negative state is a read error, 0 means there is no file, and anything else means old
        // holds the file.
        state = ReadWholeFile(path.host, old, static_cast<uint64_t>(INT32_MAX), &err);
    } catch (const std::bad_alloc&) {
        return ScriptError(Msg::OutOfMemory, Then::Stop);
    }
    if (state < 0) return createError(err);
    if (state == 0) g_saveFileOps.mkdir(path.folder.c_str(), 0777);  // may exist; a real failure shows at create

    SaveMergeStatus status;
    try {
        // The merge builds a complete new image in memory. Nothing is written until it succeeds.
        status = MergeSaveFile(state ? &old : nullptr, g_saveSlots, image);
    } catch (const std::bad_alloc&) {
        return ScriptError(Msg::OutOfMemory, Then::Stop);
    }
    switch (status) {
    case SaveMergeStatus::Ok: break;
    case SaveMergeStatus::BadMagic:
    case SaveMergeStatus::Damaged: return ScriptError(Msg::SaveFileMalformed, Then::Stop);
    case SaveMergeStatus::BadVersion: return ScriptError(Msg::SaveFileWrongVersion, Then::Stop);
    // An image that would outgrow 32-bit offsets is reported as a create failure with EFBIG.
    case SaveMergeStatus::TooLarge: return createError(EFBIG);
    }
    err = WriteFileAtomically(path.folder, path.host, image);
    if (err) return createError(err);
    // The slots are cleared only after a successful write, so any failure leaves them pending for
    // another try.
    g_saveSlots.Clear();
    return 0;
}

int LoadSaveRecord(int op, const SaveSource& source, int slot, const LoadTarget& target) {
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    // Each read status maps to its own report. Damage and inflate failures share the load-error
    // box.
    switch (ReadSaveRecord(source, slot, &kind, payload)) {
    case SaveReadStatus::Ok: break;
    case SaveReadStatus::BadMagic: return ScriptError(Msg::SaveFileMalformed, Then::Stop);
    case SaveReadStatus::BadVersion: return ScriptError(Msg::SaveFileWrongVersion, Then::Stop);
    case SaveReadStatus::NoSlot:
        return ScriptError(Msg::SlotNotInFile, Then::Stop, {CmdName(op), ParName(op, 1)});
    // Running out of memory while reading is shown in a box, not as a script report.
    case SaveReadStatus::NoMemory: ShowBox(kLoadMemoryText); return -1;
    case SaveReadStatus::Damaged:
    case SaveReadStatus::InflateFailed: return Damaged();
    }
    // A layer target skips CheckVariableLoad, because LoadIntoLayer checks the record kind and
    // size itself.
    if (target.layer) {
        try {
            return LoadIntoLayer(kind, payload, target.layer);
        } catch (const std::bad_alloc&) {
            return SystemError(Msg::NoMemoryForFile, Then::Stop, {""});
        }
    }
    VariableLoad load;
    if (CheckVariableLoad(op, kind, payload, target, load) != 0) return -1;
    try {
        return ApplyVariableLoad(target, load);
    } catch (const std::bad_alloc&) {
        return ScriptError(Msg::OutOfMemory, Then::Stop);
    }
}

}  // namespace nv
