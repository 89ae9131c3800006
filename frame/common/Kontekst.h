#pragma once
// The clinical working context of a session: the selected unit, the
// responsible physician, the case and the person. Its checking operations
// raise EKasutusviga with fixed texts, so a caller can demand a complete
// context in one line. Belongs to the user-interface thread.

#include "frame/common/Vead.h"
#include "frame/common/Yldine.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

namespace tamme {

// A physician's staff record in a unit.
struct TPersonalYksuses {
    QVariant IsikID;
    QVariant ArstiOeKood;
    QVariant Isikukood;
    QVariant Perenimi;
    QVariant Eesnimi;
    QVariant IsikuNimi;
    QVariant PerTId;
    QVariant PersonalYksusId;
    QVariant PersonalYksusNimetus;
    QVariant PersonalYksTypId;
    QVariant PersonalYksusTelefon;
    QVariant ErialaKood;
    QVariant ErialaNimetus;
    QVariant StrYksusID;
    QVariant StrYksusNimetus;
    QVariant ErialaTapsustusId;
    QVariant ErialaTapsustus;
};

struct TPersonalYksusesLeitud {
    bool Leitud = false;
    TPersonalYksuses PersonalYksuses;
};

// The staff lookup of the lookup-list module, which a host program supplies.
class IPersonaliOtsing {
public:
    virtual ~IPersonaliOtsing() = default;
    virtual TPersonalYksusesLeitud LeiaPersonalYksuses(const QVariant& IsikID, const QVariant& YksusID,
                                                       bool LubaVaruvariant) = 0;
};

class TTammeKontekst : public TParameetrid {
public:
    // Called with the context each time VastutavArstID is read while it holds
    // an id, before the value is taken, so the owner can refresh the physician.
    std::function<void(TTammeKontekst&)> ArstiLugemineKontekstist;

    std::int32_t HaigusjuhtID() const { return FHaigusjuhtID; }
    void SetHaigusjuhtID(std::int32_t v) { FHaigusjuhtID = v; }
    // A positive id selects a unit; 0 (a new context) and below select none.
    std::int32_t ValitudYksusID() const { return FValitudYksusID; }
    void SetValitudYksusID(std::int32_t v) { FValitudYksusID = v; }
    // Null unless an integer or Boolean is stored; fires ArstiLugemineKontekstist.
    QVariant VastutavArstID();
    void SetVastutavArstID(const QVariant& v) { FVastutavArstID = v; }
    const QString& VastutavArstEriala() const { return FVastutavArstEriala; }
    void SetVastutavArstEriala(const QString& v) { FVastutavArstEriala = v; }
    const QVariant& VastutavArstPersonalYksusID() const { return FVastutavArstPersonalYksusID; }
    void SetVastutavArstPersonalYksusID(const QVariant& v) { FVastutavArstPersonalYksusID = v; }
    // Looked up on every read; raises the check messages, then
    // "Arst ei tööta valitud üksuses" when the lookup finds nothing.
    TPersonalYksuses VastutavArstPersonaliYksus();
    const QString& VastutavArstNimistuKood() const { return FVastutavArstNimistuKood; }
    void SetVastutavArstNimistuKood(const QString& v) { FVastutavArstNimistuKood = v; }
    const QString& VastutavArstMeedikuKood() const { return FVastutavArstMeedikuKood; }
    void SetVastutavArstMeedikuKood(const QString& v) { FVastutavArstMeedikuKood = v; }
    const QVariant& ValitudIsikId() const { return FValitudIsikId; }
    void SetValitudIsikId(const QVariant& v) { FValitudIsikId = v; }
    const QString& ValitudYksusProfiil() const { return FValitudYksusProfiil; }
    void SetValitudYksusProfiil(const QString& v) { FValitudYksusProfiil = v; }
    bool OnVanglaYksus() const { return FOnVanglaYksus; }
    void SetOnVanglaYksus(bool v) { FOnVanglaYksus = v; }
    bool OnArestimaja() const { return FOnArestimaja; }
    void SetOnArestimaja(bool v) { FOnArestimaja = v; }
    bool OnKinnipidamiskeskus() const { return FOnKinnipidamiskeskus; }
    void SetOnKinnipidamiskeskus(bool v) { FOnKinnipidamiskeskus = v; }
    bool OnVantorigaLiidestunudTRYksus() const { return FOnVantorigaLiidestunudTRYksus; }
    void SetOnVantorigaLiidestunudTRYksus(bool v) { FOnVantorigaLiidestunudTRYksus = v; }
    bool OnYksusLihtsustatudRavimitega() const { return FOnYksusLihtsustatudRavimitega; }
    void SetOnYksusLihtsustatudRavimitega(bool v) { FOnYksusLihtsustatudRavimitega = v; }
    bool OnZavYksus() const { return FOnZavYksus; }
    void SetOnZavYksus(bool v) { FOnZavYksus = v; }

    void KasYksusValitud() const;
    void KasVastutavArstValitud() const;
    bool KasVastutavArstValitudIlmaExceptionita() const;
    void KasErialaValitud() const;
    void KasArstJaYksusValitud() const;
    std::int32_t GetValitudYksusIDKontrolliga() const;
    std::int32_t GetVastutavArstIDKontrolliga();
    QString GetVastutavArstErialaKontrolliga() const;

    // The lookup behind VastutavArstPersonaliYksus; none by default.
    void SetPersonaliOtsing(std::shared_ptr<IPersonaliOtsing> otsing) { FPersonaliOtsing = std::move(otsing); }

protected:
    std::int32_t FHaigusjuhtID = 0;
    std::int32_t FValitudYksusID = 0;
    QVariant FVastutavArstID;
    QString FVastutavArstEriala;
    QVariant FVastutavArstPersonalYksusID;
    QString FVastutavArstNimistuKood;
    QString FVastutavArstMeedikuKood;
    QVariant FValitudIsikId;
    QString FValitudYksusProfiil;
    bool FOnVanglaYksus = false;
    bool FOnArestimaja = false;
    bool FOnKinnipidamiskeskus = false;
    bool FOnVantorigaLiidestunudTRYksus = false;
    bool FOnYksusLihtsustatudRavimitega = false;
    bool FOnZavYksus = false;

private:
    std::shared_ptr<IPersonaliOtsing> FPersonaliOtsing;
};

// True for a stored integer of any width or a Boolean.
bool onJarjestusVaartus(const QVariant& value);

}  // namespace tamme
