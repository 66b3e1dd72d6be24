/*
 * Builds the `external` object of a page and carries each use of it to the program and back. A
 * table of member descriptions drives both halves: DefinePageInterface creates an accessor or
 * function per entry, and Invoke uses the same entry to check arguments and shape the result.
 * Invoke blocks the calling script while the client waits for the reply, then returns a value or
 * leaves an exception pending in the context. The remaining functions find out which interface a
 * page gets and compare the origins of frames.
 */
#include "linux/webext/PageInterface.h"

#include <string>
#include <vector>

#include "app/Version.h"
#include "linux/webext/ScriptValues.h"

namespace wisplets {
namespace {

// What each member's function or accessor knows; freed with the function.
struct MemberBinding {
  // Neither pointer is owned: the table entry and the client must live as long as script can reach
  // the function.
  const GateMemberInfo* info;
  uint64_t pageId;
  CGateClient* client;
};

void DeleteBinding(gpointer data) {
  delete static_cast<MemberBinding*>(data);
}

// The exception stays pending in the context and is what the script sees; the undefined value only
// gives the callback something to return. For `visible` a message reads "external.visible: the
// program does not answer".
JSCValue* Throw(JSCContext* context, const char* errorName, const GateMemberInfo& info,
                const std::string& what) {
  const std::string message = std::string("external.") + info.name + ": " + what;
  jsc_context_throw_with_name(context, errorName, message.c_str());
  return jsc_value_new_undefined(context);
}

// The answer of a window that is gone.
JSCValue* DefaultResult(JSCContext* context, const GateMemberInfo& info) {
  switch (info.result) {
    case GateResult::None:
      return jsc_value_new_undefined(context);
    case GateResult::Text:
      return NewScriptText(context, info.member == GateMember::Version ? kVersionText : u"");
    case GateResult::Bool:
      return jsc_value_new_boolean(context, TRUE);
    case GateResult::Bytes:
      return NewScriptBytes(context, {});
  }
  return jsc_value_new_undefined(context);
}

// The member's declared result type decides, not the reply: if a Bool member is answered with a
// string, the page gets the default true instead of a value of the wrong type.
JSCValue* Result(JSCContext* context, const GateMemberInfo& info, const GateReply& reply) {
  switch (info.result) {
    case GateResult::None:
      break;
    case GateResult::Text:
      if (reply.value.kind() == CVariant::Kind::String) {
        return NewScriptText(context, reply.value.stringValue());
      }
      return DefaultResult(context, info);
    case GateResult::Bool:
      if (reply.value.kind() == CVariant::Kind::Bool) {
        return jsc_value_new_boolean(context, reply.value.boolValue());
      }
      return DefaultResult(context, info);
    case GateResult::Bytes:
      if (reply.resultKind == GateReply::ResultKind::SharedBytes && reply.shared) {
        JSCValue* array = NewScriptBytes(context, *reply.shared, reply.sharedSize);
        if (array != nullptr) return array;
        // NewScriptBytes has already cleared the engine's own exception, so this one does not
        // compete with it.
        return Throw(context, "RangeError", info, "the result is too large for this page");
      }
      return NewScriptBytes(context, reply.bytes);
  }
  return jsc_value_new_undefined(context);
}

// Serves functions and property reads alike; a property read passes no argument array, which
// counts as zero arguments. The current context exists only while JavaScriptCore is running a
// callback, so this must not be called from elsewhere.
JSCValue* Invoke(const MemberBinding& binding, GPtrArray* args) {
  JSCContext* context = jsc_context_get_current();
  const GateMemberInfo& info = *binding.info;
  GateRequest request;
  request.pageId = binding.pageId;
  request.member = info.member;

  const size_t given = args == nullptr ? 0 : args->len;
  // Only missing arguments are an error. With two declared parameters and three given, the loop
  // below never looks at the third.
  if (given < info.params.size()) {
    return Throw(context, "TypeError", info, "argument not optional");
  }
  // A conversion can run page code, such as a toString that itself uses `external`. All
  // conversions therefore finish before Call starts, as the client carries one request at a time,
  // and a failure in any argument means that nothing is sent.
  for (size_t i = 0; i < info.params.size(); ++i) {
    CVariant value;
    switch (
        ConvertArgument(context, static_cast<JSCValue*>(args->pdata[i]), info.params[i], value)) {
      case ArgumentConversion::Converted:
        break;
      case ArgumentConversion::Refused:
        // Argument numbers in messages count from one, so index 1 is reported as argument 2.
        return Throw(context, "TypeError", info,
                     "type mismatch in argument " + std::to_string(i + 1));
      case ArgumentConversion::Threw:
        return jsc_value_new_undefined(context);  // the page's own exception goes on
    }
    request.args.push_back(std::move(value));
  }

  GateReply reply;
  switch (binding.client->Call(request, reply)) {
    case GateCallResult::Answered:
      break;
    case GateCallResult::TooLarge:
      return Throw(context, "RangeError", info, "the arguments are too large");
    case GateCallResult::Unavailable:
      // The version is this program's own; it needs no answer.
      if (info.member == GateMember::Version) return DefaultResult(context, info);
      return Throw(context, "Error", info, "the program does not answer");
  }
  // The exchange itself worked; from here the status tells how the program dealt with the request.
  switch (reply.status) {
    case GateStatus::Ok:
      return Result(context, info, reply);
    case GateStatus::InvalidArgument:
      return Throw(context, "TypeError", info, "invalid argument");
    case GateStatus::Failed:
      return Throw(context, "Error", info, "the window could not do it");
    case GateStatus::NoSuchPage:
      break;
  }
  return DefaultResult(context, info);
}

JSCValue* OnMethodCall(GPtrArray* args, gpointer data) {
  return Invoke(*static_cast<MemberBinding*>(data), args);
}

// Accessors are called as plain functions: the binding comes first.
JSCValue* OnPropertyGet(gpointer data) {
  return Invoke(*static_cast<MemberBinding*>(data), nullptr);
}

}  // namespace

void DefinePageInterface(JSCContext* context, uint64_t pageId, CGateClient& client,
                         PageInterfaceKind kind) {
  // Returns before touching the context, so the page's global object stays as the engine made it.
  if (kind == PageInterfaceKind::None) return;
  JSCValue* external = jsc_value_new_object(context, nullptr, nullptr);
  const std::vector<GateMemberInfo>& members =
      kind == PageInterfaceKind::Alert ? AlertGateMembers() : GateMembers();
  // Iterating by reference matters: each binding keeps the address of its table entry, and the
  // address of a loop copy would dangle after the pass.
  for (const GateMemberInfo& info : members) {
    // One binding per member, because each function or accessor frees its own through
    // DeleteBinding; sharing one would free it twice.
    auto* binding = new MemberBinding{&info, pageId, &client};
    // Read-only and permanent, as members of a dispatch object are.
    const auto flags = JSC_VALUE_PROPERTY_ENUMERABLE;
    if (info.kind == GateMemberKind::Property) {
      // The null setter is what makes the property read-only.
      jsc_value_object_define_property_accessor(external, info.name, flags, JSC_TYPE_VALUE,
                                                G_CALLBACK(OnPropertyGet), nullptr, binding,
                                                DeleteBinding);
    } else {
      JSCValue* function = jsc_value_new_function_variadic(
          context, info.name, G_CALLBACK(OnMethodCall), binding, DeleteBinding, JSC_TYPE_VALUE);
      jsc_value_object_define_property_data(external, info.name, flags, function);
      // The property holds its own reference to the function, so the local one is dropped.
      g_object_unref(function);
    }
  }
  // Neither writable nor configurable: `window.external = 1` leaves it in place, and a page
  // cannot redefine or delete it.
  JSCValue* global = jsc_context_get_global_object(context);
  // Without the enumerable flag that the members have, `external` does not show up when a page
  // lists the properties of its window.
  jsc_value_object_define_property_data(global, "external", JSCValuePropertyFlags(0), external);
  // A global that refused the definition is left as it is.
  jsc_context_clear_exception(context);
  g_object_unref(global);
  g_object_unref(external);
}

// An empty result differs from PageInterfaceKind::None: None is the program's explicit answer,
// while empty covers a failed call, a status other than Ok, a value that is not a string and an
// unknown name.
std::optional<PageInterfaceKind> AskPageInterfaceKind(uint64_t pageId, CGateClient& client) {
  GateRequest request;
  request.pageId = pageId;
  request.member = GateMember::PageInterfaceName;
  GateReply reply;
  if (client.Call(request, reply) != GateCallResult::Answered || reply.status != GateStatus::Ok ||
      reply.value.kind() != CVariant::Kind::String) {
    return std::nullopt;
  }
  if (reply.value.stringValue() == kAlertGateName) return PageInterfaceKind::Alert;
  if (reply.value.stringValue() == kBrowserGateName) return PageInterfaceKind::Browser;
  if (reply.value.stringValue() == kNoGateName) return PageInterfaceKind::None;
  return std::nullopt;
}

std::string ScriptOrigin(JSCContext* context) {
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* value = jsc_value_object_get_property(global, "origin");
  // Stays in place when the read throws or gives no string, so such a context counts as opaque and
  // IsSameOrigin rejects it.
  std::string origin = "null";
  if (jsc_context_get_exception(context) != nullptr) {
    // A leftover exception would otherwise look like the failure of a later operation in this
    // context.
    jsc_context_clear_exception(context);
  } else if (value != nullptr && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    if (text != nullptr) origin = text;
    g_free(text);
  }
  if (value != nullptr) g_object_unref(value);
  g_object_unref(global);
  return origin;
}

bool IsSameOrigin(const std::string& frameOrigin, const std::string& mainOrigin) {
  // The first two tests are needed because two empty or two "null" origins would compare equal.
  // Otherwise the texts must match exactly.
  return !frameOrigin.empty() && frameOrigin != "null" && frameOrigin == mainOrigin;
}

}  // namespace wisplets
