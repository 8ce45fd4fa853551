#pragma once

#include "store/Entities.h"

#include <QString>

#include <optional>

namespace wisp {

// The version label as project lists show it: trimmed, a leading "v"/"V"
// dropped; none when nothing is left.
std::optional<QString> displayVersion(const Project& project);
std::optional<QString> displayVersion(const std::optional<QString>& version);

} // namespace wisp
