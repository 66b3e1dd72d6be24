// wisplets-reg's commands (RunRegTool), over the in-memory registry: the tool's logic is
// portable, so it is checked here on every platform. The program itself, over the real store,
// is tested in the Linux tier.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/FakeRegistry.h"
#include "model/Utf.h"
#include "tools/RegTool.h"

namespace wisplets {
namespace {

using testing::CFakeRegistry;

constexpr char kNotFound[] =
    "ERROR: The system was unable to find the specified registry key or value.\n";
constexpr char kSuccess[] = "The operation completed successfully.\n";
constexpr char kKey[] = "HKCU\\Software\\Veltrix\\Wisplets\\Wisplets\\abc";
constexpr char kFullKey[] = "HKEY_CURRENT_USER\\Software\\Veltrix\\Wisplets\\Wisplets\\abc";

struct ToolResult {
  int code = -1;
  std::string out;
  std::string err;
};

class RegToolTest : public ::testing::Test {
 protected:
  ToolResult Run(const std::vector<std::string>& args) {
    std::vector<std::u16string> wide;
    for (const std::string& arg : args) wide.push_back(Utf8ToUtf16(arg));
    std::u16string out;
    std::u16string err;
    ToolResult result;
    result.code = RunRegTool(wide, registry_, out, err);
    result.out = Utf16ToUtf8(out);
    result.err = Utf16ToUtf8(err);
    return result;
  }

  // Runs a command that must succeed quietly.
  void Do(const std::vector<std::string>& args) {
    const ToolResult result = Run(args);
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_EQ(result.out, kSuccess);
    ASSERT_EQ(result.err, "");
  }

  std::unique_ptr<IRegKey> Key(const std::u16string& path) {
    std::unique_ptr<IRegKey> root = registry_.OpenRoot(RegRoot::CurrentUser);
    return root ? root->OpenSubKey(path) : nullptr;
  }

