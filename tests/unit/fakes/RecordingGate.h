// A page interface that records every call it gets, for tests of the bridge between pages and
// the window. It keeps the preference text like a window does, so getValue returns what
// setValue stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Variant.h"
#include "window/BrowserGate.h"

namespace wisplets::testing {

// Each override appends its name and arguments to one shared list and then, where it returns
// something, answers from public fields a test can set beforehand. Because the members share that
// list, it also shows the order of calls across them, while CallsTo picks out those of one member.
// Apart from the stored preference text, no call changes what a later one returns.
class CRecordingGate : public IBrowserGate2 {
 public:
  // The arguments stand in parameter order; the sink given to getPostBody is left out.
  struct Call {
    std::string member;
    std::vector<CVariant> args;
  };

  std::u16string version() override {
    Record("version", {});
    return versionText;
  }
  bool visible() override {
    Record("visible", {});
    return isVisible;
  }
  // The session flag is recorded but selects nothing: after setValue(1, u"a"), getValue(0) returns
  // u"a" too.
  void setValue(int32_t isSession, const std::u16string& value) override {
    Record("setValue", {CVariant::Int32(isSession), CVariant::String(value)});
    stored = value;
  }
  std::u16string getValue(int32_t isSession) override {
    Record("getValue", {CVariant::Int32(isSession)});
    return stored;
  }
  void setIcon(const std::u16string& url) override { Record("setIcon", {CVariant::String(url)}); }
  void addMenuItem(const std::u16string& title, const std::u16string& action,
                   int32_t disabled) override {
    Record("addMenuItem",
           {CVariant::String(title), CVariant::String(action), CVariant::Int32(disabled)});
  }
  void clearMenuItems() override { Record("clearMenuItems", {}); }
  void notify(const std::u16string& content, int32_t width, int32_t height, double delay,
              const CVariant& transparent) override {
    Record("notify", {CVariant::String(content), CVariant::Int32(width), CVariant::Int32(height),
                      CVariant::Double(delay), transparent});
  }
  void navigate(const std::u16string& url) override { Record("navigate", {CVariant::String(url)}); }
  PostBodyStatus getPostBody(const CVariant& formVars, const CVariant& fileVarNames,
                             IPostBodySink& body) override {
    Record("getPostBody", {formVars, fileVarNames});
    // A preset status other than Built returns before the sink is touched, though the call is
    // already recorded.
    if (postBodyStatus != PostBodyStatus::Built) return postBodyStatus;
    // Three bytes give Begin(3) and one Write of 3; an empty body gives Begin(0) and no Write.
    // False from either becomes StoreFailed.
    return body.Begin(postBody.size()) &&
                   (postBody.empty() || body.Write(postBody.data(), postBody.size()))
               ? PostBodyStatus::Built
               : PostBodyStatus::StoreFailed;
  }
  void ensureVisible() override { Record("ensureVisible", {}); }
  void verify(const CVariant& value) override { Record("verify", {value}); }

  // The calls of one member, oldest first.
  std::vector<Call> CallsTo(const std::string& member) const {
    std::vector<Call> found;
    for (const Call& call : calls) {
      if (call.member == member) found.push_back(call);
    }
    return found;
  }

  std::u16string versionText = u"1.92b";
  bool isVisible = true;
  std::u16string stored;
  std::vector<uint8_t> postBody;
  PostBodyStatus postBodyStatus = PostBodyStatus::Built;
  std::vector<Call> calls;

 private:
  void Record(const char* member, std::vector<CVariant> args) {
    calls.push_back({member, std::move(args)});
  }
};

}  // namespace wisplets::testing
