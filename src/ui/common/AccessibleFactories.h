#pragma once

#include <QAccessible>

namespace wisp {

// Adds `factory` to the ones Qt asks for an object's accessible interface,
// once however often it is called. Call it before the first object it makes
// interfaces for is asked for: an interface, once made, is kept for its
// object.
void installAccessibleFactory(QAccessible::InterfaceFactory factory);

} // namespace wisp
