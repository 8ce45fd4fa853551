#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace wisp::test {

// Runs `check` with the interface (texts and fonts) in each of the eleven
// languages, then puts English back.
void inEveryLanguage(const std::function<void(const QString& code)>& check);

// The secondary window once it shows and is laid out; null when none shows. Guarded, and to be held so: the product closes some
// windows itself (after a save, a success), and lets them go.
QPointer<QWidget> openWindow();

// Closes the open secondary window and lets it go, so that the next one is
// the only one.
void closeWindow();

} // namespace wisp::test
