#include "frame/common/Transaktsioon.h"

#include <atomic>

namespace tamme {

namespace {
// Published on the user-interface thread, read from any.
std::atomic<ITransaktsioon*> g_transaktsioon{nullptr};
}  // namespace

ITransaktsioon* Transaktsioon()
{
    return g_transaktsioon.load();
}

void AvaldaTransaktsioon(ITransaktsioon* implementation)
{
    g_transaktsioon.store(implementation);
}

}  // namespace tamme
