#include "frame/common/Oigused.h"

namespace tamme {

namespace {

// Functions, not globals: other units may register rights during their own
// static initialisation, before globals of this file exist.
QString programmideGrupiId() { return QStringLiteral("Programmid"); }
QString yldiseGrupiId() { return QStringLiteral("YldisteOigusteGrupp"); }

struct SisseehitatudOigus {
    const char* id;
    const char* nimetus;
    const char* selgitus;
};

// Registered under the general group, in this order.
const SisseehitatudOigus kYldisedOigused[] = {
    {"LubatudRedigeeridaPrindivorme", "Lubatud redigeerida prindivorme",
     "Kasutajal on lubatud redigeerida prindivorme"},
    {"LubatudSattidaVaikePrinterKoigileDokumentidele",
     "Lubatud sättida kõikide dokumentide printeriks windowsi vaikeprinter",
     "Kasutajal on lubatud seadistada kõikide dokumentide printeriks windowsi vaikeprinter (default printer) "
     "(nupp \"Vaikeprinter kõigile\" printerite seadistamise aknas)"},
    {"LubatudIsikuteYhendamine", "Isikute ühendamise õigus!", "Kasutajal on lubatud isikuid ühendada"},
    {"LubatudAndmevahetupartneriteAdministreerimine", "Lubatud administreerida andmevahetuspartnereid",
     "Kasutajal on lubatud administreerida andmevahetuspartnereid"},
    {"LubatudMuutaKorrektsetEestiIsikukoodi", "Lubatud muuta korrektset eesti isikukoodi",
     "Kasutajal on lubatud muuta isiku vormidel õige kontrollsummaga salvestatud Eesti iskukoodi"},
    {"LubatudLisadaPatsiendileOhutegureid", "Õigus lisada patsiendile ohutegureid",
     "Kasutajal on õigus lisada patsiendile ohutegureid"},
    {"LubatudMuutaAnnulleeridaLisadaKandluseLoppu",
     "Õigus muuta, annulleerida ja lisada kandluse lõppu patsiendi ohutegurile",
     "Kasutajal on õigus muuta, annulleerida ja lisada kandluse lõppu patsiendi ohutegurile"},
    {"LubatudIsikukoodPuuduTeadmata", "Lubatud märkida isikukood puudu või teadmata",
     "Kasutajal on lubatud märkida isikukood puudu või teadmata"},
    {"LubatudMuutaIsikukoodiJaOIDi", "Lubatud muuta isikukoodi ja isikukoodi OID-i",
     "Kasutajal on lubatud lubatud muuta isikukoodi ja isikukoodi OID-i"},
};

}  // namespace

// ---- TOigus ----

TOigus::TOigus(TOiguseRegister& Register, const QString& ID, const QString& Nimetus, TOigus* Vanem,
               const QString& Selgitus, bool Grupp)
    : FID(ID), FVanem(Vanem), FGrupp(Grupp), FNimetus(Nimetus), FSelgitus(Selgitus), FRegister(Register) {}

IPrivileegid& TOigus::andmemoodul() const {
    IPrivileegid* const module = FRegister.Andmemoodul();
    if (module == nullptr)
        throw EOigus(QStringLiteral("Õiguste andmemoodul puudub, õigust \"%1\" ei saa andmebaasist kontrollida")
                         .arg(FID));
    return *module;
}

bool TOigus::GetKasutajalOnOigus() {
    if (FPuhverdatud)
        return FKasutajalOnOigus;
    IPrivileegid& module = andmemoodul();
    const bool answer = module.KasutajaOigusBaasis(module.GetKasutajaID(), FID);
    if (FPuhverda) {
        FKasutajalOnOigus = answer;
        FPuhverdatud = true;
    }
    return answer;
}

bool TOigus::KasutajalOnOigusAdmin(int KasutajaID, const QString& OigusID) {
    return andmemoodul().KasutajaOigusBaasis(KasutajaID, OigusID);
}

QString TOigus::SetKasutajalOnOigus(bool Value, int KasutajaID, bool puhverda) {
    if (FGrupp || KasutajalOnRolliKauduOigus(KasutajaID))
        return {};
    IPrivileegid& module = andmemoodul();
    QString hoiatus;
    if (Value)
        hoiatus = module.SalvestaKasutajaOigus(KasutajaID, FID);
    else
        module.KustutaKasutajaOigus(KasutajaID, FID);
    module.UnustaKasutajaOigused();
    FPuhverdatud = puhverda;
    FKasutajalOnOigus = Value;
    return hoiatus;
}

bool TOigus::KasutajalOnRolliKauduOigus(int KasutajaID) {
    IPrivileegid& module = andmemoodul();
    const QList<int> rollid = module.RollidOigusega(FID);
    for (const int rollID : rollid)
        if (module.KasutajalOnRoll(KasutajaID, rollID))
            return true;
    return false;
}

void TOigus::LisaRollile(int RollID) { andmemoodul().LisaRolliOigus(RollID, FID); }

void TOigus::EemaldaRollilt(int RollID) { andmemoodul().EemaldaRolliOigus(RollID, FID); }

TOigus* TOigus::LisaAlamOigus(const QString& ID, const QString& Nimetus, const QString& Selgitus, bool Grupp) {
    return FRegister.Create(ID, Nimetus, this, Selgitus, Grupp);
}

// ---- TOiguseRegister ----

void TOiguseRegister::ensureUnique(const QString& ID) const {
    if (FIndeks.contains(key(ID)))
        throw EOigus(QStringLiteral("Õiguse ID peab olema unikaalne. Defineeriti topelt õigus \"%1\"").arg(ID));
}

void TOiguseRegister::adopt(std::unique_ptr<TOigus> right) {
    TOigus* const raw = right.get();
    if (raw->FVanem != nullptr)
        raw->FVanem->FAlamad.append(raw);
    else
        FJuurOigused.append(raw);
    FIndeks.insert(key(raw->FID), raw);
    FOigused.push_back(std::move(right));
}

TOigus* TOiguseRegister::LisaOigus(const QString& ID, const QString& Nimetus, const QString& VanemID,
                                   const QString& Selgitus, bool Grupp) {
    TOigus* const vanem = VanemID.isEmpty() ? nullptr : LeiaOigus(VanemID, false).Oigus;
    return Create(ID, Nimetus, vanem, Selgitus, Grupp);
}

TOigusLeitud TOiguseRegister::LeiaOigus(const QString& ID, bool VeaKuiPuudub) const {
    TOigus* const found = FIndeks.value(key(ID), nullptr);
    if (found == nullptr && VeaKuiPuudub)
        throw EOigus(QStringLiteral("Privileegi %1 ei leitud õiguste nimekirjast.").arg(ID));
    return TOigusLeitud{found != nullptr, found};
}

void TOiguseRegister::VabastaOigused() {
    FIndeks.clear();
    FJuurOigused.clear();
    while (!FOigused.empty())
        FOigused.pop_back();
}

TSisseehitatudGrupid RegistreeriSisseehitatudOigused(TOiguseRegister& reg) {
    TSisseehitatudGrupid grupid;
    grupid.ProgrammideGrupp =
        reg.Create(programmideGrupiId(), programmideGrupiId(), nullptr, QStringLiteral("Programmide käivitamise õigused"), true);
    grupid.YldineGrupp = reg.LisaOigus(yldiseGrupiId(),
                                       QStringLiteral("Üldised parameetrite ja seadistuste määramise õigused"),
                                       QString(),
                                       QStringLiteral("Üldised õigused üldiste parameetrite ja seadistuste määramiseks"),
                                       true);
    for (const SisseehitatudOigus& oigus : kYldisedOigused)
        reg.LisaOigus(QString::fromUtf8(oigus.id), QString::fromUtf8(oigus.nimetus), yldiseGrupiId(),
                      QString::fromUtf8(oigus.selgitus), false);
    return grupid;
}

// ---- the process's registry ----

TOiguseRegister& OigusteRegister() {
    static TOiguseRegister reg;
    static const bool registered = (RegistreeriSisseehitatudOigused(reg), true);
    (void)registered;
    return reg;
}

namespace {
// Fills the registry during static initialisation, before main runs.
const bool kSisseehitatudRegistreeritud = (OigusteRegister(), true);
}  // namespace

TOigus* ProgrammideGrupp() { return OigusteRegister().LeiaOigus(programmideGrupiId(), false).Oigus; }

TOigus* YldineGrupp() { return OigusteRegister().LeiaOigus(yldiseGrupiId(), false).Oigus; }

TOigus* LisaOigus(const QString& ID, const QString& Nimetus, const QString& VanemID, const QString& Selgitus,
                  bool Grupp) {
    return OigusteRegister().LisaOigus(ID, Nimetus, VanemID, Selgitus, Grupp);
}

TOigusLeitud LeiaOigus(const QString& ID, bool VeaKuiPuudub) { return OigusteRegister().LeiaOigus(ID, VeaKuiPuudub); }

void VabastaOigused() { OigusteRegister().VabastaOigused(); }

}  // namespace tamme
