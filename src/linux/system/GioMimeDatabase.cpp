#include "linux/system/GioMimeDatabase.h"

#include <gio/gio.h>

#include "model/Utf.h"

namespace wisplets {
namespace {

// What GIO answers when no pattern matched.
constexpr char kUnknownType[] = "application/octet-stream";

}  // namespace

std::u16string CGioMimeDatabase::ContentTypeForExtension(const std::u16string& extension) {
  if (extension.size() < 2 || extension[0] != u'.') return {};
  std::u16string lowered = extension;
  for (char16_t& u : lowered) {
    if (u == u'/' || u == u'\0') return {};
    if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u - u'A' + u'a');
  }
  const std::string name = "x" + Utf16ToUtf8(lowered);

  // GIO calls a pattern match "uncertain" whenever more than one pattern fits, even when one of
  // them weighs more (".html" is text/html at 80 and application/xhtml+xml at 50). Its choice
  // is still the best the patterns give, so only "no match at all" counts as unknown here.
  gboolean uncertain = FALSE;
  gchar* contentType = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
  if (contentType == nullptr) return {};
  gchar* mimeType = g_content_type_get_mime_type(contentType);
  g_free(contentType);
  if (mimeType == nullptr) return {};
  std::u16string result;
  if (g_strcmp0(mimeType, kUnknownType) != 0) result = Utf8ToUtf16(mimeType);
  g_free(mimeType);
  return result;
}

}  // namespace wisplets
