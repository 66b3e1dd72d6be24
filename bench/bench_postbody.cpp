// One getPostBody of the files named on the command line, as the program carries it out: the
// body written by the post body writer into the page interface's buffer (a sealed shared memory
// file past the frame limit), then mapped and copied into a buffer of its own, as the web
// process does to make the page's byte array. Prints one JSON line: the body's size, the
// seconds to build it and to deliver it, and the peak resident memory (VmHWM; the shared file's
// pages count while they are mapped).
//
//   bench_postbody FILE...
#include <sys/mman.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "model/Utf.h"
#include "window/PostBody.h"
#include "window/PostBodyBuffer.h"

namespace {

uint64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace wisplets;
  using Clock = std::chrono::steady_clock;
  CVariant::TextProperties names;
  std::vector<std::u16string> files;
  for (int i = 1; i < argc; ++i) {
    names.emplace_back(Utf8ToUtf16(std::to_string(i - 1)), Utf8ToUtf16("f" + std::to_string(i)));
    files.push_back(Utf8ToUtf16(argv[i]));
  }
  const auto start = Clock::now();
  CSystemPostBodyFiles system;
  CPostBodyBuffer buffer;
  const PostBodyStatus status = WritePostBody(
      ReadPostBodyContent(CVariant::Object({{u"note", u"bench"}}), CVariant::Object(names), files),
      system, buffer);
  if (status != PostBodyStatus::Built) {
    std::fprintf(stderr, "bench_postbody: the body was not built (%d)\n", static_cast<int>(status));
    return 1;
  }
  const auto built = Clock::now();

  uint64_t size = 0;
  std::vector<uint8_t> page;
  if (buffer.isShared()) {
    const auto shared = buffer.TakeShared();
    size = shared ? shared->Size() : 0;
    void* mapped =
        size ? mmap(nullptr, size, PROT_READ, MAP_SHARED, static_cast<int>(shared->handle()), 0)
             : nullptr;
    if (mapped == MAP_FAILED) return 1;
    page.resize(size);
    madvise(mapped, size, MADV_SEQUENTIAL);
    std::memcpy(page.data(), mapped, size);
    munmap(mapped, size);
  } else {
    page = std::move(buffer.bytes());
    size = page.size();
  }
  const auto delivered = Clock::now();
  const double buildSeconds = std::chrono::duration<double>(built - start).count();
  const double totalSeconds = std::chrono::duration<double>(delivered - start).count();
  std::printf("{\"body_bytes\": %" PRIu64
              ", \"build_seconds\": %.3f, \"total_seconds\": %.3f, "
              "\"peak_bytes\": %" PRIu64 ", \"shared\": %s}\n",
              size, buildSeconds, totalSeconds, PeakResidentBytes(),
              size > CPostBodyBuffer::kDefaultInlineLimit ? "true" : "false");
  return 0;
}
