// Registering the program for the current user: real files in a private home, checked with
// desktop-file-validate and read back the way desktops read them.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "linux/xdg/RegistrationLinux.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

using shelltest::CScopedEnv;
using shelltest::CTempFolder;

class RegistrationLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    shelltest::UsePrivateHome(env_, home_.path());
    // A program path that needs every kind of Exec quoting.
    program_ = home_.str() + "/pre fix/bin/wis \"plets\" $x 100%";
    std::filesystem::create_directories(home_.str() + "/pre fix/bin");
    shelltest::WriteFile(program_, "#!/bin/sh\n", 0755);
  }

  std::string Entry() const { return home_.str() + "/.local/share/applications/wisplets.desktop"; }
  std::string Startup() const {
    return home_.str() + "/.config/autostart/wisplets-startup.desktop";
  }
  std::string MimeApps() const { return home_.str() + "/.config/mimeapps.list"; }

  std::vector<std::string> ExecOf(const std::string& path, const std::string& uri = "") {
    std::string exec;
    std::vector<std::string> argv;
    EXPECT_TRUE(shelltest::ReadEntryValue(path, "Exec", exec)) << path;
    EXPECT_TRUE(shelltest::ParseExec(exec, uri, argv)) << exec;
    return argv;
  }

  std::string Value(const std::string& path, const std::string& key) {
    std::string value;
    return shelltest::ReadEntryValue(path, key, value) ? value : "<missing>";
  }

  CTempFolder home_;
  CScopedEnv env_;
  std::string program_;
};

TEST_F(RegistrationLinuxTest, RegisterWritesValidEntriesAndUnregisterRemovesThem) {
  CRegistrationLinux registration(Utf8ToUtf16(program_));
  std::u16string report;
  ASSERT_EQ(registration.Register(report), 0) << Utf16ToUtf8(report);
  for (const std::string& path : {Entry(), Startup()}) {
    SCOPED_TRACE(path);
    const shelltest::CommandResult check = shelltest::ValidateDesktopFile(path);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output, "");
    EXPECT_NE(Utf16ToUtf8(report).find(path), std::string::npos) << "the report names it";
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
  }
  EXPECT_EQ(ExecOf(Entry(), "wisplets://example.com/x y.wsp"),
            (std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\"", program_,
                                      "wisplets://example.com/x y.wsp"}))
      << "a path with \"%\" starts through the shell (DesktopEntry.h)";
  EXPECT_EQ(Value(Entry(), "MimeType"), "x-scheme-handler/wisplets;");
  EXPECT_EQ(Value(Entry(), "Categories"), "Network;WebBrowser;");
  EXPECT_EQ(Value(Entry(), "Terminal"), "false");
  EXPECT_EQ(Value(Entry(), "StartupNotify"), "false");
  EXPECT_EQ(Value(Entry(), "Icon"), "<missing>") << "no artwork beside the program";
  EXPECT_EQ(ExecOf(Startup()), (std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\"",
                                                         program_, "-startup"}));
  EXPECT_EQ(Value(Startup(), "X-GNOME-Autostart-enabled"), "true");
  EXPECT_EQ(Value(Startup(), "NoDisplay"), "true");
  EXPECT_EQ(shelltest::ReadFile(MimeApps()),
            "[Default Applications]\nx-scheme-handler/wisplets=wisplets.desktop;\n");
  // The MIME cache of the applications folder knows the entry too (the setup installs
  // update-desktop-database with desktop-file-utils).
  const std::string cache = home_.str() + "/.local/share/applications/mimeinfo.cache";
  EXPECT_NE(shelltest::ReadFile(cache).find("x-scheme-handler/wisplets=wisplets.desktop;"),
            std::string::npos);

  // Registering again gives the same files.
  const std::string entryText = shelltest::ReadFile(Entry());
  ASSERT_EQ(registration.Register(report), 0) << Utf16ToUtf8(report);
  EXPECT_EQ(shelltest::ReadFile(Entry()), entryText);

  ASSERT_EQ(registration.Unregister(report), 0) << Utf16ToUtf8(report);
  EXPECT_FALSE(shelltest::Exists(Entry()));
  EXPECT_FALSE(shelltest::Exists(Startup()));
  EXPECT_EQ(shelltest::ReadFile(MimeApps()), "[Default Applications]\n");
  EXPECT_EQ(shelltest::ReadFile(cache).find("wisplets.desktop"), std::string::npos);
  EXPECT_NE(Utf16ToUtf8(report).find("Removed " + Entry()), std::string::npos);
  // No temporary files stay behind.
  EXPECT_EQ(shelltest::ListFolder(home_.str() + "/.config/autostart"), std::vector<std::string>{});

  // Nothing left to remove is no failure.
  EXPECT_EQ(registration.Unregister(report), 0) << Utf16ToUtf8(report);
}

