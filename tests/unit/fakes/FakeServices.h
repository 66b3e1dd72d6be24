// Recording fakes of the transport and the shell, for unit tests of portable logic.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/Shell.h"
#include "platform/Transport.h"

namespace wisplets::testing {

// Answers requests from a table of bodies keyed by "host:port/path"; records every request.
class CFakeTransport : public ITransport {
 public:
  struct Reply {
    bool answered = true;
    std::string body;
  };

  bool Get(const HttpRequest& request, IBodySink& sink) override {
    requests.push_back(request);
    const auto it = replies.find(Key(request));
    if (it == replies.end()) return false;  // nobody there: no answer
    if (!it->second.answered) return false;
    const std::string& body = it->second.body;
    // Hand the body over in small chunks, as a real transfer does.
    for (size_t at = 0; at < body.size(); at += chunkSize) {
      const size_t n = std::min(chunkSize, body.size() - at);
      if (!sink.Write(reinterpret_cast<const uint8_t*>(body.data() + at), n)) break;
    }
    return true;
  }

  static std::u16string Key(const HttpRequest& request) {
    return request.host + u":" + PortText(request.port) + u"/" + request.path;
  }
  static std::u16string PortText(uint16_t port) {
    std::u16string text;
    do {
      text.insert(text.begin(), static_cast<char16_t>(u'0' + port % 10));
      port /= 10;
    } while (port);
    return text;
  }

  void Serve(const std::u16string& hostPortPath, std::string body) {
    replies[hostPortPath] = Reply{true, std::move(body)};
  }

  std::map<std::u16string, Reply> replies;
  std::vector<HttpRequest> requests;
  size_t chunkSize = 7;
};

class CFakeShell : public IShell {
 public:
  bool LaunchSelf(const std::u16string& parameters) override {
    launches.push_back(parameters);
    return true;
  }
  bool OpenAddress(const std::u16string& address) override {
    opened.push_back(address);
    return true;
  }
  long WriteShortcut(const std::u16string& target, const std::u16string& arguments,
                     const std::u16string& description, const std::u16string& linkPath,
                     const std::u16string& iconPath) override {
    shortcuts.push_back({target, arguments, description, linkPath, iconPath});
    return shortcutResult;
  }

  struct Shortcut {
    std::u16string target, arguments, description, linkPath, iconPath;
  };
  std::vector<std::u16string> launches;
  std::vector<std::u16string> opened;
  std::vector<Shortcut> shortcuts;
  long shortcutResult = 0;
};

}  // namespace wisplets::testing
