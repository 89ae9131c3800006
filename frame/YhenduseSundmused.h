#pragma once

namespace tamme {

class TdmAbaas;

class YhenduseSundmused {
public:
    explicit YhenduseSundmused(TdmAbaas& dm) : m_dm(dm) {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
