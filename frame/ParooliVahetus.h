#pragma once

namespace tamme {

class TdmAbaas;

class ParooliVahetus {
public:
    explicit ParooliVahetus(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
