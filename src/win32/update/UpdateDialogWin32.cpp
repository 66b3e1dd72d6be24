#include "win32/update/UpdateDialogWin32.h"

#include <shellapi.h>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "model/Settings.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "net/Http.h"
#include "platform/Log.h"
#include "platform/UserInterface.h"
#include "platform/win32/WideText.h"
#include "update/UpdateDialog.h"
#include "win32/icons/IconDecoderWin32.h"
#include "win32/res/ResourceIds.h"
#include "win32/ui/Dialog.h"
#include "win32/ui/WindowMailbox.h"
#include "win32/update/InstallerTrust.h"

namespace wisplets::win32 {
namespace {

// Posted by the download when it is done; lParam owns a CInstallerDownload.
constexpr UINT kDownloadDoneMessage = WM_APP + 1;

// The heading band: white, from the top down to y = 55, an etched line below it in the strip
// down to y = 57, and the two heading lines at x = 10, y = 10 (bold) and y = 30.
constexpr LONG kBandBottom = 55;
constexpr LONG kSeparatorBottom = 57;
constexpr LONG kTextLeft = 10;
constexpr LONG kFirstLineTop = 10;
constexpr LONG kSecondLineTop = 30;

constexpr wchar_t kFailureCaption[] = L"Wisplets";
constexpr wchar_t kDownloadFailed[] =
    L"For some odd reason the download has failed, please try again later";

// The reply came over plain HTTP; what Install downloads and starts is decided by the
// signature check, never by the address. Only web addresses are fetched.
bool IsInstallerAddress(const std::u16string& url) {
  return EndsWithNoCase(url, u".exe") &&
         (StartsWithNoCase(url, u"http://") || StartsWithNoCase(url, u"https://"));
}

// What the download thread hands back: the file, held against changes since it was checked,
// and the check's verdict.
struct CInstallerDownload {
  bool downloaded = false;
  std::unique_ptr<CHeldInstaller> file;
  InstallerVerdict verdict;
};

CInstallerDownload DownloadInstaller(const std::u16string& url, const std::u16string& publisher) {
  CInstallerDownload result;
  const std::u16string path = MakeTempFileName() + u".exe";
  result.downloaded = DownloadUrlToFile(url, path);
  if (!result.downloaded) {
    Log(LogLevel::Warning, "the update's installer could not be downloaded");
    return result;
  }
  result.file = std::make_unique<CHeldInstaller>(path);
  result.verdict = VerifyInstaller(*result.file, publisher);
  return result;
}

// Where the download thread delivers its result: the dialog's window while it is open, nobody
// once it has gone.
using CMailbox = CWindowMailbox<CInstallerDownload>;

class CUpdateDialogWin32 : public CDialogImpl<CUpdateDialogWin32> {
 public:
  static CMessageMap<CUpdateDialogWin32> MessageMap();

  CUpdateDialogWin32(HINSTANCE resources, const UpdateOffer& offer, IShell* shell)
      : resources_(resources), logic_(offer, shell) {}
  ~CUpdateDialogWin32() override {
    if (mailbox_) mailbox_->Close();
  }

  INT_PTR Run() { return DoModal(resources_, IDD_UPDATE, nullptr, 0); }

 private:
  LRESULT OnInitDialog(CMessage& message);
  LRESULT OnEraseBackground(CMessage& message);
  LRESULT OnCtlColorStatic(CMessage& message);
  LRESULT OnDestroy(CMessage& message);
  LRESULT OnInstall(CMessage& message);
  LRESULT OnLater(CMessage& message);
  LRESULT OnDownloadDone(CMessage& message);

  void DrawHeading(HDC dc, const RECT& band);

