#pragma once
// The registry of named rights and groups of rights. Units register the
// rights they know at start-up; a right answers whether a user holds it
// through the rights data module, which a host program supplies. Without
// that module the registry still works, and every question that needs the
// database raises EOigus.

#include "frame/common/Vead.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace tamme {

class EOigus : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EOigus"); }
};

// What the registry asks of the database. Each call may raise the
// database's own errors; the registry passes them on.
class IPrivileegid {
public:
    virtual ~IPrivileegid() = default;
    virtual int GetKasutajaID() = 0;
    virtual bool KasutajalOnRoll(int KasutajaID, int RollID) = 0;
    virtual bool KasutajaOigusBaasis(int KasutajaID, const QString& OigusID) = 0;
    // The roles that carry the right, in the role-rights list's order.
    virtual QList<int> RollidOigusega(const QString& OigusID) = 0;
    virtual void LisaRolliOigus(int RollID, const QString& OigusID) = 0;
    virtual void EemaldaRolliOigus(int RollID, const QString& OigusID) = 0;
    // Grants the right; returns the server's warning (empty when none).
    virtual QString SalvestaKasutajaOigus(int KasutajaID, const QString& OigusID) = 0;
    virtual void KustutaKasutajaOigus(int KasutajaID, const QString& OigusID) = 0;
    // Drops what is known of the user's rights, so the next question reads them afresh.
    virtual void UnustaKasutajaOigused() = 0;
};

class TOiguseRegister;

class TOigus {
public:
    TOigus(TOiguseRegister& Register, const QString& ID, const QString& Nimetus, TOigus* Vanem,
           const QString& Selgitus, bool Grupp);
    virtual ~TOigus() = default;
    TOigus(const TOigus&) = delete;
    TOigus& operator=(const TOigus&) = delete;

    const QString& ID() const { return FID; }
    const QString& Nimetus() const { return FNimetus; }
    const QString& Selgitus() const { return FSelgitus; }
    TOigus* Vanem() const { return FVanem; }
    bool Grupp() const { return FGrupp; }
    const QList<TOigus*>& Alamad() const { return FAlamad; }
    bool Puhverda() const { return FPuhverda; }
    void SetPuhverda(bool value) { FPuhverda = value; }

    // Does the current user hold this right (cached while Puhverda is on).
    bool KasutajalOnOigus() { return GetKasutajalOnOigus(); }
    // Does the given user hold the given right; this right's own id is not used.
    bool KasutajalOnOigusAdmin(int KasutajaID, const QString& OigusID);
    // Grants or revokes this right; returns the server's warning.
    virtual QString SetKasutajalOnOigus(bool Value, int KasutajaID, bool puhverda);
    bool KasutajalOnRolliKauduOigus(int KasutajaID);
    void LisaRollile(int RollID);
    void EemaldaRollilt(int RollID);

    TOigus* LisaAlamOigus(const QString& ID, const QString& Nimetus, const QString& Selgitus, bool Grupp);

protected:
    virtual bool GetKasutajalOnOigus();
    // Runs last in registration; descendants may extend it.
    virtual void AfterCreate() {}
    IPrivileegid& andmemoodul() const;

    QString FID;
    TOigus* FVanem = nullptr;
    QList<TOigus*> FAlamad;
    bool FGrupp = false;
    bool FPuhverda = true;
    bool FPuhverdatud = false;
    QString FNimetus;
    QString FSelgitus;
    bool FKasutajalOnOigus = false;

private:
    friend class TOiguseRegister;
    TOiguseRegister& FRegister;
};

struct TOigusLeitud {
    bool Leitud = false;
    TOigus* Oigus = nullptr;
};

// Owns every registered right. Filled at start-up, then only read; not
// meant for concurrent registration.
class TOiguseRegister {
public:
    TOiguseRegister() = default;
    TOiguseRegister(const TOiguseRegister&) = delete;
    TOiguseRegister& operator=(const TOiguseRegister&) = delete;

    // Registers a right of type T (TOigus or a descendant); a duplicate id,
    // in any letter case, raises EOigus and registers nothing.
    template <class T = TOigus>
    T* Create(const QString& ID, const QString& Nimetus, TOigus* Vanem, const QString& Selgitus, bool Grupp) {
        ensureUnique(ID);
        auto right = std::make_unique<T>(*this, ID, Nimetus, Vanem, Selgitus, Grupp);
        T* const raw = right.get();
        adopt(std::move(right));
        static_cast<TOigus*>(raw)->AfterCreate();
        return raw;
    }

    // An unregistered or empty parent id gives a top-level right.
    TOigus* LisaOigus(const QString& ID, const QString& Nimetus, const QString& VanemID, const QString& Selgitus,
                      bool Grupp);
    TOigusLeitud LeiaOigus(const QString& ID, bool VeaKuiPuudub) const;
    // Frees every right, the last registered first.
    void VabastaOigused();

    int Count() const { return int(FOigused.size()); }
    TOigus* At(int index) const { return FOigused.at(size_t(index)).get(); }
    const QList<TOigus*>& JuurOigused() const { return FJuurOigused; }

    void SetAndmemoodul(std::shared_ptr<IPrivileegid> andmemoodul) { FAndmemoodul = std::move(andmemoodul); }
    IPrivileegid* Andmemoodul() const { return FAndmemoodul.get(); }

private:
    static QString key(const QString& id) { return id.toCaseFolded(); }
    void ensureUnique(const QString& ID) const;
    void adopt(std::unique_ptr<TOigus> right);

    std::vector<std::unique_ptr<TOigus>> FOigused;
    QHash<QString, TOigus*> FIndeks;
    QList<TOigus*> FJuurOigused;
    std::shared_ptr<IPrivileegid> FAndmemoodul;
};

// Registers the program's built-in groups and rights into reg; returns the
// two groups ("Programmid", "YldisteOigusteGrupp").
struct TSisseehitatudGrupid {
    TOigus* ProgrammideGrupp = nullptr;
    TOigus* YldineGrupp = nullptr;
};
TSisseehitatudGrupid RegistreeriSisseehitatudOigused(TOiguseRegister& reg);

// The process's registry, with the built-in rights registered before the
// program's main block runs.
TOiguseRegister& OigusteRegister();
TOigus* ProgrammideGrupp();
TOigus* YldineGrupp();

TOigus* LisaOigus(const QString& ID, const QString& Nimetus, const QString& VanemID, const QString& Selgitus,
                  bool Grupp);
TOigusLeitud LeiaOigus(const QString& ID, bool VeaKuiPuudub);
void VabastaOigused();

}  // namespace tamme
