/*
 * Decides from the time of the previous process end alone whether a page is loaded again or gives
 * way to a message, and builds that message as HTML. Carrying out the decision is left to the
 * caller.
 */
#include "window/PageRecovery.h"

namespace wisplets {
namespace {

// `text` with the characters that mean something in HTML text and in quoted attribute values
// replaced by references.
std::u16string EscapeHtml(const std::u16string& text) {
  std::u16string escaped;
  escaped.reserve(text.size());
  for (const char16_t c : text) {
    switch (c) {
      case u'&':
        escaped += u"&amp;";
        break;
      case u'<':
        escaped += u"&lt;";
        break;
      case u'>':
        escaped += u"&gt;";
        break;
      case u'"':
        escaped += u"&quot;";
        break;
      case u'\'':
        escaped += u"&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

CPageRecovery::Action CPageRecovery::OnProcessGone(Time now) {
  // The first end has no predecessor, so it gives Reload. The comparison is strict: ends exactly
  // 60 s apart both give Reload.
  const bool again = lastGone_ && now - *lastGone_ < kQuietTime;
  // Stored whatever the answer, so the minute counts from the latest end: ends at 0, 50 and 100 s
  // give Reload, ShowMessage, ShowMessage.
  lastGone_ = now;
  return again ? Action::ShowMessage : Action::Reload;
}

std::u16string StoppedPageHtml(const std::u16string& address) {
  const std::u16string link = EscapeHtml(address);
  return std::u16string(u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
         kStoppedPageTitle +
         u"</title></head>\n"
         u"<body style=\"font-family: sans-serif; margin: 2em;\">\n"
         u"<h1 style=\"font-size: 1.3em;\">" +
         kStoppedPageTitle +
         u"</h1>\n"
         u"<p>The page of this Wisplet stopped working twice within a minute, so it was not "
         u"loaded again.</p>\n"
         u"<p><a id=\"reload\" href=\"" +
         link + u"\">Load the page again</a></p>\n</body></html>\n";
}

}  // namespace wisplets
