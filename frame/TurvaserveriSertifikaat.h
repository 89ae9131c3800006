#pragma once

namespace tamme {

class TdmAbaas;

class TurvaserveriSertifikaat {
public:
    explicit TurvaserveriSertifikaat(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
