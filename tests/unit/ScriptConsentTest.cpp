// The consent to a downloaded extension script on its own: this window's answers, the stored
// agreement by the script's MD5, and the open question.
#include <gtest/gtest.h>

#include <string>

#include "SiteWindowFixture.h"
#include "model/AppStore.h"
#include "model/Md5.h"
#include "model/Utf.h"
#include "window/ScriptConsent.h"

namespace wisplets {
namespace {

using State = CScriptConsent::State;
using testing::SiteWindowTest;

constexpr char16_t kAddress[] = u"wisplets://ext.test/mail.wsp.js";

class ScriptConsentTest : public SiteWindowTest {
 protected:
  ScriptConsentTest() {
    info_.keyName = KeyNameOf(kAddress);
    // The accented letter is one UTF-16 unit but two UTF-8 bytes, so a digest taken over the wrong
    // encoding would not match.
    info_.script = u"fromTheWeb();\u00e9";
  }
  static std::u16string Digest(const std::u16string& script) {
    const std::string hex = Md5Hex(Utf16ToUtf8(script));
    return std::u16string(hex.begin(), hex.end());
  }
  std::u16string StoredConsent() { return Stored(kAddress, u"script_consent"); }

  CWispletInfo info_;
};

TEST_F(ScriptConsentTest, OnlyAnAgreementToThisVeryTextIsFoundInTheStore) {
  // A new CScriptConsent holds no answer of its own, so these results can come only from the
  // store.
  EXPECT_EQ(CScriptConsent().Find(info_), State::Unasked);
  Store(kAddress, u"script_consent", Digest(u"// an older text"));
  EXPECT_EQ(CScriptConsent().Find(info_), State::Unasked);
  // The digest is that of the UTF-8 bytes, in lower-case hexadecimal.
  Store(kAddress, u"script_consent", Digest(info_.script));
  EXPECT_EQ(CScriptConsent().Find(info_), State::Agreed);
}

TEST_F(ScriptConsentTest, AnAgreementIsStoredARefusalOnlyKeptForTheWindow) {
  struct Case {
    const char* name;
    Consent answer;
    State found;
    std::u16string stored;
    State nextStart;
  } cases[] = {
      {"agreed", Consent::Agreed, State::Agreed, Digest(info_.script), State::Agreed},
      {"refused", Consent::Refused, State::Refused, u"", State::Unasked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one store; without this reset the digest stored by the agreed row could still
    // be there in the refused row.
    Store(kAddress, u"script_consent", u"");
    CScriptConsent consent;
    consent.BeginQuestion();
    EXPECT_EQ(consent.Find(info_), State::Asking);
    consent.Answer(info_, c.answer);
    EXPECT_EQ(consent.Find(info_), c.found);
    EXPECT_EQ(StoredConsent(), c.stored);
    // A second object stands for the next start: the stored digest still gives Agreed, while the
    // refusal left nothing behind and gives Unasked.
    EXPECT_EQ(CScriptConsent().Find(info_), c.nextStart);
  }
}

TEST_F(ScriptConsentTest, AChangedScriptIsUnaskedAgainInTheSameWindow) {
  CScriptConsent consent;
  consent.Answer(info_, Consent::Agreed);
  // The key name stays the same and only the text changes, so neither the window's answer nor the
  // stored digest may count for it.
  info_.script = u"somethingElse();";
  EXPECT_EQ(consent.Find(info_), State::Unasked);
}

TEST_F(ScriptConsentTest, AnAgreementTheStoreCannotKeepStillHoldsForTheWindow) {
  registry_.broken = true;
  CScriptConsent consent;
  consent.Answer(info_, Consent::Agreed);
  // Nothing could be stored, so this answer has to come from the object's own memory.
  EXPECT_EQ(consent.Find(info_), State::Agreed);
  // The registry works again before the read, so an empty text means the write was lost, not that
  // the read failed.
  registry_.broken = false;
  EXPECT_EQ(StoredConsent(), u"");
}

}  // namespace
}  // namespace wisplets
