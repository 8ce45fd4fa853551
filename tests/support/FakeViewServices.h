#pragma once

#include "fakes/FakeLaunchAtLogin.h"
#include "fakes/FakeNotificationCenter.h"
#include "fakes/RegistryFakes.h"
#include "ui/common/ViewEnvironment.h"

namespace wisp::test {

// The desktop services a view reaches through its environment (folder
// chooser, file revealer, notification centre, launch at login), as the
// fakes tests inspect.
struct FakeViewServices {
    FakeFolderChooser chooser;
    FakeFileRevealer revealer;
    FakeNotificationCenter notifications;
    FakeLaunchAtLogin launchAtLogin;

    // `env` with its services set to these fakes.
    ViewEnvironment environment(ViewEnvironment env = {})
    {
        env.folderChooser = &chooser;
        env.fileRevealer = &revealer;
        env.notificationCenter = &notifications;
        env.launchAtLogin = &launchAtLogin;
        return env;
    }
};

} // namespace wisp::test
