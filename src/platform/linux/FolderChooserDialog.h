#pragma once

#include "platform/FolderChooser.h"

namespace wisp {

// The folder chooser as a modal QFileDialog (folders only, one selection),
// belonging to the window that asked.
class FolderChooserDialog final : public FolderChooser {
public:
    std::optional<QString> chooseDirectory(const Request& request) override;
};

} // namespace wisp
