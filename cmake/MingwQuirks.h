// What the mingw-w64 headers of Debian 12 (mingw-w64 10) lack or get wrong, declared in this
// one place. The Windows sources that need one of these include this header (the Windows
// targets have cmake/ on their include path); nothing else belongs here.
#pragma once

#include <oleauto.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// oleaut32 has exported both since Windows Vista and liboleaut32.a has their import entries,
// but oleauto.h does not declare them. Under Wine both write to HKLM\Software\Classes (the
// machine's HKEY_CLASSES_ROOT), not to the user's classes; on Windows they write the user's.
HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* typeLibrary, OLECHAR* fullPath,
                                      OLECHAR* helpFolder);
HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libraryId, WORD majorVersion, WORD minorVersion,
                                        LCID locale, SYSKIND kind);

#ifdef __cplusplus
}
#endif