  HINSTANCE resources_;
  CUpdateDlg logic_;
  std::shared_ptr<CMailbox> mailbox_;
};

CMessageMap<CUpdateDialogWin32> CUpdateDialogWin32::MessageMap() {
  static const CMessageEntry<CUpdateDialogWin32> kEntries[] = {
      OnMessage(WM_INITDIALOG, &CUpdateDialogWin32::OnInitDialog),
      OnMessage(WM_ERASEBKGND, &CUpdateDialogWin32::OnEraseBackground),
      OnMessage(WM_CTLCOLORSTATIC, &CUpdateDialogWin32::OnCtlColorStatic),
      OnMessage(WM_DESTROY, &CUpdateDialogWin32::OnDestroy),
      OnMessage(kDownloadDoneMessage, &CUpdateDialogWin32::OnDownloadDone),
      OnCommand(IDOK, &CUpdateDialogWin32::OnInstall),
      OnCommand(IDCANCEL, &CUpdateDialogWin32::OnLater),
  };
  return MessageMapOf(kEntries);
}

LRESULT CUpdateDialogWin32::OnInitDialog(CMessage&) {
  SendMessageW(hwnd(), WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(ProgramIcon(IconSize::Big, resources_)));
  SendMessageW(hwnd(), WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(ProgramIcon(IconSize::Natural, resources_)));
  // The message is the service host's text, shown as it came: an "&" in it is no mnemonic.
  const HWND text = Item(IDC_UPDATE_TEXT);
  SetWindowLongW(text, GWL_STYLE, GetWindowLongW(text, GWL_STYLE) | SS_NOPREFIX);
  SetWindowTextW(text, ToWide(logic_.Message()).c_str());
  return TRUE;  // the focus goes to Install, the first control
}

LRESULT CUpdateDialogWin32::OnEraseBackground(CMessage& message) {
  const HDC dc = reinterpret_cast<HDC>(message.wParam);
  RECT client = {};
  GetClientRect(hwnd(), &client);
  RECT band = client;
  band.bottom = kBandBottom;
  RECT body = client;
  body.top = kBandBottom;

  const HBRUSH bodyBrush = reinterpret_cast<HBRUSH>(
      SendMessageW(hwnd(), WM_CTLCOLORSTATIC, message.wParam, reinterpret_cast<LPARAM>(hwnd())));
  if (bodyBrush) FillRect(dc, &body, bodyBrush);
  FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT separator = {client.left, kBandBottom, client.right, kSeparatorBottom};
  DrawEdge(dc, &separator, EDGE_ETCHED, BF_BOTTOM);
  DrawHeading(dc, band);
  return TRUE;  // erased: the system must not erase again
}

void CUpdateDialogWin32::DrawHeading(HDC dc, const RECT& band) {
  const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0));
  LOGFONTW face = {};
  HFONT bold = nullptr;
  if (dialogFont && GetObjectW(dialogFont, sizeof(face), &face) == sizeof(face)) {
    face.lfWeight = FW_BOLD;
    bold = CreateFontIndirectW(&face);
  }
  const HGDIOBJ saved = SelectObject(dc, bold ? static_cast<HGDIOBJ>(bold) : dialogFont);
  const int savedMode = SetBkMode(dc, TRANSPARENT);

  // The version is the service host's text: no "&" in it may turn into an underline.
  RECT text = band;
  text.left = kTextLeft;
  text.top = kFirstLineTop;
  const std::wstring heading = ToWide(logic_.Heading());
  DrawTextW(dc, heading.c_str(), static_cast<int>(heading.size()), &text, DT_NOPREFIX);

  if (dialogFont) SelectObject(dc, dialogFont);
  text.top = kSecondLineTop;
  const std::wstring tagline = ToWide(kUpdateDialogTagline);
  DrawTextW(dc, tagline.c_str(), static_cast<int>(tagline.size()), &text, DT_NOPREFIX);

  SetBkMode(dc, savedMode);
  SelectObject(dc, saved);
  if (bold) DeleteObject(bold);
}

