#pragma once

namespace tamme {

class TdmAbaas;

class Yhendusstring {
public:
    explicit Yhendusstring(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
