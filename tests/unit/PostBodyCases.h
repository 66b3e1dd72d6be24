// The post body cases that both the byte-for-byte test (PostBodyTest.cpp) and the test that
// reads each body back with a real multipart parser (tests/linux) go through: the page's two
// objects, the dropped files and the body expected from them.
#pragma once

#include <string>
#include <vector>

#include "model/Variant.h"

namespace wisplets::testing {

// The boundary as the body's bytes carry it.
#define WISPLETS_TEST_B "----------------{8C4D2E7A1F9B3E5D6A0C4B8F2E7D1A9C5B3F}--"

struct DroppedFileCase {
  std::u16string path;
  std::string bytes;
  bool openable = true;  // false: the file cannot be opened when the body is built
};

struct PostBodyCase {
  const char* name;
  CVariant::TextProperties formVars;
  CVariant::TextProperties fileVarNames;  // an array's elements, named "0", "1", ...
  std::vector<DroppedFileCase> files;
  std::string expected;
  // False where a name holds a quote or a line break: written as it is, no parser can read the
  // header back the same, so only the bytes are compared.
  bool parserReadsNamesBack = true;
};

// The content types the cases' file names have.
inline std::u16string CaseContentType(const std::u16string& extension) {
  if (extension == u".pdf") return u"application/pdf";
  if (extension == u".txt") return u"text/plain";
  if (extension == u".png") return u"image/png";
  return u"";
}

inline std::vector<PostBodyCase> PostBodyCases() {
  // NUL, bytes that are no UTF-8, line breaks and the boundary text (not at the start of a
  // line: there it would end the part for any reader, as the boundary is fixed).
  const std::string binary("\x00\xFF\r\nx--" WISPLETS_TEST_B "\r\n\x7F", 66);
  std::vector<PostBodyCase> cases = {
      {"NothingGivesAnEmptyBody", {}, {}, {}, ""},
      {"NamesWithoutFilesGiveNoParts", {}, {{u"0", u"f1"}}, {}, ""},
      {"FilesWithoutNamesGiveNoParts", {}, {}, {{u"/d/a.txt", "A"}}, ""},
      {"ValuesAreSortedByName",
       {{u"b", u"2"}, {u"a", u"1"}},
       {},
       {},
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
      {"UpperCaseSortsBeforeLowerCase",
       {{u"a", u"y"}, {u"B", u"x"}},
       {},
       {},
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"B\"\r\n\r\nx\r\n"
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\ny\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
      {"AnEmptyValueStillHasItsPart",
       {{u"e", u""}},
       {},
       {},
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
      {"ValuesComeBeforeFiles",
       {{u"id", u"1024"}},
       {{u"0", u"upload"}},
       {{u"/home/u/docs/report.pdf", "%PDF-1.4"}},
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n1024\r\n"
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"report.pdf\"\r\n"
       "Content-Type: application/pdf\r\n\r\n%PDF-1.4\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
      {"ThreeFilesAndTwoNamesGiveTwoParts",
       {},
       {{u"0", u"f1"}, {u"1", u"f2"}},
       {{u"/d/one.txt", "1"}, {u"/d/two.png", "22"}, {u"/d/three.txt", "333"}},
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"f1\"; filename=\"one.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\n1\r\n"
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"f2\"; filename=\"two.png\"\r\n"
       "Content-Type: image/png\r\n\r\n22\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
      {"OneFileAndTwoNamesGiveOnePart",
       {},
       {{u"0", u"f1"}, {u"1", u"f2"}},
       {{u"/d/one.txt", "1"}},
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"f1\"; filename=\"one.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\n1\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
      {"AnUnknownExtensionGivesAnEmptyType",
       {},
       {{u"0", u"f"}},
       {{u"/d/README", "read me"}},
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"README\"\r\n"
       "Content-Type: \r\n\r\nread me\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
      {"FileBytesAreCopiedAsTheyAre",
       {},
       {{u"0", u"bin"}},
       {{u"/d/blob", binary}},
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"bin\"; filename=\"blob\"\r\n"
       "Content-Type: \r\n\r\n" +
           binary +
           "\r\n"
           "--" WISPLETS_TEST_B "--\r\n"},
      {"AnEmptyFileHasAnEmptyPart",
       {},
       {{u"0", u"f"}},
       {{u"/d/empty.txt", ""}},
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"empty.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\n\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
      {"AFileThatCannotBeOpenedKeepsItsHeaders",
       {},
       {{u"0", u"gone"}, {u"1", u"kept"}},
       {{u"/d/gone.txt", "", false}, {u"/d/kept.txt", "K"}},
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"gone\"; filename=\"gone.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\n\r\n"
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"kept\"; filename=\"kept.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\nK\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
      {"NamesAndValuesAreWrittenAsTheyAre",
       {{u"a\"b", u"x\r\ny\""}},
       {{u"0", u"f\"\n"}},
       {{u"/d/q\"uote.txt", "q"}},
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"a\"b\"\r\n\r\nx\r\ny\"\r\n"
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"f\"\n\"; filename=\"q\"uote.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\nq\r\n"
       "--" WISPLETS_TEST_B "--\r\n",
       false},
  };
#ifndef _WIN32
  // The narrow code page is UTF-8 here; on Windows it is the ANSI code page.
  const std::vector<PostBodyCase> utf8 = {
      // By UTF-16 code unit: U+FF01 comes after the surrogates of U+1F600, though its UTF-8
      // bytes (EF ...) come before theirs (F0 ...).
      {"ValuesAreSortedByUtf16CodeUnits",
       {{u"\uFF01", u"4"}, {u"\U0001F600", u"3"}, {u"\u00E9", u"2"}, {u"z", u"1"}},
       {},
       {},
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"z\"\r\n\r\n1\r\n"
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"\xC3\xA9\"\r\n\r\n2\r\n"
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"\xF0\x9F\x98\x80\"\r\n\r\n3\r\n"
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"\xEF\xBC\x81\"\r\n\r\n4\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
      {"NonAsciiNamesAreWrittenInUtf8",
       {{u"gr\u00FC\u00DFe", u"\u65E5\u672C"}},
       {{u"0", u"\u00E4"}},
       {{u"/d/\u00FC.txt", "u"}},
       "--" WISPLETS_TEST_B "\r\nContent-Disposition: form-data; name=\"gr\xC3\xBC\xC3\x9F"
       "e\"\r\n\r\n"
       "\xE6\x97\xA5\xE6\x9C\xAC\r\n"
       "--" WISPLETS_TEST_B
       "\r\nContent-Disposition: form-data; name=\"\xC3\xA4\"; filename=\"\xC3\xBC.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\nu\r\n"
       "--" WISPLETS_TEST_B "--\r\n"},
  };
  cases.insert(cases.end(), utf8.begin(), utf8.end());
#endif
  return cases;
}

}  // namespace wisplets::testing
