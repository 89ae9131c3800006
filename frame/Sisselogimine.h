#pragma once

namespace tamme {

class TdmAbaas;

class Sisselogimine {
public:
    explicit Sisselogimine(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
