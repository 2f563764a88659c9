// registry.ini lookups: sections, default values, comments, case, separators,
// line ends, Shift-JIS conversion and the value limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/registry_file.h"

namespace {

std::optional<std::string> Find(std::string_view file, std::string_view key, std::string_view name) {
    std::string value;
    if (!nv::FindRegistryValue(file, key, name, &value)) return std::nullopt;
    return value;
}

TEST(RegistryFile, LooksUpValuesByKeyAndName) {
    const std::string file =
        "\xEF\xBB\xBF; installer settings\r\n"
        "# another comment\n"
        "[HKEY_CURRENT_USER\\Software\\Maker\\Game]\r\n"
        "  InstallPath =\t/opt/game  \r\n"
        "@ = the default\n"
        "Empty=\n"
        "Volume=80\n"
        "Volume=90\n"
        "名前=ハル\n"
        "not a value line\n"
        "[HKEY_LOCAL_MACHINE/Software/Maker/Game/]\n"
        "Volume=10\n"
        "[broken header\n"
        "Orphan=1\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\n"
        "Path=x=y\n";
    const std::string game = "HKEY_CURRENT_USER\\Software\\Maker\\Game";
    struct Case {
        std::string key, name;
        std::optional<std::string> want;
    } cases[] = {
        {game, "InstallPath", "/opt/game"},
        {game, "installpath", "/opt/game"},                        // names ignore ASCII case
        {"hkey_current_user\\software\\MAKER\\game", "Volume", "80"},  // so do key paths; the first line wins
        {game + "\\", "Volume", "80"},                              // a trailing separator names the same key
        {game, "", "the default"},                                  // no name: the key's default value
        {game, "Empty", ""},
        {game, "\x96\xbc\x91\x4f", "\x83\x6e\x83\x8b"},          // 名前=ハル, both in Shift-JIS
        {game, "Missing", std::nullopt},
        {"HKEY_LOCAL_MACHINE\\Software\\Maker\\Game", "Volume", "10"},  // '/' and a trailing '/' in the header
        {"HKEY_CURRENT_USER\\Software\\Maker", "Volume", std::nullopt},   // a parent key holds nothing
        {game, "Orphan", std::nullopt},                              // after a broken header: no key
        {"HKEY_CURRENT_USER\\Software\\Other", "Path", "x=y"},      // the value runs to the line end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " / " + c.name);
        EXPECT_EQ(Find(file, c.key, c.name), c.want);
    }
}

TEST(RegistryFile, ValuesAreCutToTheLimitAndMustConvert) {
    const std::string key = "HKEY_CURRENT_USER\\K";
    // 1022 ASCII bytes, then ア (three UTF-8 bytes, two Shift-JIS bytes): the
    // character would end at byte 1024 and is dropped whole.
    const std::string file = "[" + key + "]\nLong=" + std::string(1022, 'a') + "\xE3\x82\xA2" + "b\n" +
                             "Bad=\xFF\xFE\nNoSjis=\xF0\x9F\x98\x80\n";
    EXPECT_EQ(Find(file, key, "Long"), std::string(1022, 'a'));
    EXPECT_EQ(Find(file, key, "Bad"), std::nullopt);     // not UTF-8
    EXPECT_EQ(Find(file, key, "NoSjis"), std::nullopt);  // no Shift-JIS form
    EXPECT_EQ(Find("[" + key + "]\nV=" + std::string(2000, 'z'), key, "V"), std::string(1023, 'z'));
}

}  // namespace
