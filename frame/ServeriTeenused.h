#pragma once

namespace tamme {

class TdmAbaas;

class ServeriTeenused {
public:
    explicit ServeriTeenused(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
