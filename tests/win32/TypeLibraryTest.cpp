// The type library inside wisplets.exe, as pages see it: its identity, every member of the two
// page interfaces with its id, kind and parameter types, and IDispatch served from it.
#include <gtest/gtest.h>
#include <oaidl.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ProgramRunnerWin32.h"
#include "WispletsLib.h"
#include "app/ServerModule.h"
#include "win32/com/ComObject.h"
#include "win32/com/ComPtr.h"
#include "win32/com/Dispatch.h"
#include "win32/com/ProgramIds.h"
#include "win32/com/TypeLibrary.h"

namespace wisplets {
namespace {

using win32::CComObject;
using win32::CComPtr;
using win32::CDispatchImpl;

// A parameter or result type as text: "BSTR*", "long", "double", "VARIANT", "VARIANT*".
std::string TypeText(const TYPEDESC& type) {
  switch (type.vt) {
    case VT_PTR:
      // Each level of indirection adds one star: a pointer description holds the type it points to
      // in lptdesc, so a BSTR* parameter recurses once into VT_BSTR and comes back as "BSTR*".
      return TypeText(*type.lptdesc) + "*";
    case VT_BSTR:
      return "BSTR";
    case VT_I4:
      return "long";
    case VT_R8:
      return "double";
    case VT_VARIANT:
      return "VARIANT";
    case VT_HRESULT:
      return "HRESULT";
    default:
      // A type not listed here still gives a distinct text, such as "vt11" for VT_BOOL, so a
      // mismatch names the type that was found.
      return "vt" + std::to_string(type.vt);
  }
}

// One function of an interface, copied into plain values so that it outlives the FUNCDESC it was
// read from.
struct Member {
  std::string name;
  DISPID id;
  INVOKEKIND kind;
  // In order; an [out, retval] parameter ends in " retval".
  std::vector<std::string> parameters;
};

// Keeps the low byte of each character, which is faithful for ASCII text only. A null BSTR gives
// an empty string, and reading stops at the first NUL.
std::string Narrow(const BSTR text) {
  std::string result;
  for (const wchar_t* c = text; c && *c; ++c) result += static_cast<char>(*c);
  return result;
}

// Reads the functions in index order, which is what lets the tests compare by position. If the
// attributes can't be read the list is empty, and a function that can't be read is left out;
// either way the size check in ExpectMembers sees it.
std::vector<Member> MembersOf(ITypeInfo* info) {
  std::vector<Member> members;
  TYPEATTR* attributes = nullptr;
  if (FAILED(info->GetTypeAttr(&attributes))) return members;
  for (UINT i = 0; i < attributes->cFuncs; ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(info->GetFuncDesc(i, &function))) continue;
    Member member;
    BSTR name = nullptr;
    // The name is a string the caller must free. It stays null if the call fails, which both
    // Narrow and SysFreeString accept.
    info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
    member.name = Narrow(name);
    SysFreeString(name);
    member.id = function->memid;
    member.kind = function->invkind;
    for (SHORT p = 0; p < function->cParams; ++p) {
      const ELEMDESC& parameter = function->lprgelemdescParam[p];
      std::string text = TypeText(parameter.tdesc);
      // The flag tells a result from an ordinary pointer argument: getValue lists "long" and then
      // "VARIANT* retval".
      if (parameter.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) text += " retval";
      member.parameters.push_back(text);
    }
    // Script results travel in the retval parameter, so the function itself has to return an
    // HRESULT. A non-fatal check lets the releases below still run.
    EXPECT_EQ(TypeText(function->elemdescFunc.tdesc), "HRESULT") << member.name;
    members.push_back(member);
    // The type info owns the description and must get it back; the member holds copies by now.
    info->ReleaseFuncDesc(function);
  }
  info->ReleaseTypeAttr(attributes);
  return members;
}

void ExpectMembers(REFIID iid, const std::vector<Member>& expected) {
  CComPtr<ITypeInfo> info;
  ASSERT_TRUE(SUCCEEDED(win32::LoadInterfaceTypeInfo(testing::ProgramPath(), iid, info)));
  const std::vector<Member> members = MembersOf(info.get());
  // Has to stop here on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(members.size(), expected.size());
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(members[i].name, expected[i].name);
    EXPECT_EQ(members[i].id, expected[i].id);
    EXPECT_EQ(members[i].kind, expected[i].kind);
    EXPECT_EQ(members[i].parameters, expected[i].parameters);
  }
}

TEST(TypeLibraryTest, TheLibraryIsWispletsLib10) {
  CComPtr<ITypeLib> library;
  ASSERT_TRUE(SUCCEEDED(win32::LoadProgramTypeLibrary(testing::ProgramPath(), library)));
  BSTR name = nullptr;
  BSTR help = nullptr;
  // Index -1 asks for the documentation of the library itself; 0 and up would name one of its
  // types.
  ASSERT_TRUE(SUCCEEDED(library->GetDocumentation(-1, &name, &help, nullptr, nullptr)));
  EXPECT_EQ(Narrow(name), "WispletsLib");
  EXPECT_EQ(Narrow(help), "Wisplets 1.0 Type Library");
  SysFreeString(name);
  SysFreeString(help);
  TLIBATTR* attributes = nullptr;
  ASSERT_TRUE(SUCCEEDED(library->GetLibAttr(&attributes)));
  EXPECT_TRUE(IsEqualGUID(attributes->guid, win32::kTypeLibraryId));
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  EXPECT_EQ(attributes->wMinorVerNum, 0);
  library->ReleaseTLibAttr(attributes);
}

