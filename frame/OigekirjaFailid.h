#pragma once
// The spell checker's files beside the program, all UTF-8 text with one entry
// a line ("#" starts a comment line):
//   "Spell.cfg"        per-user settings: "[user]" sections of "key=value" lines;
//   "*.adu"            word lists: a word accepted as correct, or a correction
//                      pair "wrong=right" that live correction applies;
//   "<user>_sp.adl"    learned choices: "wrong=right" pairs, newest first.
// The README's settings section describes them for the people who edit them.

#include "frame/log/ILogi.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <variant>

namespace tamme {

struct TOigekirjaSeaded {
    bool ElavOigekiri = true;  // underline misspelt words while typing
    bool ElavParandus = true;  // apply correction pairs as a word is finished
};

// The settings of `kasutaja` from the text of "Spell.cfg": the defaults for
// whatever its section does not say, or says in a way that cannot be read.
// Each such problem adds a line to `hoiatused`.
TOigekirjaSeaded ParsiOigekirjaSeaded(const QByteArray& tekst, const QString& kasutaja, QStringList& hoiatused);

using TSonapaar = QPair<QString, QString>;  // wrong, right

struct TSonaloend {
    QStringList Sonad;
    QList<TSonapaar> Paarid;
    bool operator==(const TSonaloend&) const = default;
};

enum class TSonaloendiLiik {
    SonadJaPaarid,  // "*.adu"
    AinultPaarid,   // "*_sp.adl"
};

// The list in a file's text, or why the text is damaged.
std::variant<TSonaloend, QString> ParsiSonaloend(const QByteArray& tekst, TSonaloendiLiik liik);
QByteArray VormistaSonaloend(const TSonaloend& loend, const QString& pealkiri);

// One list file. A damaged file is logged, moved aside under a name of its
// own and read as empty, so the next write cannot destroy it; when it cannot
// be moved aside, this object refuses to write over it for the rest of the run.
class TSonaloendiFail {
public:
    TSonaloendiFail(QString tee, TSonaloendiLiik liik, bool privaatne, log::ILogiPtr logi);

    const QString& Tee() const { return m_tee; }
    // A missing file is an empty list.
    TSonaloend Loe();
    // Writes the whole file at once (temporary file and rename); a private
    // file is readable by its owner only. False, logged, when it failed.
    bool Kirjuta(const TSonaloend& loend);

private:
    void pangeKorvale(const QString& pohjus);
    void logi(log::TLogLevel tase, const QString& teade) const;

    QString m_tee;
    TSonaloendiLiik m_liik;
    bool m_privaatne;
    log::ILogiPtr m_logi;
    bool m_kirjutamineKeelatud = false;
};

}  // namespace tamme