  CFakeRegistry registry_;
};

TEST_F(RegToolTest, QueryOfAKeyListsItsValuesThenItsSubKeys) {
  Do({"add", kKey, "/v", "url", "/t", "REG_SZ", "/d", "http://example.test/"});
  Do({"add", kKey, "/v", "count", "/t", "REG_DWORD", "/d", "31", "/f"});
  Do({"add", kKey, "/ve", "/d", "default text"});
  Do({"add", std::string(kKey) + "\\zeta"});
  Do({"add", std::string(kKey) + "\\Alpha"});

  const ToolResult result = Run({"query", kKey});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, std::string("\n") + kFullKey +
                            "\n"
                            "    (Default)    REG_SZ    default text\n"
                            "    count    REG_DWORD    0x1f\n"
                            "    url    REG_SZ    http://example.test/\n"
                            "\n" +
                            kFullKey + "\\Alpha\n" + kFullKey + "\\zeta\n\n");
}

TEST_F(RegToolTest, QueryShowsKeysWithoutValuesOrSubKeysAndRecursesWithS) {
  Do({"add", "HKCU\\Top\\Empty"});
  EXPECT_EQ(Run({"query", "HKCU\\Top\\Empty"}).out, "\nHKEY_CURRENT_USER\\Top\\Empty\n");
  EXPECT_EQ(Run({"query", "HKCU\\Top"}).out,
            "\nHKEY_CURRENT_USER\\Top\nHKEY_CURRENT_USER\\Top\\Empty\n\n");

  Do({"add", "HKCU\\Top", "/v", "a", "/d", "1"});
  Do({"add", "HKCU\\Top\\Empty\\Inner", "/v", "b", "/t", "REG_DWORD", "/d", "0x10"});
  Do({"add", "HKCU\\Top\\Second"});
  const ToolResult result = Run({"query", "hkey_current_user\\Top", "/s"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out,
            "\n"
            "HKEY_CURRENT_USER\\Top\n"
            "    a    REG_SZ    1\n"
            "\n"
            "HKEY_CURRENT_USER\\Top\\Empty\n"
            "\n"
            "HKEY_CURRENT_USER\\Top\\Empty\\Inner\n"
            "    b    REG_DWORD    0x10\n"
            "\n"
            "HKEY_CURRENT_USER\\Top\\Second\n"
            "\n");
}

TEST_F(RegToolTest, QueryOfOneValuePrintsTheKeyAndThatValue) {
  Do({"add", kKey, "/v", "name", "/d", "Example \xE2\x9C\x93"});
  const ToolResult result = Run({"query", kKey, "/v", "name"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out,
            std::string("\n") + kFullKey + "\n    name    REG_SZ    Example \xE2\x9C\x93\n\n");

  // The default value reads as "not set" when it is missing, as with the reg tool.
  const ToolResult unset = Run({"query", kKey, "/ve"});
  EXPECT_EQ(unset.code, 0);
  EXPECT_EQ(unset.out,
            std::string("\n") + kFullKey + "\n    (Default)    REG_SZ    (value not set)\n\n");
}

TEST_F(RegToolTest, MissingKeysAndValuesFailWithTheRegToolsMessage) {
  Do({"add", kKey, "/v", "url", "/d", "x"});
  const std::vector<std::vector<std::string>> commands = {
      {"query", "HKCU\\Software\\Nothing"},
      {"query", kKey, "/v", "missing"},
      {"query", "HKCU\\Software\\Nothing", "/v", "url"},
      {"delete", "HKCU\\Software\\Nothing", "/f"},
      {"delete", kKey, "/v", "missing", "/f"},
      {"delete", "HKCU\\Software\\Nothing", "/va"},
  };
  for (const auto& command : commands) {
    const ToolResult result = Run(command);
    EXPECT_EQ(result.code, 1) << command[1];
    EXPECT_EQ(result.out, "") << command[1];
    EXPECT_EQ(result.err, kNotFound) << command[1];
  }
  EXPECT_TRUE(Key(u"Software\\Veltrix\\Wisplets\\Wisplets\\abc"));
}

TEST_F(RegToolTest, DwordDataIsDecimalOrHexadecimal) {
  const std::vector<std::pair<std::string, std::string>> good = {
      {"0", "0x0"},   {"4294967295", "0xffffffff"}, {"0x1F", "0x1f"}, {"0XfF", "0xff"},
      {"007", "0x7"}, {"0x00000000ff", "0xff"},
  };
  for (const auto& [data, shown] : good) {
    Do({"add", kKey, "/v", "n", "/t", "reg_dword", "/d", data});
    EXPECT_EQ(Run({"query", kKey, "/v", "n"}).out,
              std::string("\n") + kFullKey + "\n    n    REG_DWORD    " + shown + "\n\n")
        << data;
  }
  Do({"add", kKey, "/v", "nodata", "/t", "REG_DWORD"});
  EXPECT_NE(Run({"query", kKey, "/v", "nodata"}).out.find("REG_DWORD    0x0\n"), std::string::npos);

  const std::vector<std::string> bad = {"",
                                        "abc",
                                        "-1",
                                        "4294967296",
                                        "0x",
                                        "0x100000000",
                                        "1.5",
                                        " 1",
                                        "0x-1",
                                        "1 ",
                                        "\xEF\xBC\x91" /* fullwidth 1 */,
                                        "0b1"};
  for (const std::string& data : bad) {
    const ToolResult result = Run({"add", kKey, "/v", "bad", "/t", "REG_DWORD", "/d", data});
    EXPECT_EQ(result.code, 1) << data;
    EXPECT_EQ(result.out, "") << data;
    EXPECT_EQ(result.err.rfind("ERROR: ", 0), 0u) << data;
    EXPECT_EQ(Run({"query", kKey, "/v", "bad"}).code, 1) << data << " was written";
  }
}

TEST_F(RegToolTest, AddStoresStringsAsTheProgramReadsThem) {
  Do({"add", kKey, "/v", "url", "/d", "http://a/\xC3\xBC"});
  Do({"add", kKey, "/v", "empty"});
  Do({"add", kKey, "/v", "url", "/d", "http://b/"});  // overwrites without asking
  std::unique_ptr<IRegKey> key = Key(u"software\\veltrix\\wisplets\\wisplets\\ABC");
  ASSERT_TRUE(key);
  CRegKey wrapper(std::move(key));
  std::u16string text;
  ASSERT_TRUE(wrapper.QueryString(u"url", text));
  EXPECT_EQ(text, u"http://b/");
  ASSERT_TRUE(wrapper.QueryString(u"empty", text));
  EXPECT_EQ(text, u"");

  const ToolResult unsupported = Run({"add", kKey, "/v", "x", "/t", "REG_BINARY", "/d", "00"});
  EXPECT_EQ(unsupported.code, 1);
  EXPECT_EQ(unsupported.err.rfind("ERROR: Unsupported type.", 0), 0u);
  EXPECT_FALSE(wrapper.QueryString(u"x", text));
}

TEST_F(RegToolTest, ForceChangesNothing) {
  Do({"add", "HKCU\\A", "/v", "v", "/d", "1"});
  Do({"add", "HKCU\\B", "/v", "v", "/d", "1", "/f"});
  EXPECT_EQ(Run({"query", "HKCU\\A"}).out, "\nHKEY_CURRENT_USER\\A\n    v    REG_SZ    1\n\n");
  EXPECT_EQ(Run({"query", "HKCU\\B"}).out, "\nHKEY_CURRENT_USER\\B\n    v    REG_SZ    1\n\n");
  Do({"delete", "HKCU\\A", "/v", "v"});
  Do({"delete", "HKCU\\B", "/v", "v", "/f"});
  EXPECT_EQ(Run({"query", "HKCU\\A"}).out, "\nHKEY_CURRENT_USER\\A\n");
  EXPECT_EQ(Run({"query", "HKCU\\B"}).out, "\nHKEY_CURRENT_USER\\B\n");
}

TEST_F(RegToolTest, DeleteRemovesValuesOrWholeKeys) {
  const std::string key = kKey;
  Do({"add", key, "/v", "url", "/d", "x"});
  Do({"add", key, "/v", "name", "/d", "y"});
  Do({"add", key, "/ve", "/d", "z"});
  Do({"add", key + "\\child\\grandchild", "/v", "v", "/d", "w"});

  Do({"delete", key, "/ve"});
  EXPECT_EQ(Run({"query", key, "/ve"}).out.find("(value not set)") != std::string::npos, true);
  Do({"delete", key, "/va", "/f"});
  EXPECT_EQ(Run({"query", key}).out,
            "\n" + std::string(kFullKey) + "\n" + kFullKey + "\\child\n\n");

  Do({"delete", key});
  EXPECT_FALSE(Key(u"Software\\Veltrix\\Wisplets\\Wisplets\\abc"));
  EXPECT_TRUE(Key(u"Software\\Veltrix\\Wisplets\\Wisplets"));
}

TEST_F(RegToolTest, TheWholeTreeCannotBeDeleted) {
  Do({"add", "HKCU\\Software", "/v", "v", "/d", "x"});
  for (const char* root : {"HKCU", "HKCU\\", "HKEY_CURRENT_USER\\\\"}) {
    const ToolResult result = Run({"delete", root, "/f"});
    EXPECT_EQ(result.code, 1) << root;
    EXPECT_EQ(result.err.rfind("ERROR: Invalid key name.", 0), 0u) << root;
  }
  EXPECT_TRUE(Key(u"Software"));
  // Values of the root itself are the tool's to change.
  Do({"add", "HKCU", "/v", "top", "/d", "1"});
  Do({"delete", "HKCU", "/v", "top"});
}

TEST_F(RegToolTest, KeysMustStartWithTheCurrentUsersRoot) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"HKCU\\S", true},
      {"hkcu\\S", true},
      {"HKEY_CURRENT_USER\\S", true},
      {"HKEY_current_user", true},
      {"HKLM\\S", false},
      {"HKEY_LOCAL_MACHINE\\S", false},
      {"Software\\S", false},
      {"HKCUX\\S", false},
      {"\\HKCU\\S", false},
      {"", false},
  };
  for (const auto& [key, valid] : cases) {
    const ToolResult result = Run({"add", key});
    EXPECT_EQ(result.code, valid ? 0 : 1) << key;
    if (!valid) {
      EXPECT_EQ(result.err.rfind("ERROR: Invalid key name.", 0), 0u) << key;
    }
  }
}

