#pragma once

namespace tamme {

class TdmAbaas;

class Taustatood {
public:
    explicit Taustatood(TdmAbaas& dm) : m_dm(dm) {}

    // The three workers' callbacks.
    void DebugThreadiTegevus() {}
    void InfoTeadeteThreadiTegevus() {}
    void KontrolliSessiooniKestvust() {}

private:
    [[maybe_unused]] TdmAbaas& m_dm;
};

}  // namespace tamme
