// SEQUENCE_FRAME, SEQUENCE_CLOSE and SEQUENCE_GET over the one open sequence
// (graphics/image/sequence_file.h).
#include "graphics/commands/sequence_commands.h"

#include <string>

#include "base/sjis.h"
#include "core/report.h"
#include "graphics/image/sequence_file.h"
#include "graphics/layer/layer_tree.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace nv {

namespace {

// Kept between calls so a playing sequence allocates nothing per frame.
std::string g_layerPath;
std::string g_fileName;

// Project file names: ASCII capitals to lower case, '/' to '\'; the trail
// byte of a double-byte character is passed over as it is.
void FileNameForm(std::string_view name, std::string& out) {
    out.clear();
    for (size_t i = 0; i < name.size();) {
        const size_t len = SjisCharLen(name, i);
        if (len == 2) {
            out.append(name.substr(i, 2));
        } else {
            out.push_back(name[i] == '/' ? '\\' : AsciiLower(name[i]));
        }
        i += len;
    }
}

}  // namespace

int HandleSequenceFrame() {
    if (DecodeArgs(kOpSequenceFrame) != 0) return -1;
    NamedNode* node = nullptr;
    if (ArgGiven(0)) {
        if (NormalizeLayerPath(ArgText(0), false, g_layerPath) == kPathError) return -1;
        // Only an image layer takes a frame, whatever the path's form says.
        // A missing folder was reported (100230) by the lookup; the missing
        // layer is reported too, and only the first report is shown.
        if (g_layers.root) node = FindLayerNode(g_layerPath, NodeKind::Leaf);
        if (!LayerOf(node))
            return ScriptError(Msg::LayerNotFound, Then::Stop,
                               {CmdName(kOpSequenceFrame), g_layerPath});
    }
    if (ArgGiven(1)) {
        FileNameForm(ArgText(1), g_fileName);
        // A failed open is reported and leaves no sequence open; the command
        // itself goes on.
        OpenSequenceFile(g_fileName);
    }
    if (ArgGiven(2) && node) {
        if (DrawSequenceFrame(*LayerOf(node), node, ArgInt(2)) != 0) return -1;
    }
    return 0;
}

int HandleSequenceClose() {
    if (DecodeArgs(kOpSequenceClose) != 0) return -1;
    CloseSequence();
    return 0;
}

int HandleSequenceGet() {
    if (DecodeArgs(kOpSequenceGet) != 0) return -1;
    for (int k = 1; k <= 4; ++k) {
        if (!ArgGiven(k)) continue;
        const int64_t value = k == 1 ? g_sequence.frameCount : g_sequence.header[k - 2];
        // Without a target there is nowhere to store; SetInteger reports a
        // text variable (101140).
        if (ArgGiven(0)) SetInteger(ArgOf(0).varNumber, ArgOf(0).element, value);
        return 0;
    }
    return 0;
}

}  // namespace nv
