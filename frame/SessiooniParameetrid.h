#pragma once

namespace tamme {

class TdmAbaas;

class SessiooniParameetrid {
public:
    explicit SessiooniParameetrid(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
