// Downloads one address to a file with the program's own transfer (DownloadUrlToFile over the
// libcurl transport) and prints how long it took and the process's peak memory, for
// bench/bench_download.sh to set beside curl's figures.
//
//   bench_download URL OUTPUT_FILE
//   -> "bytes=N seconds=S max_rss_kib=K ok=1"
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "linux/net/CurlTransport.h"
#include "model/Utf.h"
#include "net/Http.h"
#include "platform/Services.h"

int main(int argc, char** argv) {
  using namespace wisplets;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL OUTPUT_FILE\n", argv[0]);
    return 2;
  }
  CCurlTransport transport;
  Services services;
  services.transport = &transport;
  CScopedServices scoped(services);

  const auto start = std::chrono::steady_clock::now();
  const bool ok = DownloadUrlToFile(Utf8ToUtf16(argv[1]), Utf8ToUtf16(argv[2]));
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  std::error_code error;
  const auto bytes = std::filesystem::file_size(argv[2], error);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("bytes=%llu seconds=%.4f max_rss_kib=%ld ok=%d\n",
              static_cast<unsigned long long>(error ? 0 : bytes), elapsed.count(), usage.ru_maxrss,
              ok ? 1 : 0);
  return ok ? 0 : 1;
}
