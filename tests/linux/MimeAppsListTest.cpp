// Edits of mimeapps.list: the one line for the wisplets scheme changes, nothing else does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/xdg/MimeAppsList.h"

namespace wisplets {
namespace {

// The key is matched as a whole: a line for x-scheme-handler/wisplets2, or one commented out with
// #, is another line and stays.
constexpr char kType[] = "x-scheme-handler/wisplets";
// Written with a closing semicolon, as the value is a list of desktop entries.
constexpr char kId[] = "wisplets.desktop";

// Both texts are whole files, so a row also pins the lines around the edit, blank ones included.
// The label names the row in a failure.
struct Case {
  const char* label;
  std::string before;
  std::string after;
};

// The new line goes below the group's last entry, ahead of the blank line that ends the group; a
// missing group is added at the end, after a blank line unless the file is empty. The first line
// for the key is rewritten where it stands, its old list dropped, and later ones are removed,
// though a repeated group keeps its header.
TEST(MimeAppsListTest, SetDefaultApplication) {
  const std::vector<Case> cases = {
      {"empty file", "", "[Default Applications]\nx-scheme-handler/wisplets=wisplets.desktop;\n"},
      {"no default group",
       "# mine\n[Added Associations]\nx-scheme-handler/wisplets=other.desktop;\n",
       "# mine\n[Added Associations]\nx-scheme-handler/wisplets=other.desktop;\n\n"
       "[Default Applications]\nx-scheme-handler/wisplets=wisplets.desktop;\n"},
      {"group with other keys, then another group",
       "[Default Applications]\ntext/html=firefox.desktop;\n\n[Added "
       "Associations]\nimage/png=eog.desktop;\n",
       "[Default Applications]\ntext/html=firefox.desktop;\n"
       "x-scheme-handler/wisplets=wisplets.desktop;\n\n[Added "
       "Associations]\nimage/png=eog.desktop;\n"},
      {"existing line replaced in place",
       "[Default Applications]\na/b=x.desktop;\nx-scheme-handler/wisplets = "
       "old.desktop;\nc/d=y.desktop;\n",
       "[Default Applications]\na/b=x.desktop;\nx-scheme-handler/wisplets=wisplets.desktop;\n"
       "c/d=y.desktop;\n"},
      {"duplicates removed, also in a repeated group",
       "[Default Applications]\nx-scheme-handler/wisplets=a.desktop;\n[Other]\nk=v\n"
       "[Default Applications]\nx-scheme-handler/wisplets=b.desktop;\n",
       "[Default Applications]\nx-scheme-handler/wisplets=wisplets.desktop;\n[Other]\nk=v\n"
       "[Default Applications]\n"},
      {"similar keys and comments stay",
       "[Default Applications]\n# x-scheme-handler/wisplets=no.desktop;\n"
       "x-scheme-handler/wisplets2=keep.desktop;\n",
       "[Default Applications]\n# x-scheme-handler/wisplets=no.desktop;\n"
       "x-scheme-handler/wisplets2=keep.desktop;\nx-scheme-handler/wisplets=wisplets.desktop;\n"},
      {"no final line feed", "[Default Applications]\ntext/html=f.desktop;",
       "[Default "
       "Applications]\ntext/html=f.desktop;\nx-scheme-handler/wisplets=wisplets.desktop;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SetDefaultApplication(c.before, kType, kId), c.after);
    // Setting it again changes nothing.
    EXPECT_EQ(SetDefaultApplication(c.after, kType, kId), c.after);
  }
}

// Only this id leaves the list: other.desktop;wisplets.desktop;more.desktop becomes
// other.desktop;more.desktop; with the closing semicolon added. The line itself goes once no id is
// left. A last line without a line feed stays that way here, while setting a default ends it
// first.
TEST(MimeAppsListTest, RemoveDefaultApplication) {
  const std::vector<Case> cases = {
      {"only ours",
       "[Default Applications]\na/b=x.desktop;\nx-scheme-handler/wisplets=wisplets.desktop;\n",
       "[Default Applications]\na/b=x.desktop;\n"},
      {"ours among others",
       "[Default "
       "Applications]\nx-scheme-handler/wisplets=other.desktop;wisplets.desktop;more.desktop\n",
       "[Default Applications]\nx-scheme-handler/wisplets=other.desktop;more.desktop;\n"},
      {"another program's line stays",
       "[Default Applications]\nx-scheme-handler/wisplets=other.desktop;\n",
       "[Default Applications]\nx-scheme-handler/wisplets=other.desktop;\n"},
      {"other groups stay", "[Added Associations]\nx-scheme-handler/wisplets=wisplets.desktop;\n",
       "[Added Associations]\nx-scheme-handler/wisplets=wisplets.desktop;\n"},
      {"no final line feed kept",
       "# c\n[Default Applications]\nx-scheme-handler/wisplets=wisplets.desktop;\nz/z=z.desktop",
       "# c\n[Default Applications]\nz/z=z.desktop"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(RemoveDefaultApplication(c.before, kType, kId), c.after);
  }
}

}  // namespace
}  // namespace wisplets
