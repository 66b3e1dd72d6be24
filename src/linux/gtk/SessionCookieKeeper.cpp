/*
 * Copies session cookies between a web context's cookie jar and a file through WebKit's
 * asynchronous calls. Both directions start a heap-allocated CookieJob, ask the jar for its
 * cookies and go on in a callback: a save filters and writes them, a restore adds the kept ones
 * that are absent. The callbacks and the timer share the job by raw pointer, and Finish alone
 * decides when it is freed. They need a running main loop, so a caller that waits for `done` must
 * keep iterating it.
 */
#include "linux/gtk/SessionCookieKeeper.h"

#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <cerrno>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "model/SessionCookieFile.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

// One budget for the whole job: in a restore it covers both reading the jar and adding the
// cookies.
constexpr guint kCookieTimeoutMs = 3000;

// One save or restore under way: it holds the context until the network process answered, or
// the time-out ran out, whichever comes first.
struct CookieJob {
  WebKitWebContext* context = nullptr;
  std::string path;
  std::function<void()> done;
  guint timeout = 0;
  // Raised before a request and lowered first thing in its callback; while it is above zero a
  // callback still holds the job's address, so the job must not be freed.
  int pending = 0;  // answers still to come
  bool finished = false;
  std::vector<SessionCookie> kept;  // a restore's cookies
};

// May run more than once for a job: the first call stops the timer and runs `done`, and the call
// that finds no answers pending frees the job. If the time runs out with 2 answers pending, `done`
// runs now, the next answer leaves the job alive at 1, and the last one deletes it at 0. The job
// may be gone on return, so callers must not touch it afterwards.
void Finish(CookieJob* job) {
  if (!job->finished) {
    job->finished = true;
    if (job->timeout != 0) g_source_remove(job->timeout);
    job->timeout = 0;
    if (job->done) job->done();
  }
  if (job->pending > 0) return;
  g_object_unref(job->context);
  delete job;
}

gboolean OnTimeout(gpointer data) {
  auto* job = static_cast<CookieJob*>(data);
  // Returning G_SOURCE_REMOVE already ends this source; clearing the id keeps Finish from removing
  // it a second time.
  job->timeout = 0;
  Log(LogLevel::Warning, "The web view did not hand over its cookies in time");
  Finish(job);
  return G_SOURCE_REMOVE;
}

CookieJob* StartJob(WebKitWebContext* context, const std::string& path,
                    std::function<void()> done) {
  auto* job = new CookieJob;
  // The reference keeps the context alive until Finish drops it, even if the caller lets go of its
  // own first.
  job->context = WEBKIT_WEB_CONTEXT(g_object_ref(context));
  job->path = path;
  job->done = std::move(done);
  job->timeout = g_timeout_add(kCookieTimeoutMs, OnTimeout, job);
  return job;
}

SameSite SameSiteOf(SoupCookie* cookie) {
  switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_NONE:
      return SameSite::None;
    case SOUP_SAME_SITE_POLICY_STRICT:
      return SameSite::Strict;
    default:
      return SameSite::Lax;
  }
}

SoupSameSitePolicy PolicyOf(SameSite sameSite) {
  switch (sameSite) {
    case SameSite::None:
      return SOUP_SAME_SITE_POLICY_NONE;
    case SameSite::Strict:
      return SOUP_SAME_SITE_POLICY_STRICT;
    case SameSite::Lax:
      break;
  }
  return SOUP_SAME_SITE_POLICY_LAX;
}

// Building a std::string from a null pointer is undefined, so null becomes empty text.
std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

// The caller owns the returned list and hands it to FreeCookies, which frees the cookies as well
// as the list.
GList* TakeCookies(GObject* manager, GAsyncResult* result) {
  GError* error = nullptr;
  GList* cookies =
      webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
  if (error) {
    Log(LogLevel::Warning, "The web view's cookies could not be read: %s", error->message);
    g_error_free(error);
  }
  return cookies;
}

