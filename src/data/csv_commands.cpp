// CSV_READ stores element k of the scan into element k of the output array
// (from 0, whatever element the parameter names); elements beyond the array
// are skipped without a message. CSV_COUNT stores how many there are.
#include "data/csv_commands.h"

#include <string>

#include "data/csv_scan.h"
#include "data/script_paths.h"
#include "resource/file_access.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace nv {
namespace {

// The whole file, read as every project file is (the file layer reports a
// missing or unreadable one).
bool ReadCsvFile(FileRef& ref) {
    return LoadProjectFile(ref, NormaliseScriptPath(ArgText(0)), true, true) == kLoadOk;
}

struct ArrayTarget {
    int64_t variable = 0;
    int64_t next = 0;  // element the next field goes to
    bool failed = false;
};

bool StoreElement(void* context, std::string_view element) {
    auto* t = static_cast<ArrayTarget*>(context);
    const int64_t e = t->next++;
    if (!ValidElement(t->variable, e)) return true;  // past the array: skipped
    if (SetText(t->variable, e, element) != 0) {
        t->failed = true;  // a number variable: reported, the rest is not stored
        return false;
    }
    return true;
}

}  // namespace

int HandleCsvRead() {
    if (DecodeArgs(kOpCsvRead) != 0) return -1;
    FileRef ref;
    if (!ReadCsvFile(ref)) return -1;
    if (!ArgGiven(1)) return 0;
    ArrayTarget target{ArgOf(1).varNumber, 0, false};
    ScanCsv(ref.data, &target, StoreElement);
    return target.failed ? -1 : 0;
}

int HandleCsvCount() {
    if (DecodeArgs(kOpCsvCount) != 0) return -1;
    if (!ArgGiven(1)) return 0;
    FileRef ref;
    if (!ReadCsvFile(ref)) return -1;
    if (!ArgGiven(2)) return 0;
    return SetInteger(ArgOf(2).varNumber, ArgOf(2).element, CountCsvElements(ref.data)) != 0 ? -1 : 0;
}

}  // namespace nv
