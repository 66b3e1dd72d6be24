// The user's consent to a Wisplet's downloaded extension script. Such a script is code from the
// web that runs in every page of the Wisplet with the page interface at hand, so it runs only
// with the user's consent to that very text: the consent is kept as the text's MD5, and a
// changed script asks again.
#pragma once

#include <map>
#include <string>

#include "model/WispletInfo.h"

namespace wisplets {

enum class Consent { Refused, Agreed };

class CScriptConsent {
 public:
  enum class State {
    Agreed,
    Refused,  // in this window: the next start asks again
    Unasked,
    Asking,  // a question is open (a modal one: other pages may load meanwhile)
  };

  // The consent to the extension script of `info`: this window's answer, else the agreement
  // stored in the Wisplet's key, else Asking while a question is open, else Unasked.
  State Find(const CWispletInfo& info);

  // A question about the script is open until Answer.
  void BeginQuestion() { asking_ = true; }
  // Keeps the user's answer for this window. An agreement is also stored, so the next start runs
  // the script without asking; a refusal is not.
  void Answer(const CWispletInfo& info, Consent consent);

 private:
  // The answers by the MD5 (lower-case hexadecimal) of the script's UTF-8 text.
  std::map<std::string, Consent> answers_;
  bool asking_ = false;
};

}  // namespace wisplets
