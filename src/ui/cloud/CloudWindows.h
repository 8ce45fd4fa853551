#pragma once

#include "app/ModalWindowController.h"
#include "ui/common/ViewEnvironment.h"

#include <QUuid>

namespace wisp {

// The cloud views' secondary windows, each built fresh and shown through
// ModalWindowController (which closes a window already open first). An open
// window is built again after a language switch. Each uses the environment's
// cloud sync engine; the settings also its folder chooser, the history its
// file revealer.
namespace CloudWindows {

ModalWindowHandle showConfiguration(const ViewEnvironment& env); // 600 x 500
ModalWindowHandle showSignIn(const ViewEnvironment& env);        // 600 x 700
// 800 x 500, with nothing selected unless `selected` names a record.
ModalWindowHandle showHistory(const ViewEnvironment& env, const QUuid& selected = {});

} // namespace CloudWindows

} // namespace wisp
