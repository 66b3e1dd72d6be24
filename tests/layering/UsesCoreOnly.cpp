// Compiled with the core's include path only: every core header a core file may name.
#include "app/Version.h"
#include "model/WispletInfo.h"
#include "pageapi/GateProtocol.h"
#include "platform/Services.h"
#include "window/MainDlg.h"
