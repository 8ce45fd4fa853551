/*
 * Hands each caller a separate X11 input source, which the caller owns.
 */
#include "platform/InputActivity.h"

#include "platform/x11/X11InputActivity.h"

namespace wisp {

std::unique_ptr<InputActivitySource> createSystemInputActivitySource()
{
    return std::make_unique<X11InputActivity>();
}

} // namespace wisp
