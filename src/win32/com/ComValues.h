// Owned automation values and the COM scope of a thread: a BSTR freed when it goes, a VARIANT
// cleared when it goes, and COM initialised for as long as a scope lasts.
#pragma once

#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <string>

namespace wisplets::win32 {

// The text of a BSTR; a null BSTR is the empty text, as COM defines it.
inline std::u16string TextOfBstr(BSTR text) {
  if (!text) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

// An owned BSTR, freed when it goes.
class CBstr {
 public:
  CBstr() = default;
  explicit CBstr(const std::u16string& text)
      : value_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                 static_cast<UINT>(text.size()))) {}
  ~CBstr() { SysFreeString(value_); }
  CBstr(const CBstr&) = delete;
  CBstr& operator=(const CBstr&) = delete;

  BSTR get() const { return value_; }
  // Where a call that hands out a BSTR writes it; frees the one held first.
  BSTR* Receive() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  // The text; a null BSTR is the empty text.
  std::u16string Text() const { return TextOfBstr(value_); }

 private:
  BSTR value_ = nullptr;
};

// An owned VARIANT, cleared when it goes.
class CVariantValue {
 public:
  CVariantValue() { VariantInit(&value_); }
  ~CVariantValue() { VariantClear(&value_); }
  CVariantValue(const CVariantValue&) = delete;
  CVariantValue& operator=(const CVariantValue&) = delete;

  VARIANT* get() { return &value_; }
  const VARIANT* get() const { return &value_; }

 private:
  VARIANT value_;
};

// Initialises COM on the calling thread in `apartment` when it has not been yet, and undoes
// exactly that on the way out; a thread already in an apartment keeps it.
class CComScope {
 public:
  explicit CComScope(DWORD apartment)
      : initialised_(SUCCEEDED(CoInitializeEx(nullptr, apartment))) {}
  ~CComScope() {
    if (initialised_) CoUninitialize();
  }
  CComScope(const CComScope&) = delete;
  CComScope& operator=(const CComScope&) = delete;

 private:
  bool initialised_;
};

}  // namespace wisplets::win32
