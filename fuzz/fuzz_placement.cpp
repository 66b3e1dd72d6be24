// The stored window placement text: read, and what it reads as written and read back.
#include <cstdlib>

#include "FuzzText.h"
#include "model/Placement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wisplets;
  Placement placement;
  if (!ParsePlacement(fuzz::TextOf(data, size), placement)) return 0;
  Placement again;
  if (!ParsePlacement(FormatPlacement(placement), again)) std::abort();
  if (again.maximised != placement.maximised || again.minimised != placement.minimised ||
      again.rect.left != placement.rect.left || again.rect.top != placement.rect.top ||
      again.rect.right != placement.rect.right || again.rect.bottom != placement.rect.bottom) {
    std::abort();
  }
  return 0;
}
