#include "frame/common/Kontekst.h"

namespace tamme {

bool onJarjestusVaartus(const QVariant& value) {
    if (value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QVariant TTammeKontekst::VastutavArstID() {
    if (!onJarjestusVaartus(FVastutavArstID))
        return QVariant();
    if (ArstiLugemineKontekstist)
        ArstiLugemineKontekstist(*this);
    return FVastutavArstID;
}

void TTammeKontekst::KasYksusValitud() const {
    if (FValitudYksusID <= 0)
        throw EKasutusviga(QStringLiteral("Üksus on valimata!"));
}

bool TTammeKontekst::KasVastutavArstValitudIlmaExceptionita() const {
    return onJarjestusVaartus(FVastutavArstID);
}

void TTammeKontekst::KasVastutavArstValitud() const {
    if (!KasVastutavArstValitudIlmaExceptionita())
        throw EKasutusviga(QStringLiteral("Vastutav arst valimata!"));
}

void TTammeKontekst::KasErialaValitud() const {
    if (FVastutavArstEriala.isEmpty())
        throw EKasutusviga(QStringLiteral("Eriala on valimata"));
}

void TTammeKontekst::KasArstJaYksusValitud() const {
    KasYksusValitud();
    KasVastutavArstValitud();
}

std::int32_t TTammeKontekst::GetValitudYksusIDKontrolliga() const {
    KasYksusValitud();
    return FValitudYksusID;
}

std::int32_t TTammeKontekst::GetVastutavArstIDKontrolliga() {
    KasVastutavArstValitud();
    return VastutavArstID().toInt();
}

QString TTammeKontekst::GetVastutavArstErialaKontrolliga() const {
    KasErialaValitud();
    return FVastutavArstEriala;
}

TPersonalYksuses TTammeKontekst::VastutavArstPersonaliYksus() {
    KasArstJaYksusValitud();
    KasErialaValitud();
    if (!FPersonaliOtsing)
        throw Exception(QStringLiteral("Loendite andmemoodul puudub, arsti üksuse andmeid ei saa leida"));
    const TPersonalYksusesLeitud leitud =
        FPersonaliOtsing->LeiaPersonalYksuses(VastutavArstID(), QVariant(FValitudYksusID), true);
    if (!leitud.Leitud)
        throw EKasutusviga(QStringLiteral("Arst ei tööta valitud üksuses"));
    return leitud.PersonalYksuses;
}

}  // namespace tamme
