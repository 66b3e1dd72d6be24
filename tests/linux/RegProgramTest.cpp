// The built wisplets-reg program, run as a process in a private home over the real store. Its
// commands' logic is tested in the unit tier (RegToolTest); here is what needs the real program
// and the real store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRunner.h"
#include "linux/store/SqliteRegistry.h"

namespace wisplets {
namespace {

using testing::CProgramHome;

// Compared as a whole with the program's error output, final newline included, so a change of
// wording or an extra log line fails the test.
constexpr char kNotFound[] =
    "ERROR: The system was unable to find the specified registry key or value.\n";
constexpr char kSuccess[] = "The operation completed successfully.\n";
constexpr char kStoreFailed[] = "ERROR: The settings store could not be read or changed.\n";
constexpr char kKey[] = "HKCU\\Software\\Veltrix\\Wisplets\\Wisplets\\abc";
// Query output spells the root out even when the argument said HKCU, so arguments use kKey and
// output checks use this form.
constexpr char kFullKey[] = "HKEY_CURRENT_USER\\Software\\Veltrix\\Wisplets\\Wisplets\\abc";

// The built program, in a private home whose XDG_CONFIG_HOME holds the store.
class RegProgramTest : public ::testing::Test {
 protected:
  std::string StorePath() const { return home_.configHome() + "/Veltrix/Wisplets/store.sqlite3"; }
  CProgramHome home_;
};

TEST_F(RegProgramTest, WritesTheUsersStoreThatTheProgramReads) {
  // The value is UTF-8 for U+00E9 and U+1F600. The second needs a surrogate pair in UTF-16, so the
  // read below also checks text beyond 16 bits.
  const testing::ProgramResult add =
      home_.Reg({"add", kKey, "/v", "name", "/t", "REG_SZ", "/d", "Caf\xC3\xA9 \xF0\x9F\x98\x80"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.out, kSuccess);
  EXPECT_EQ(add.err, "");
  struct stat info {};
  ASSERT_EQ(stat(StorePath().c_str(), &info), 0);
  // The mask drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  CSqliteRegistry registry(StorePath());
  CRegKey key(registry.OpenRoot(RegRoot::CurrentUser));
  std::u16string text;
  ASSERT_TRUE(key.Open(u"Software\\Veltrix\\Wisplets\\Wisplets\\abc").QueryString(u"name", text));
  EXPECT_EQ(text, u"Caf\u00e9 \U0001F600");
  // Now the other direction: this process writes while its registry object is still open, and the
  // program must see the value.
  ASSERT_TRUE(key.Create(u"Software\\Veltrix\\Wisplets").SetDword(u"last_update_check", 0xBEEF));

  const testing::ProgramResult query =
      home_.Reg({"query", "HKCU\\Software\\Veltrix\\Wisplets", "/v", "last_update_check"});
  EXPECT_EQ(query.exitCode, 0);
  EXPECT_EQ(query.out,
            "\nHKEY_CURRENT_USER\\Software\\Veltrix\\Wisplets\n"
            "    last_update_check    REG_DWORD    0xbeef\n\n");

  // The key exists by now, so this covers a missing value, not a missing key.
  const testing::ProgramResult missing = home_.Reg({"query", kKey, "/v", "nothing"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, kNotFound);
}

TEST_F(RegProgramTest, PrintsUsageAndFailsWithoutArguments) {
  const testing::ProgramResult none = home_.Reg({});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("wisplets-reg query"), std::string::npos);
  const testing::ProgramResult help = home_.Reg({"/?"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("wisplets-reg add"), std::string::npos);
}

TEST_F(RegProgramTest, ManyProgramsAtOnceKeepEveryWrite) {
  constexpr int kPrograms = 8;
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes its own element and nothing reallocates. The -1
  // makes a code that was never stored fail the comparison.
  std::vector<int> codes(kPrograms, -1);
  for (int i = 0; i < kPrograms; ++i) {
    // The counter is captured by value because the loop goes on changing it.
    threads.emplace_back([this, &codes, i] {
      const std::string n = std::to_string(i);
      // For i = 3 this writes value v3 with data 3 under abc\k3. No type is given, and the query
      // below expects REG_SZ.
      codes[i] = home_.Reg({"add", std::string(kKey) + "\\k" + n, "/v", "v" + n, "/d", n}).exitCode;
    });
  }
  // Joining comes first: the codes are complete only then, and the query must follow every write.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(codes, std::vector<int>(kPrograms, 0));

  const testing::ProgramResult query = home_.Reg({"query", kKey, "/s"});
  EXPECT_EQ(query.exitCode, 0);
  for (int i = 0; i < kPrograms; ++i) {
    const std::string n = std::to_string(i);
    // Searching for each block separately leaves the order of the subkeys open.
    EXPECT_NE(query.out.find(std::string(kFullKey) + "\\k" + n + "\n    v" + n + "    REG_SZ    " +
                             n + "\n"),
              std::string::npos)
        << query.out;
  }
}

TEST_F(RegProgramTest, AStoreFolderThatCannotBeMadeFailsQuietly) {
  // A regular file where the configuration folder should be.
  std::ofstream(home_.home() + "/not-a-folder") << "x";
  // A path through a regular file fails for root too, which access rights would not ensure.
  home_.env["XDG_CONFIG_HOME"] = home_.home() + "/not-a-folder";
  const testing::ProgramResult query = home_.Reg({"query", "HKCU"});
  EXPECT_EQ(query.exitCode, 1);
  // The program's own message ends the output; before it the log says which store failed.
  const std::string message = "ERROR: The settings store could not be read or changed.\n";
  // Must stop the test here: with shorter output the subtraction below would wrap and substr would
  // throw.
  ASSERT_GE(query.err.size(), message.size()) << query.err;
  EXPECT_EQ(query.err.substr(query.err.size() - message.size()), message);
  EXPECT_NE(query.err.find("Cannot open the settings store " + home_.home() +
                           "/not-a-folder/Veltrix/Wisplets/store.sqlite3"),
            std::string::npos)
      << query.err;
}

}  // namespace
}  // namespace wisplets