TEST_F(RegistrationLinuxTest, OtherAssociationsStay) {
  std::filesystem::create_directories(home_.str() + "/.config");
  const std::string before =
      "# my associations\n[Added Associations]\nimage/png=eog.desktop;\n\n"
      "[Default Applications]\ntext/html=firefox.desktop;\n"
      "x-scheme-handler/wisplets=old-wisplets.desktop;\nimage/png=eog.desktop;\n";
  shelltest::WriteFile(MimeApps(), before, 0600);
  CRegistrationLinux registration(Utf8ToUtf16(program_));
  std::u16string report;
  ASSERT_EQ(registration.Register(report), 0) << Utf16ToUtf8(report);
  EXPECT_EQ(shelltest::ReadFile(MimeApps()),
            "# my associations\n[Added Associations]\nimage/png=eog.desktop;\n\n"
            "[Default Applications]\ntext/html=firefox.desktop;\n"
            "x-scheme-handler/wisplets=wisplets.desktop;\nimage/png=eog.desktop;\n");
  struct stat info;
  ASSERT_EQ(::stat(MimeApps().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "the file keeps its access rights";

  ASSERT_EQ(registration.Unregister(report), 0) << Utf16ToUtf8(report);
  EXPECT_EQ(shelltest::ReadFile(MimeApps()),
            "# my associations\n[Added Associations]\nimage/png=eog.desktop;\n\n"
            "[Default Applications]\ntext/html=firefox.desktop;\nimage/png=eog.desktop;\n");
}

TEST_F(RegistrationLinuxTest, LinkedMimeAppsListIsEditedWhereItPoints) {
  std::filesystem::create_directories(home_.str() + "/.config");
  std::filesystem::create_directories(home_.str() + "/dotfiles");
  const std::string target = home_.str() + "/dotfiles/mimeapps.list";
  shelltest::WriteFile(target, "[Default Applications]\ntext/html=f.desktop;\n");
  std::filesystem::create_symlink(target, MimeApps());
  CRegistrationLinux registration(Utf8ToUtf16(program_));
  std::u16string report;
  ASSERT_EQ(registration.Register(report), 0) << Utf16ToUtf8(report);
  EXPECT_TRUE(std::filesystem::is_symlink(MimeApps()));
  EXPECT_NE(shelltest::ReadFile(target).find("x-scheme-handler/wisplets=wisplets.desktop;"),
            std::string::npos);
}

TEST_F(RegistrationLinuxTest, ArtworkBesideTheProgramBecomesTheIcon) {
  const std::string artwork = home_.str() + "/pre fix/share/wisplets/wisplets.svg";
  std::filesystem::create_directories(home_.str() + "/pre fix/share/wisplets");
  shelltest::WriteFile(artwork, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
  CRegistrationLinux registration(Utf8ToUtf16(program_));
  std::u16string report;
  ASSERT_EQ(registration.Register(report), 0) << Utf16ToUtf8(report);
  EXPECT_EQ(Value(Entry(), "Icon"), artwork);
  EXPECT_EQ(Value(Startup(), "Icon"), artwork);
  EXPECT_EQ(shelltest::ValidateDesktopFile(Entry()).exitCode, 0);
}

TEST_F(RegistrationLinuxTest, UnwritableTargetsGiveNonZero) {
  // Access rights do not stop root, so the folders are made impossible instead: their path
  // goes through a plain file.
  const std::string plain = home_.str() + "/plain-file";
  shelltest::WriteFile(plain, "x");
  struct Case {
    const char* label;
    const char* variable;
  };
  for (const Case& c :
       {Case{"data folder", "XDG_DATA_HOME"}, Case{"config folder", "XDG_CONFIG_HOME"}}) {
    SCOPED_TRACE(c.label);
    CScopedEnv env;
    env.Set(c.variable, plain + "/sub");
    CRegistrationLinux registration(Utf8ToUtf16(program_));
    std::u16string report;
    EXPECT_NE(registration.Register(report), 0);
    EXPECT_NE(Utf16ToUtf8(report).find("Could not"), std::string::npos) << Utf16ToUtf8(report);
    EXPECT_EQ(shelltest::ReadFile(plain), "x");
  }
}

TEST_F(RegistrationLinuxTest, UnreadableMimeAppsListIsNotOverwritten) {
  // A folder where the file should be: it opens but cannot be read. A FIFO: opening it to read
  // would wait for a writer for ever.
  std::filesystem::create_directories(MimeApps() + "/inside");
  CRegistrationLinux registration(Utf8ToUtf16(program_));
  std::u16string report;
  EXPECT_NE(registration.Register(report), 0);
  EXPECT_TRUE(std::filesystem::is_directory(MimeApps() + "/inside"));
  EXPECT_TRUE(shelltest::Exists(Entry())) << "the other files are still written";
  EXPECT_NE(registration.Unregister(report), 0);

  std::filesystem::remove_all(MimeApps());
  ASSERT_EQ(::mkfifo(MimeApps().c_str(), 0600), 0);
  EXPECT_NE(registration.Register(report), 0);
  EXPECT_NE(Utf16ToUtf8(report).find("Could not read " + MimeApps()), std::string::npos)
      << Utf16ToUtf8(report);
  EXPECT_TRUE(std::filesystem::is_fifo(MimeApps()));
}

TEST_F(RegistrationLinuxTest, EntryThatCannotBeRemovedGivesNonZero) {
  std::filesystem::create_directories(Startup() + "/inside");
  CRegistrationLinux registration(Utf8ToUtf16(program_));
  std::u16string report;
  EXPECT_NE(registration.Unregister(report), 0);
  EXPECT_NE(Utf16ToUtf8(report).find("Could not remove " + Startup()), std::string::npos)
      << Utf16ToUtf8(report);
}

TEST_F(RegistrationLinuxTest, DefaultFoldersComeFromHome) {
  env_.Unset("XDG_DATA_HOME");
  env_.Set("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
  CRegistrationLinux registration(Utf8ToUtf16(program_));
  std::u16string report;
  ASSERT_EQ(registration.Register(report), 0) << Utf16ToUtf8(report);
  EXPECT_TRUE(shelltest::Exists(Entry()));
  EXPECT_TRUE(shelltest::Exists(Startup()));
  // Absolute XDG folders need no home. (Without HOME and without them the folders are below
  // the password database's home, which a test must not write to; XdgPathsTest checks that.)
  const std::string elsewhere = home_.str() + "/elsewhere";
  env_.Set("XDG_DATA_HOME", elsewhere + "/data");
  env_.Set("XDG_CONFIG_HOME", elsewhere + "/config");
  env_.Unset("HOME");
  ASSERT_EQ(registration.Register(report), 0) << Utf16ToUtf8(report);
  EXPECT_TRUE(shelltest::Exists(elsewhere + "/data/applications/wisplets.desktop"));
  EXPECT_TRUE(shelltest::Exists(elsewhere + "/config/autostart/wisplets-startup.desktop"));
  EXPECT_NE(shelltest::ReadFile(elsewhere + "/config/mimeapps.list").find("wisplets.desktop"),
            std::string::npos);
}

// GIO reads the user's folders once per process, so this runs in a fresh process of this test
// program (a "threadsafe" death test re-runs the test there) and ends with 0 only when GIO
// finds the registered entry as the handler of the wisplets scheme.
[[noreturn]] void RegisterAndAskGio() {
  CTempFolder home;
  CScopedEnv env;
  shelltest::UsePrivateHome(env, home.path());
  env.Set("XDG_DATA_DIRS", home.str() + "/system-data");
  env.Set("XDG_CONFIG_DIRS", home.str() + "/system-config");
  // GIO checks that the program exists before it undoes "%%" in Exec, so it would reject an
  // entry for a program whose path holds "%"; this path has every other kind of quoting.
  const std::string program = home.str() + "/bin/wis \"plets\" $x";
  std::filesystem::create_directories(home.str() + "/bin");
  shelltest::WriteFile(program, "#!/bin/sh\n", 0755);
  std::u16string report;
  int code = CRegistrationLinux(Utf8ToUtf16(program)).Register(report) == 0 ? 0 : 2;
  if (code == 0) {
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme("wisplets");
    if (handler == nullptr) {
      code = 3;
    } else {
      if (std::string(g_app_info_get_id(handler)) != "wisplets.desktop") code = 4;
      g_object_unref(handler);
    }
  }
  std::error_code error;
  std::filesystem::remove_all(home.path(), error);
  std::_Exit(code);
}

TEST(RegistrationGioTest, GioFindsTheSchemeHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RegisterAndAskGio(), ::testing::ExitedWithCode(0), "");
}

TEST_F(RegistrationLinuxTest, WispletLauncherNamesTheWindowClassWhateverItsTexts) {
  CRegistrationLinux registration(Utf8ToUtf16(program_));
  const std::u16string key(32, u'a');
  WispletLauncher launcher{key, u"Mail\n[Evil]\tExec=rm -rf ~ ", u"http://a.test/x y?$q=`1`%20",
                           u""};
  ASSERT_TRUE(registration.InstallWispletLauncher(launcher));
  const std::string path =
      home_.str() + "/.local/share/applications/wisplets-" + Utf16ToUtf8(key) + ".desktop";
  const shelltest::CommandResult check = shelltest::ValidateDesktopFile(path);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output, "");
  EXPECT_EQ(Value(path, "StartupWMClass"), "wisplets-" + Utf16ToUtf8(key));
  EXPECT_EQ(Value(path, "Name"), "Mail\n[Evil]\tExec=rm -rf ~ ");
  EXPECT_EQ(Value(path, "Icon"), "wisplets");
  // The program's path holds "%", so it starts through the shell (DesktopEntry.h).
  const std::vector<std::string> argv = ExecOf(path);
  ASSERT_GE(argv.size(), 2u);
  EXPECT_EQ(argv[argv.size() - 2], program_);
  EXPECT_EQ(argv.back(), "http://a.test/x y?$q=`1`%20");

  // An unchanged launcher is not written again; a new icon is.
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(registration.InstallWispletLauncher(launcher));
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0600u) << "rewritten although nothing changed";
  launcher.iconPath = Utf8ToUtf16(home_.str() + "/icon-cache/" + Utf16ToUtf8(key) + ".ico");
  ASSERT_TRUE(registration.InstallWispletLauncher(launcher));
  EXPECT_EQ(Value(path, "Icon"), Utf16ToUtf8(launcher.iconPath));

  EXPECT_TRUE(registration.RemoveWispletLauncher(key));
  EXPECT_FALSE(shelltest::Exists(path));
  EXPECT_TRUE(registration.RemoveWispletLauncher(key)) << "a missing one is fine";

  // Key names written into the store by hand never name another file.
  for (const char16_t* bad : {u"", u"../x", u"a/b", u"a b", u"\u00e9t\u00e9"}) {
    launcher.keyName = bad;
    EXPECT_FALSE(registration.InstallWispletLauncher(launcher)) << Utf16ToUtf8(bad);
    EXPECT_FALSE(registration.RemoveWispletLauncher(bad)) << Utf16ToUtf8(bad);
  }
  EXPECT_EQ(shelltest::ListFolder(home_.str() + "/.local/share/applications"),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace wisplets
