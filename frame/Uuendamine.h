#pragma once

namespace tamme {

class TdmAbaas;

class Uuendamine {
public:
    explicit Uuendamine(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