void FreeCookies(GList* cookies) {
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

void OnSaveCookies(GObject* manager, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<CookieJob*>(data);
  --job->pending;
  GList* cookies = TakeCookies(manager, result);
  // The time ran out and `done` has already run, so a late answer no longer touches the file; it
  // only frees its list and lets Finish release the job.
  if (job->finished) {
    FreeCookies(cookies);
    Finish(job);
    return;
  }
  std::vector<SessionCookie> session;
  for (GList* item = cookies; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    // A cookie with an expiry date is kept by WebKit's own database; no date marks a session
    // cookie.
    if (soup_cookie_get_expires(cookie)) continue;
    SessionCookie kept;
    kept.domain = Text(soup_cookie_get_domain(cookie));
    kept.path = Text(soup_cookie_get_path(cookie));
    kept.name = Text(soup_cookie_get_name(cookie));
    kept.value = Text(soup_cookie_get_value(cookie));
    kept.secure = soup_cookie_get_secure(cookie);
    kept.httpOnly = soup_cookie_get_http_only(cookie);
    kept.sameSite = SameSiteOf(cookie);
    if (!kept.domain.empty()) session.push_back(std::move(kept));
  }
  FreeCookies(cookies);
  const std::u16string file = Utf8ToUtf16(job->path);
  if (session.empty()) {
    // A file that is already absent is the wanted result, so ENOENT is not logged.
    if (g_remove(job->path.c_str()) != 0 && errno != ENOENT) {
      Log(LogLevel::Warning, "Cannot remove the session cookie file: %s", g_strerror(errno));
    }
  } else {
    std::u16string reason;
    if (!platform::WriteWholeFile(file, FormatSessionCookies(session),
                                  platform::FileAccess::OwnerOnly, &reason)) {
      Log(LogLevel::Warning, "Cannot keep the session cookies: %s", Utf16ToUtf8(reason).c_str());
    }
  }
  Finish(job);
}

void OnCookieAdded(GObject* manager, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<CookieJob*>(data);
  --job->pending;
  GError* error = nullptr;
  if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error)) {
    // The error may quote the cookie; only the fact is logged.
    Log(LogLevel::Info, "A kept session cookie was refused by the web view");
  }
  g_clear_error(&error);
  // With 3 cookies being added, the answers take the count from 3 to 0 and only the last one
  // finishes the job. After a time-out each answer calls Finish, which still frees nothing before
  // the count is 0.
  if (job->pending == 0 || job->finished) Finish(job);
}

void OnRestoreCookies(GObject* manager, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<CookieJob*>(data);
  --job->pending;
  GList* cookies = TakeCookies(manager, result);
  // Domain, path and name together identify a cookie, so one already in the jar wins over the kept
  // copy, whatever its value.
  std::set<std::tuple<std::string, std::string, std::string>> held;
  for (GList* item = cookies; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    held.emplace(Text(soup_cookie_get_domain(cookie)), Text(soup_cookie_get_path(cookie)),
                 Text(soup_cookie_get_name(cookie)));
  }
  FreeCookies(cookies);
  if (job->finished) {
    Finish(job);
    return;
  }
  WebKitCookieManager* jar = WEBKIT_COOKIE_MANAGER(manager);
  for (const SessionCookie& kept : job->kept) {
    if (held.count({kept.domain, kept.path, kept.name}) != 0) continue;
    // A maximum age of -1 makes a cookie without an expiry date, so it is a session cookie again
    // and the next save picks it up.
    SoupCookie* cookie = soup_cookie_new(kept.name.c_str(), kept.value.c_str(), kept.domain.c_str(),
                                         kept.path.c_str(), -1);
    soup_cookie_set_secure(cookie, kept.secure);
    soup_cookie_set_http_only(cookie, kept.httpOnly);
    soup_cookie_set_same_site_policy(cookie, PolicyOf(kept.sameSite));
    // The answers come through the main loop, not during this loop, so the count cannot fall to 0
    // while cookies are still being added.
    ++job->pending;
    webkit_cookie_manager_add_cookie(jar, cookie, nullptr, OnCookieAdded, job);
    soup_cookie_free(cookie);
  }
  // When the jar held all the kept cookies, no OnCookieAdded will follow, so the job has to finish
  // here.
  if (job->pending == 0) Finish(job);
}

}  // namespace

void SaveSessionCookies(WebKitWebContext* context, const std::string& path,
                        std::function<void()> done) {
  WebKitCookieManager* jar = context ? webkit_web_context_get_cookie_manager(context) : nullptr;
  // Here `done` runs before the function returns, so a caller must be ready for it at once; no job
  // or timer exists yet.
  if (!jar || path.empty()) {
    if (done) done();
    return;
  }
  CookieJob* job = StartJob(context, path, std::move(done));
  ++job->pending;
  webkit_cookie_manager_get_all_cookies(jar, nullptr, OnSaveCookies, job);
}

void RestoreSessionCookies(WebKitWebContext* context, const std::string& path,
                           std::function<void()> done) {
  WebKitCookieManager* jar = context ? webkit_web_context_get_cookie_manager(context) : nullptr;
  std::vector<uint8_t> bytes;
  // The file is read before the jar is asked, so nothing usable in it means no request at all. A
  // read that fails, as for a file that does not exist, is not logged.
  const platform::ReadOutcome read =
      jar && !path.empty()
          ? platform::ReadFileBytesUpTo(Utf8ToUtf16(path), kMaxSessionCookieFileBytes, bytes)
          : platform::ReadOutcome::Failed;
  std::optional<std::vector<SessionCookie>> kept;
  if (read == platform::ReadOutcome::TooLarge) {
    Log(LogLevel::Warning, "The session cookie file is too large: its cookies are not restored");
  } else if (read == platform::ReadOutcome::Read) {
    kept = ParseSessionCookies(std::string(bytes.begin(), bytes.end()));
    if (!kept) {
      Log(LogLevel::Warning,
          "The session cookie file is cut short or not one of this program's: its cookies are "
          "not restored");
    }
  }
  if (!kept || kept->empty()) {
    if (done) done();
    return;
  }
  CookieJob* job = StartJob(context, path, std::move(done));
  job->kept = std::move(*kept);
  ++job->pending;
  webkit_cookie_manager_get_all_cookies(jar, nullptr, OnRestoreCookies, job);
}

}  // namespace wisplets
