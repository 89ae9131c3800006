#include "frame/ToolisteVaade.h"

namespace tamme {

ToolisteVaateHoidja::ToolisteVaateHoidja() : m_vaade(std::make_shared<const ToolisteVaade>()) {}

std::shared_ptr<const ToolisteVaade> ToolisteVaateHoidja::vaade() const
{
    const std::lock_guard lukk(m_lukk);
    return m_vaade;
}

void ToolisteVaateHoidja::avalda(ToolisteVaade uus)
{
    auto vaade = std::make_shared<const ToolisteVaade>(std::move(uus));
    const std::lock_guard lukk(m_lukk);
    m_vaade = std::move(vaade);
}

}  // namespace tamme
