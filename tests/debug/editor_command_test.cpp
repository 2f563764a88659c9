/*
 * Checks how the debugger builds the command that opens a script at a line in an external editor.
 * EditorCommandLine gives the text form and EditorArguments gives the argument vector, from the
 * same program name, file and line. SplitArguments ties the two together: for a path without
 * spaces, splitting the text must give exactly the vector. The last test pins down that splitter's
 * quote rules on their own.
 */
#include "debug/editor_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_line.h"

namespace nv {
namespace {

using Args = std::vector<std::string>;

TEST(EditorCommand, EveryEditorOfTheTable) {
    const std::string F = "/home/a/game/main.nvs";
    struct Case {
        const char* program;
        std::string line;  // the command line the table gives
        Args args;         // what the editor is started with
    } cases[] = {
        {"apsaly.exe", " /j120 " + F, {"/j120", F}},
        {"EmEditor.exe", " \"" + F + "\" /l 120", {F, "/l", "120"}},
        {"Ginnie.exe", " \"" + F + "\" /r120", {F, "/r120"}},
        {"GinnieFE.exe", " \"" + F + "\" /r120", {F, "/r120"}},
        {"Jcref.exe", " \"" + F + "\" /r120", {F, "/r120"}},
        {"JmEdit2.exe", " \"" + F + "\"/120", {F + "/120"}},
        {"K2Editor.exe", " " + F + " /j120", {F, "/j120"}},
        {"MIW.exe", " \"" + F + "+120\"", {F + "+120"}},
        {"oseditor2.exe", " /j120 " + F, {"/j120", F}},
        {"otbedit.exe", " " + F + " /r120", {F, "/r120"}},
        {"QXW32.exe", " -J120 \"" + F + "\"", {"-J120", F}},
        {"tepa.exe", " /j120 \"" + F + "\"", {"/j120", F}},
        {"TeraPad.exe", " /jl=120 " + F, {"/jl=120", F}},
        {"whinny.exe", " \"" + F + "/120\"", {F + "/120"}},
        {"WZEDITOR.exe", " " + F + " /j120", {F, "/j120"}},
        {"sakura.exe", " \"" + F + "\" -Y=120", {F, "-Y=120"}},
        {"hidemaru.exe", " /j120 \"" + F + "\"", {"/j120", F}},
        {"code", " -g " + F + ":120", {"-g", F + ":120"}},
        {"codium", " -g " + F + ":120", {"-g", F + ":120"}},
        {"gedit", " +120 " + F, {"+120", F}},
        {"gnome-text-editor", " +120 " + F, {"+120", F}},
        {"geany", " +120 " + F, {"+120", F}},
        {"vim", " +120 " + F, {"+120", F}},
        {"nvim", " +120 " + F, {"+120", F}},
        {"vi", " +120 " + F, {"+120", F}},
        {"emacs", " +120 " + F, {"+120", F}},
        {"nano", " +120 " + F, {"+120", F}},
        {"micro", " +120 " + F, {"+120", F}},
        {"kate", " -l 120 " + F, {"-l", "120", F}},
        {"kwrite", " -l 120 " + F, {"-l", "120", F}},
        {"subl", " " + F + ":120", {F + ":120"}},
        {"sublime_text", " " + F + ":120", {F + ":120"}},
        {"mousepad", " " + F, {F}},
        // The file-name part decides, in any letter case.
        {"/opt/sakura/SAKURA.EXE", " \"" + F + "\" -Y=120", {F, "-Y=120"}},
        {"/usr/bin/Vim", " +120 " + F, {"+120", F}},
        {"/usr/bin/vim.basic", " " + F, {F}},
        {"/code/editor", " " + F, {F}},
    };
    // The rows cover both quoted and unquoted forms, so the split check also tests that quotes
    // around F are stripped and not kept in the argument.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(EditorCommandLine(c.program, F, 120), c.line);
        EXPECT_EQ(EditorArguments(c.program, F, 120), c.args);
        // Where the path has no spaces, the argument vector is exactly the
        // command line split as programs are started.
        EXPECT_EQ(SplitArguments(c.line), c.args);
    }
}

// F holds spaces and quotes, so splitting a command line would break it apart. EditorArguments
// must build the vector directly, keeping F whole whether the line is joined to it ("+7") or
// passed separately ("-l", "7").
TEST(EditorCommand, APathWithSpacesAndQuotesStaysOneArgument) {
    const std::string F = "/home/a/my game/\"odd\" name.nvs";
    EXPECT_EQ(EditorArguments("sakura.exe", F, 7), (Args{F, "-Y=7"}));
    EXPECT_EQ(EditorArguments("mousepad", F, 7), (Args{F}));
    EXPECT_EQ(EditorArguments("MIW.exe", F, 7), (Args{F + "+7"}));
    EXPECT_EQ(EditorArguments("kate", F, 7), (Args{"-l", "7", F}));
}

// Quotes group text and are dropped, so quoted text joins the letters beside it ("x\"a b\"y"
// becomes "xa by"). An empty quote pair gives an empty argument, an unclosed quote runs to the
// end, and blank input gives no arguments.
TEST(EditorCommand, SplittingAtSpacesWithQuoteGrouping) {
    struct Case {
        const char* text;
        Args args;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {"  a   b ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"open", {"open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitArguments(c.text), c.args);
    }
}

}  // namespace
}  // namespace nv
