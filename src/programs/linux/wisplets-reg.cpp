// wisplets-reg: the reg-style command for the Linux settings store (tools/RegTool.h).
#include <cstdio>
#include <string>
#include <vector>

#include "linux/store/SqliteRegistry.h"
#include "model/Utf.h"
#include "tools/RegTool.h"

namespace {

void Write(std::FILE* stream, const std::u16string& text) {
  const std::string bytes = wisplets::Utf16ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(wisplets::Utf8ToUtf16(argv[i]));

  const std::unique_ptr<wisplets::IRegistry> registry = wisplets::CSqliteRegistry::OpenDefault();
  std::u16string out;
  std::u16string err;
  const int status = wisplets::RunRegTool(args, *registry, out, err);
  Write(stdout, out);
  Write(stderr, err);
  return status;
}
