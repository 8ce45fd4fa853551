#pragma once

#include <QString>

namespace wisp {

// A few texts are written out in the code rather than named by a key ("Git
// commit", the "%d:00" hour pattern). They are looked up by their literal in
// the string tables, so a language can translate them, and show as written
// where its table has no entry.
QString localizedLiteral(const QString& literal);

} // namespace wisp