TEST(TypeLibraryTest, BrowserGateMembersInVtableOrder) {
  const INVOKEKIND get = INVOKE_PROPERTYGET;
  const INVOKEKIND call = INVOKE_FUNC;
  // Position and id are checked separately: verify comes right after ensureVisible, although its
  // id jumps from 110 to 200.
  ExpectMembers(IID_IBrowserGate2,
                {
                    {"version", 100, get, {"VARIANT* retval"}},
                    {"visible", 101, get, {"VARIANT* retval"}},
                    {"setValue", 102, call, {"long", "BSTR*"}},
                    {"getValue", 103, call, {"long", "VARIANT* retval"}},
                    {"setIcon", 104, call, {"BSTR*"}},
                    {"addMenuItem", 105, call, {"BSTR*", "BSTR*", "long"}},
                    {"clearMenuItems", 106, call, {}},
                    {"notify", 107, call, {"BSTR*", "long", "long", "double", "VARIANT"}},
                    {"navigate", 108, call, {"BSTR*"}},
                    {"getPostBody", 109, call, {"VARIANT", "VARIANT", "VARIANT* retval"}},
                    {"ensureVisible", 110, call, {}},
                    {"verify", 200, call, {"VARIANT"}},
                });
}

TEST(TypeLibraryTest, AlertGateMembersInVtableOrder) {
  // Ids belong to their interface: 101 is close here but visible in IBrowserGate2. The address is
  // a plain BSTR here, while navigate there takes a BSTR*.
  ExpectMembers(IID_IAlertGate, {
                                    {"close", 101, INVOKE_FUNC, {}},
                                    {"navigateWisplet", 102, INVOKE_FUNC, {"BSTR"}},
                                    {"ensureVisible", 103, INVOKE_FUNC, {}},
                                });
}

// A page interface served through the library: records what reaches it.
class CRecordingAlertGate : public CDispatchImpl<IAlertGate> {
 public:
  void* InterfaceFor(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, IID_IAlertGate)) {
      // IAlertGate derives from the other two interfaces, so one pointer answers for all three.
      // The cast comes before the conversion to void*, which would otherwise lose the choice of
      // base.
      return static_cast<IAlertGate*>(this);
    }
    return nullptr;
  }
  HRESULT STDMETHODCALLTYPE close() override {
    calls += "close;";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE navigateWisplet(BSTR url) override {
    calls += "navigate " + Narrow(url) + ";";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ensureVisible() override {
    calls += "ensureVisible;";
    return S_OK;
  }
  std::string calls;
};

// The id starts as DISPID_UNKNOWN; a caller that expects the lookup to fail passes `result` to see
// the HRESULT.
DISPID IdOf(IDispatch* dispatch, const wchar_t* name, HRESULT* result = nullptr) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT got = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (result) *result = got;
  return id;
}

// Copies the VARIANT structures but not the strings they point to, so the caller still owns and
// clears its arguments.
HRESULT Call(IDispatch* dispatch, DISPID id, std::vector<VARIANT> arguments) {
  // Arguments go in reverse order, as scripts pass them.
  std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
  DISPPARAMS parameters = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VARIANT result;
  // Invoke may fail without writing a result, and VariantClear needs a valid VARIANT even then.
  VariantInit(&result);
  UINT argumentError = 0;
  const HRESULT got = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                       &parameters, &result, nullptr, &argumentError);
  VariantClear(&result);
  return got;
}

TEST(TypeLibraryTest, PagesCallMembersByNameThroughTheLibrary) {
  // The count is shared by the whole process, so the test compares against this starting value and
  // not against zero.
  const long locksBefore = CServerModule::Instance().LockCount();
  auto* object = CComObject<CRecordingAlertGate>::Create();
  ASSERT_TRUE(object->LoadTypeInfo(testing::ProgramPath(), IID_IAlertGate));
  CComPtr<IDispatch> dispatch;
  ASSERT_TRUE(SUCCEEDED(
      object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Receive()))));
  EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore + 1);

  UINT count = 0;
  ASSERT_TRUE(SUCCEEDED(dispatch->GetTypeInfoCount(&count)));
  EXPECT_EQ(count, 1u);
  // Script names are matched without regard to case.
  EXPECT_EQ(IdOf(dispatch.get(), L"close"), 101);
  EXPECT_EQ(IdOf(dispatch.get(), L"NavigateWisplet"), 102);
  EXPECT_EQ(IdOf(dispatch.get(), L"ensureVisible"), 103);
  HRESULT unknown = S_OK;
  // Only the HRESULT matters here, so the returned id is dropped.
  IdOf(dispatch.get(), L"openEverything", &unknown);
  EXPECT_EQ(unknown, DISP_E_UNKNOWNNAME);

  VARIANT url;
  VariantInit(&url);
  url.vt = VT_BSTR;
  url.bstrVal = SysAllocString(L"http://example.invalid/a");
  EXPECT_EQ(Call(dispatch.get(), 102, {url}), S_OK);
  // A number where text is declared is converted, as scripts rely on.
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 42;
  // Invoke converts the VT_I4 to the declared BSTR, so the object records "navigate 42".
  EXPECT_EQ(Call(dispatch.get(), 102, {number}), S_OK);
  EXPECT_EQ(Call(dispatch.get(), 101, {}), S_OK);
  // The two failures differ: 999 names no member, while 102 exists but gets none of its one
  // argument. Neither reaches the object, so the record below has three entries.
  EXPECT_EQ(Call(dispatch.get(), 999, {}), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(dispatch.get(), 102, {}), DISP_E_BADPARAMCOUNT);
  VariantClear(&url);
  EXPECT_EQ(object->calls, "navigate http://example.invalid/a;navigate 42;close;");

  // `object` is a plain pointer kept alive by this reference, so its record is read before the
  // release. The lock count returning to its start shows that the object is gone.
  dispatch.Release();
  EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore);
}

}  // namespace
}  // namespace wisplets
