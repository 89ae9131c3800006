#pragma once

namespace tamme {

class TdmAbaas;

class IdentiteediSessioonid {
public:
    explicit IdentiteediSessioonid(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