// The program's icon stands in the white band: its control gets the band's white, every
// other static (and the dialog's own body) the usual background.
LRESULT CUpdateDialogWin32::OnCtlColorStatic(CMessage& message) {
  const HWND control = reinterpret_cast<HWND>(message.lParam);
  if (control && control != hwnd() &&
      (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    SetBkColor(reinterpret_cast<HDC>(message.wParam), RGB(255, 255, 255));
    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
  }
  message.handled = false;
  return 0;
}

LRESULT CUpdateDialogWin32::OnDestroy(CMessage& message) {
  if (mailbox_) mailbox_->Close();
  message.handled = false;
  return 0;
}

LRESULT CUpdateDialogWin32::OnInstall(CMessage&) {
  if (mailbox_) return 0;  // a download is under way
  const std::u16string url = logic_.offer().url;
  if (!IsInstallerAddress(url)) {
    logic_.Install();
    EndDialog(0);
    return 0;
  }
  // The download runs on a thread of its own, so the windows of this thread go on while it
  // lasts; Later still closes the dialog, and the download's result is then dropped.
  auto mailbox = std::make_shared<CMailbox>(hwnd(), kDownloadDoneMessage);
  try {
    std::thread([mailbox, url, publisher = GetSetting(Setting::UpdatePublisher)] {
      mailbox->Deliver(std::make_unique<CInstallerDownload>(DownloadInstaller(url, publisher)));
    }).detach();
  } catch (const std::exception&) {
    // No thread to download with: Install stays as it was, and the user can try again.
    Log(LogLevel::Warning, "the update's download could not start");
    return 0;
  }
  mailbox_ = std::move(mailbox);
  EnableWindow(Item(IDOK), FALSE);
  return 0;
}

LRESULT CUpdateDialogWin32::OnDownloadDone(CMessage& message) {
  const std::unique_ptr<CInstallerDownload> result = CMailbox::Take(message.lParam);
  if (result && result->downloaded && result->verdict.trust == InstallerTrust::Trusted) {
    // Started while it is still held, so that what runs is what was checked. The file stays
    // in the temporary folder.
    const std::wstring path = ToWide(result->file->path());
    const HINSTANCE started =
        ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOW);
    if (reinterpret_cast<INT_PTR>(started) <= 32) {
      Log(LogLevel::Warning, "the update's installer did not start (%ld)",
          static_cast<long>(reinterpret_cast<INT_PTR>(started)));
    }
  } else {
    std::wstring text = kDownloadFailed;
    if (result && result->downloaded) {
      const std::u16string reason =
          RefusalReason(result->verdict, GetSetting(Setting::UpdatePublisher));
      if (!reason.empty()) text += L"\n\n" + ToWide(reason);
    }
    MessageBoxW(hwnd(), text.c_str(), kFailureCaption, MB_OK | MB_ICONERROR);
  }
  EndDialog(0);
  return 0;
}

LRESULT CUpdateDialogWin32::OnLater(CMessage&) {
  EndDialog(0);
  return 0;
}

}  // namespace

INT_PTR RunUpdateDialog(HINSTANCE resources, const UpdateOffer& offer, IShell* shell) {
  CUpdateDialogWin32 dialog(resources, offer, shell);
  // What the dialog says, for whoever looks into an update that was or was not offered.
  Log(LogLevel::Debug, "the update dialog offers version \"%s\"",
      Utf16ToUtf8(offer.version).c_str());
  return dialog.Run();
}

CUpdateDialogPresenterWin32::CUpdateDialogPresenterWin32(IUserInterface& ui, HINSTANCE resources,
                                                         IShell* shell)
    : ui_(ui), state_(std::make_shared<CState>()) {
  state_->resources = resources;
  state_->shell = shell;
}

CUpdateDialogPresenterWin32::~CUpdateDialogPresenterWin32() = default;

void CUpdateDialogPresenterWin32::Present(const UpdateOffer& offer) {
  // Always through the loop, never at once: this may run on the UI thread itself, inside a
  // caller that holds the presenter's lock.
  ui_.RunLater(0, [state = std::weak_ptr<CState>(state_), offer] {
    const std::shared_ptr<CState> alive = state.lock();
    if (!alive) return;
    if (RunUpdateDialog(alive->resources, offer, alive->shell) == -1) {
      Log(LogLevel::Warning, "the update dialog could not be shown (error %lu)",
          static_cast<unsigned long>(GetLastError()));
    }
  });
}

}  // namespace wisplets::win32