TEST_F(RegToolTest, SyntaxErrorsChangeNothing) {
  const std::vector<std::vector<std::string>> commands = {
      {"frob", "HKCU\\X"},
      {"add"},
      {"add", "HKCU\\X", "stray"},
      {"add", "HKCU\\X", "/x"},
      {"add", "HKCU\\X", "/v"},
      {"add", "HKCU\\X", "/v", "a", "/d"},
      {"add", "HKCU\\X", "/v", "a", "/ve"},
      {"add", "HKCU\\X", "/v", "a", "/v", "b"},
      {"add", "HKCU\\X", "/s"},
      {"add", "HKCU\\X", "/va"},
      {"delete", "HKCU\\X", "/t", "REG_SZ"},
      {"delete", "HKCU\\X", "/v", "a", "/va"},
      {"query", "HKCU\\X", "/f"},
      {"query", "HKCU\\X", "/s", "/v", "a"},
      {"query", "HKCU\\X", "/"},
  };
  for (const auto& command : commands) {
    const ToolResult result = Run(command);
    EXPECT_EQ(result.code, 1) << command.size();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("ERROR: Invalid syntax.", 0), 0u) << result.err;
  }
  EXPECT_FALSE(Key(u"X"));
}

TEST_F(RegToolTest, UsageComesWithQuestionMarkOrNoArguments) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/?"}, {"-?"}, {"query", "/?"}}) {
    const ToolResult help = Run(args);
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, Utf16ToUtf8(RegToolUsage()));
  }
  const ToolResult none = Run({});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, Utf16ToUtf8(RegToolUsage()));
}

