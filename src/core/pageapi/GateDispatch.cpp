/*
 * Turns one decoded request into one interface call and packs the outcome into a reply. The
 * GateTarget overload answers the interface name query and the popup members itself and hands the
 * rest to the IBrowserGate2 overload. Both look up the member's table row and match the arguments
 * against it before any call, which is why the cases below can index the arguments and read their
 * values without further checks. No state is kept between requests.
 */
#include "pageapi/GateDispatch.h"

#include <utility>

#include "window/PostBodyBuffer.h"

namespace wisplets {
namespace {

// Kinds have to match exactly, with no conversion: an Int32 argument for a Double parameter is
// refused, so numbers must already have the declared kind when they arrive. Values accepts
// anything here because the object check for getPostBody follows in ExecuteGateRequest.
bool Matches(GateParam param, const CVariant& arg) {
  switch (param) {
    case GateParam::Text:
      return arg.kind() == CVariant::Kind::String;
    case GateParam::Int32:
      return arg.kind() == CVariant::Kind::Int32;
    case GateParam::Double:
      return arg.kind() == CVariant::Kind::Double;
    case GateParam::Variant:
    case GateParam::Values:
      return true;
  }
  return false;
}

bool ArgumentsMatch(const GateMemberInfo& info, const std::vector<CVariant>& args) {
  // Comparing the counts first keeps both indexes in range and rules out optional arguments:
  // notify needs exactly five.
  if (args.size() != info.params.size()) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (!Matches(info.params[i], args[i])) return false;
  }
  return true;
}

GateReply Status(GateStatus status) {
  GateReply reply;
  reply.status = status;
  return reply;
}

// Sets the value alone; status and result kind stay as a new GateReply has them.
GateReply Value(CVariant value) {
  GateReply reply;
  reply.value = std::move(value);
  return reply;
}

// A body that does not fit in a reply frame goes in a shared memory file beside it.
GateReply PostBody(IBrowserGate2& gate, const CVariant& formVars, const CVariant& fileVarNames) {
  // The buffer lives only in this function, so its content is moved or taken out before the
  // return.
  CPostBodyBuffer body;
  if (gate.getPostBody(formVars, fileVarNames, body) != PostBodyStatus::Built) {
    return Status(GateStatus::Failed);
  }
  GateReply reply;
  if (body.isShared()) {
    reply.resultKind = GateReply::ResultKind::SharedBytes;
    reply.shared = body.TakeShared();
    // EncodeGateReply refuses a SharedBytes reply without memory, so a missing one becomes Failed
    // here and the page still gets an answer.
    if (!reply.shared) return Status(GateStatus::Failed);
  } else {
    reply.resultKind = GateReply::ResultKind::Bytes;
    reply.bytes = std::move(body.bytes());
  }
  return reply;
}

}  // namespace

GateReply ExecuteGateRequest(const GateTarget& target, const GateRequest& request) {
  const GateMemberInfo* info = FindGateMember(static_cast<uint16_t>(request.member));
  // The lookup covers the members of both interfaces. A popup member sent by a site window's page
  // therefore passes here and gets NoSuchPage below, but with wrong arguments it gets
  // InvalidArgument first.
  if (info == nullptr || !ArgumentsMatch(*info, request.args)) {
    return Status(GateStatus::InvalidArgument);
  }
  switch (request.member) {
    case GateMember::PageInterfaceName:
      if (target.alert != nullptr) return Value(CVariant::String(kAlertGateName));
      if (target.browser != nullptr) return Value(CVariant::String(kBrowserGateName));
      if (target.withheld) return Value(CVariant::String(kNoGateName));
      return Status(GateStatus::NoSuchPage);
    case GateMember::AlertClose:
    case GateMember::AlertNavigateWisplet:
    case GateMember::AlertEnsureVisible:
      if (target.alert == nullptr) return Status(GateStatus::NoSuchPage);
      if (request.member == GateMember::AlertClose) target.alert->close();
      if (request.member == GateMember::AlertNavigateWisplet) {
        // The table row declares one Text parameter, so args[0] exists and is a string.
        target.alert->navigateWisplet(request.args[0].stringValue());
      }
      if (request.member == GateMember::AlertEnsureVisible) target.alert->ensureVisible();
      return Status(GateStatus::Ok);
    default:
      // The callee repeats the lookup and the match because it can also be called directly. For a
      // popup's page, browser is null and the call ends in NoSuchPage once the arguments pass.
      return ExecuteGateRequest(target.browser, request);
  }
}

GateReply ExecuteGateRequest(IBrowserGate2* gate, const GateRequest& request) {
  const GateMemberInfo* info = FindGateMember(static_cast<uint16_t>(request.member));
  if (info == nullptr || !ArgumentsMatch(*info, request.args)) {
    return Status(GateStatus::InvalidArgument);
  }
  // The window reads the two objects' values for a post body; anything else is the page's
  // mistake, whether or not a window still answers.
  const auto& a = request.args;
  if (request.member == GateMember::GetPostBody &&
      (a[0].kind() != CVariant::Kind::Object || a[1].kind() != CVariant::Kind::Object)) {
    return Status(GateStatus::InvalidArgument);
  }
  // Stands after the argument checks, so a malformed request gets InvalidArgument even when no
  // window answers.
  if (gate == nullptr) return Status(GateStatus::NoSuchPage);
  switch (request.member) {
    case GateMember::Version:
      return Value(CVariant::String(gate->version()));
    case GateMember::Visible:
      return Value(CVariant::Bool(gate->visible()));
    case GateMember::SetValue:
      gate->setValue(a[0].int32Value(), a[1].stringValue());
      break;
    case GateMember::GetValue:
      return Value(CVariant::String(gate->getValue(a[0].int32Value())));
    case GateMember::SetIcon:
      gate->setIcon(a[0].stringValue());
      break;
    case GateMember::AddMenuItem:
      gate->addMenuItem(a[0].stringValue(), a[1].stringValue(), a[2].int32Value());
      break;
    case GateMember::ClearMenuItems:
      gate->clearMenuItems();
      break;
    case GateMember::Notify:
      gate->notify(a[0].stringValue(), a[1].int32Value(), a[2].int32Value(), a[3].doubleValue(),
                   a[4]);
      break;
    case GateMember::Navigate:
      gate->navigate(a[0].stringValue());
      break;
    case GateMember::GetPostBody:
      return PostBody(*gate, a[0], a[1]);
    case GateMember::EnsureVisible:
      gate->ensureVisible();
      break;
    case GateMember::Verify:
      gate->verify(a[0]);
      break;
    // Not members of this interface: the page has none such.
    case GateMember::AlertClose:
    case GateMember::AlertNavigateWisplet:
    case GateMember::AlertEnsureVisible:
    case GateMember::PageInterfaceName:
      return Status(GateStatus::NoSuchPage);
  }
  // Members that return nothing break out of the switch to here, and Ok then says only that the
  // call was made.
  return Status(GateStatus::Ok);
}

}  // namespace wisplets
