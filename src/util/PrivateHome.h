#pragma once

#include <QString>

namespace wisp {

// Points this process's home and XDG folders (config, data, cache, state,
// runtime) into `home` and `runtime`, making them (the runtime folder
// owner-only), drops XDG_DOCUMENTS_DIR so Documents is `home`/Documents, and
// fixes the locale to C.UTF-8. For the tests and benchmarks, which must never
// touch the user's own settings, store or histories.
void usePrivateHome(const QString& home, const QString& runtime);

} // namespace wisp
