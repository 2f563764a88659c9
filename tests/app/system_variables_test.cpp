// System variables as a started game sees them: every number of the list the
// authoring tools compile against (tools/sysvars.tsv) has an owner that
// registered it with its listed type, writable numbers have a setter, and the
// writable texts (message record, current layer path) do what scripts expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "nvasm/command_table.h"
#include "script/sysvars.h"
#include "script/variables.h"
#include "script/vm_project_util.h"
#include "support/game_run.h"

namespace nv {
namespace {

using namespace vmtest;
using SystemVariables = VmFixture;

// Numbers whose owner is still being built: listed, not checked, reported.
struct Pending {
    int number;
    const char* owner;
};
constexpr Pending kPending[] = {{99, "the menus' current path"}};

uint8_t StoreType(SysVarType t) {
    switch (t) {
        case SysVarType::Int: return kVarInteger;
        case SysVarType::Real: return kVarReal;
        case SysVarType::Text: return kVarText;
    }
    return 0;
}

TEST_F(SystemVariables, EveryListedNumberHasAnOwnerOfItsType) {
    std::vector<SysVarRow> list;
    std::string error;
    ASSERT_TRUE(ReadSysVarTsv(NV_SOURCE_DIR "/tools/sysvars.tsv", &list, &error)) << error;

    // The list holds at least the runtime's own table of numbers.
    std::vector<int> listed;
    for (const SysVarRow& v : list) listed.push_back(v.number);
    const std::pair<int, int> kRuntimeTable[] = {{0, 7}, {9, 15}, {48, 60}, {71, 79}, {82, 110}};
    for (auto [first, last] : kRuntimeTable)
        for (int n = first; n <= last; ++n)
            EXPECT_NE(std::find(listed.begin(), listed.end(), n), listed.end()) << n << " missing from sysvars.tsv";

    // A game started the way nvrun starts it: every owner has registered.
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.End();
    p.Add(b, 0);
    ASSERT_EQ(StartProject(WriteProject(p)), 0);
    std::string pending;
    for (const SysVarRow& v : list) {
        const SystemVariable& s = SystemVariableAt(v.number);
        const auto* p = std::find_if(std::begin(kPending), std::end(kPending),
                                     [&](const Pending& q) { return q.number == v.number; });
        if (p != std::end(kPending) && s.type == 0) {
            pending += " " + std::to_string(v.number) + " (" + p->owner + ")";
            continue;
        }
        EXPECT_EQ(s.type, StoreType(v.type)) << v.number << " " << v.name << (s.type ? "" : ": nobody registered it");
        const bool hasSetter = s.setInt != nullptr || s.setText != nullptr;
        EXPECT_EQ(hasSetter, IsWritableSystemVariable(v.number)) << v.number << " " << v.name;
        // The list says "; writable" (or how an assignment is stored)
        // exactly for the numbers LET may assign.
        const bool listedWritable =
            v.note.find("; writable") != std::string::npos || v.note.find("an assignment") != std::string::npos;
        EXPECT_EQ(listedWritable, IsWritableSystemVariable(v.number)) << v.number << " " << v.name;
    }
    if (!pending.empty()) std::printf("system variables pending:%s\n", pending.c_str());
}

TEST(SystemVariableGames, MessageTextsAndLayerPathAreWritable) {
    const std::filesystem::path dir = test::MakeGameSource("sysvars", "write", R"(
global text $t[8]
global int $n[4]

SYSTEM_START:
  $t[0] = @layer_path
  LAYER path="menu/" priority=5 width=20 height=10
  # Relative names now resolve under W0/menu; the written path is kept
  # normalised.
  @layer_path = ":W0/menu/"
  $t[1] = @layer_path
  LAYER path="bg/" priority=1 width=4 height=3
  LAYER_GET path=":W0/menu/bg/" exists result->$n[0]
  LAYER_GET path=":W0/bg/" exists result->$n[1]
  LAYER_GET path="bg/" width result->$n[2]
  @layer_path = "W0/menu/../x/.."
  $t[2] = @layer_path
  # The message record's text and its command codes, read and replaced.
  MESSAGE_APPEND text="ab"
  $t[3] = @message_text_1
  $t[4] = @message_text_2
  @message_text_1 = "xyz"
  @message_text_2 = "111E"
  $t[5] = @message_text_1
  $t[6] = @message_text_2
  MESSAGE_SETUP discard=1
  $t[7] = @message_text_1 + "|" + @message_text_2
  END
)", "width = 128\nheight = 32\n");
    const test::GameRun g = test::BuildAndRunGame(dir, "--frames 5");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(g.vars.find(R"("values": ["W0", "W0/menu", "W0", "ab", "11", "xyz", "111E", "|"])"), std::string::npos)
        << g.vars;
    EXPECT_NE(g.vars.find(R"("values": [1, 0, 4, 0])"), std::string::npos) << g.vars;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nv
