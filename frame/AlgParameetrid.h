#pragma once
// The site-wide settings table ALGPARAMEETRID. Reads are served from one
// snapshot of the whole table, loaded by the first read; writes go to the
// table directly and store a row only when its value changes. One re-entrant
// lock serialises every read and write, from any thread.

#include "db/Database.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

namespace tamme {

class TdmAbaas;

// Whether a setting's value equals the number: an integer of that value, or a
// text that reads as it. Null (an absent key) equals no number.
bool VordubArvuga(const QVariant& vaartus, int arv);

class AlgParameetrid {
public:
    explicit AlgParameetrid(TdmAbaas& dm);
    ~AlgParameetrid();
    AlgParameetrid(const AlgParameetrid&) = delete;
    AlgParameetrid& operator=(const AlgParameetrid&) = delete;

    // The key's value, its letter case ignored: IntVal as a 32-bit integer
    // when set, else TekstVal, else Null. A failed load goes to the abort
    // routine (in silent mode the read then returns Null).
    QVariant AlgParameeter(const QString& Parameeter);

    // Keeps the row's comment and flag; a new row gets Null and False.
    void SalvestaAlgParameeter(const QString& Parameeter, const QVariant& Vaartus);
    // A 32-bit integer goes to IntVal, every other value to TekstVal as text;
    // the row is written only when the chosen column's value differs.
    void SalvestaAlgParameeter(const QString& Parameeter, const QVariant& Vaartus, const QVariant& Kommentaar,
                               bool Administreeritav);

    // Drops the snapshot; the next read loads the table again.
    void SulgeHetktommis();
    bool HetktommisAvatud() const;

private:
    void avaKirjutusParing();

    TdmAbaas& m_dm;
    mutable std::recursive_mutex FAlgParameeter;
    db::Query quAlgParameetrid;
    std::unique_ptr<db::Query> quAlgPar;
    db::Query upAlgParameetrid;
    db::Query inAlgParameetrid;
};

// The statements sent from here, as they are sent.
namespace sql {
extern const QString kAlgParameetrid;
extern const QString kAlgParameetridKirjutamiseks;
extern const QString kAlgParameetriMuutmine;
extern const QString kAlgParameetriLisamine;
}  // namespace sql

}  // namespace tamme
