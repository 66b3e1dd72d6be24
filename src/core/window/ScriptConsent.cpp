// Stored layout this module adds to a Wisplet's key (AppStore.h has the rest):
//
//   Software\Veltrix\Wisplets\Wisplets\<key name>
//     "script_consent"  REG_SZ  the MD5 (32 lower-case hexadecimal digits) of the UTF-8 bytes
//                               of the downloaded extension script the user agreed to run;
//                               missing until the user agrees
#include "window/ScriptConsent.h"

#include "model/AppStore.h"
#include "model/Md5.h"
#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

constexpr char16_t kConsentValue[] = u"script_consent";

std::string DigestOf(const CWispletInfo& info) {
  return Md5Hex(Utf16ToUtf8(info.script));
}

std::u16string Wide(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace

CScriptConsent::State CScriptConsent::Find(const CWispletInfo& info) {
  const std::string digest = DigestOf(info);
  const auto known = answers_.find(digest);
  if (known != answers_.end()) {
    return known->second == Consent::Agreed ? State::Agreed : State::Refused;
  }
  if (ReadRegString(info.OpenWispletKey(), kConsentValue) == Wide(digest)) {
    answers_[digest] = Consent::Agreed;
    return State::Agreed;
  }
  return asking_ ? State::Asking : State::Unasked;
}

void CScriptConsent::Answer(const CWispletInfo& info, Consent consent) {
  asking_ = false;
  const std::string digest = DigestOf(info);
  answers_[digest] = consent;
  if (consent != Consent::Agreed) return;
  if (!info.OpenWispletKey().SetString(kConsentValue, Wide(digest))) {
    Log(LogLevel::Warning,
        "cannot store the consent to a Wisplet's extension script; the next "
        "start asks again");
  }
}

}  // namespace wisplets