TEST_F(RegToolTest, AStoreThatCannotBeOpenedFailsEveryCommand) {
  registry_.broken = true;
  for (const std::vector<std::u16string>& args : std::vector<std::vector<std::u16string>>{
           {u"query", u"HKCU"}, {u"add", u"HKCU\\X", u"/v", u"a"}, {u"delete", u"HKCU\\X"}}) {
    std::u16string out;
    std::u16string err;
    EXPECT_EQ(RunRegTool(args, registry_, out, err), 1);
    EXPECT_EQ(out, u"");
    EXPECT_EQ(err, u"ERROR: The settings store could not be read or changed.\n");
  }
}

TEST_F(RegToolTest, OtherValueTypesShowAsTheRegToolShowsThem) {
  std::unique_ptr<IRegKey> key = registry_.OpenRoot(RegRoot::CurrentUser)->CreateSubKey(u"T");
  ASSERT_TRUE(key->SetValue(u"bin", RegType::Binary, {0x00, 0xAB, 0x0F}));
  ASSERT_TRUE(key->SetValue(u"short", RegType::Dword, {1, 2}));
  // Text is shown up to its first NUL.
  ASSERT_TRUE(key->SetValue(u"nul", RegType::String, {'a', 0, 0, 0, 'b', 0, 0, 0}));
  EXPECT_EQ(Run({"query", "HKCU\\T"}).out,
            "\nHKEY_CURRENT_USER\\T\n"
            "    bin    REG_BINARY    00AB0F\n"
            "    nul    REG_SZ    a\n"
            "    short    REG_DWORD    0102\n"
            "\n");
}

}  // namespace
}  // namespace wisplets
