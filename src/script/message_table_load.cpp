#include "script/message_table_load.h"

#include "core/report.h"
#include "resource/file_access.h"

namespace nv {

int LoadMessageTable() {
    static constexpr std::string_view kName = "nvbin\\nve.nbn";
    FileRef ref;
    if (LoadProjectFile(ref, kName, true, true) != 0) return -1;
    // A table that does not parse is a file that could not be read.
    if (ParseMessageTable(ref.data) != 0)
        return SystemError(Msg::FileUnreadable, Then::Stop, {kName});
    return 0;
}

}  // namespace nv
