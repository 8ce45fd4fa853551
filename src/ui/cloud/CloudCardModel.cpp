/*
 * Offers the sync outcome text only while sync is enabled.
 */
#include "ui/cloud/CloudCardModel.h"

namespace wisp {

std::optional<QString> CloudCardModel::outcomeLine() const
{
    return m_state.isEnabled ? CloudStatusModel::outcomeLine(m_state) : std::nullopt;
}

} // namespace wisp
