#pragma once

namespace tamme {

class TdmAbaas;

class AlgParameetrid {
public:
    explicit AlgParameetrid(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
