#pragma once
// The transaction interface that host programs reach through the process-wide
// reference, while the session's connection is open.

namespace tamme {

class ITransaktsioon {
public:
    virtual ~ITransaktsioon() = default;
    virtual void BeginTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    virtual bool InTransaction() = 0;
};

// The published implementation, or null while no connection is open. The
// reference does not own the object: its publisher clears it before the
// object goes away.
ITransaktsioon* Transaktsioon();
void AvaldaTransaktsioon(ITransaktsioon* implementation);

}  // namespace tamme
