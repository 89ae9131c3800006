#pragma once

namespace tamme {

class TdmAbaas;

class VeaRaportid {
public:
    explicit VeaRaportid(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
