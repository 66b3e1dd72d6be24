#include "linux/host/HostIdentity.h"

#include "model/Md5.h"

namespace wisplets {

std::string HostApplicationId(const std::string& storePath, const std::string& display) {
  // A bus name element may not start with a digit; the fixed prefix keeps the digest inside an
  // element that starts with a letter.
  return "com.veltrix.Wisplets.H" + Md5Hex(storePath + "\n" + display).substr(0, 16);
}

}  // namespace wisplets
