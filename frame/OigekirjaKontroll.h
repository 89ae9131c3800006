#pragma once
// Spell checking of a form's plain- and rich-text editors with an Estonian
// Hunspell dictionary. Misspelt words get a wavy red underline; their context
// menu offers suggestions (the user's earlier choices first), adding the word
// to the user's dictionary, ignoring it for the run and the spell dialog;
// correction pairs are applied as a word is finished. Hunspell loads and
// suggests on the thread pool, so a form never waits for it.

#include "frame/OigekirjaFailid.h"
#include "frame/log/ILogi.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Hunspell;
class QMenu;
class QObject;
class QPlainTextEdit;
class QPoint;
class QRect;
class QTextEdit;
class QWidget;

namespace tamme {

class TdmAbaas;

// A Hunspell dictionary whose words are stored in UTF-8 or ISO-8859-15.
class TOigekirjaSonastik {
public:
    // Throws tamme::Exception when a file is missing or the dictionary's
    // character set is another one.
    TOigekirjaSonastik(const QString& affFail, const QString& dicFail);
    ~TOigekirjaSonastik();
    TOigekirjaSonastik(const TOigekirjaSonastik&) = delete;
    TOigekirjaSonastik& operator=(const TOigekirjaSonastik&) = delete;

    bool OnOige(const QString& sona) const;
    QStringList Soovitused(const QString& sona) const;

private:
    std::optional<std::string> kodeeri(const QString& sona) const;
    QString dekodeeri(const std::string& sona) const;

    std::unique_ptr<Hunspell> m_hunspell;
    bool m_latin9 = false;
    mutable std::mutex m_lukk;  // Hunspell objects are not thread-safe
};

// A word in a line of text: letters, hyphenated parts joined; runs glued to
// digits are no words.
struct TSonaKoht {
    int algus = 0;
    int pikkus = 0;
};
std::vector<TSonaKoht> LeiaSonad(const QString& tekst);

// A plain- or rich-text editor, whichever it is.
class TTekstiToimeti {
public:
    static std::optional<TTekstiToimeti> Leia(QWidget* vidin);

    QWidget* vidin() const;
    QWidget* vaade() const;  // the viewport, where mouse events arrive
    QTextDocument* dokument() const;
    bool ainultLugemiseks() const;
    QTextCursor kursor() const;
    void naitaKursorit(const QTextCursor& kursor) const;
    QTextCursor kursorKohal(const QPoint& kohtVaates) const;
    QRect kursoriRuut() const;
    // The editor's own context menu, which the caller owns.
    QMenu* standardMenyy(const QPoint& kohtVaates) const;

private:
    template <class F> auto kasuta(F f) const;

    QPointer<QPlainTextEdit> m_tavaline;
    QPointer<QTextEdit> m_rikas;
};

// Where the checker finds its files.
struct TOigekirjaFailid {
    QString kaust;        // the program's folder: settings, word lists, its own dictionary
    QString kasutaja;     // the operating-system user the settings and the user's files belong to
    QString systeemiAff;  // the system's Estonian dictionary
    QString systeemiDic;
    // The current directory (the program's), this process's user, the system dictionary.
    static TOigekirjaFailid Vaikimisi();
};

// The checker of one program folder and user: dictionary, settings, word
// lists and learned choices, and the editors registered with it. Lives on
// the user-interface thread.
class TOigekirjaKontrollija : public std::enable_shared_from_this<TOigekirjaKontrollija> {
public:
    // Name of the dictionary in the program's folder (".aff" and ".dic").
    static const QString kSonastikuNimi;

    // The checker of this folder and user, shared by every form while any of
    // them uses it. Null, with a log line, when there is no dictionary.
    static std::shared_ptr<TOigekirjaKontrollija> Ava(const TOigekirjaFailid& failid, log::ILogiPtr logi);

    TOigekirjaKontrollija(const TOigekirjaFailid& failid, QString aff, QString dic, log::ILogiPtr logija);
    ~TOigekirjaKontrollija();
    TOigekirjaKontrollija(const TOigekirjaKontrollija&) = delete;
    TOigekirjaKontrollija& operator=(const TOigekirjaKontrollija&) = delete;

    const TOigekirjaSeaded& Seaded() const { return m_seaded; }
    // The dictionary has loaded; until then every word counts as correct.
    bool Valmis() const { return m_kontroll != nullptr; }
    bool Laadib() const { return m_laadib; }

    bool OnOige(const QString& sona) const;
    // Calls `valmis` on this thread with at most kSoovitusi suggestions, the
    // user's earlier choices first, then the correction pair's, unless
    // `kontekst` has gone by then.
    static constexpr int kSoovitusi = 8;
    void Soovita(const QString& sona, QObject* kontekst, std::function<void(const QStringList&)> valmis) const;
    // The correction pair's right side for a finished word.
    std::optional<QString> Parandus(const QString& sona) const;

    // Each of these updates the underlines of every registered editor.
    void LisaSonastikku(const QString& sona);
    void IgnoreeriKoiki(const QString& sona);
    // The user replaced `vale` with `oige`: offer it first next time.
    void JataValikMeelde(const QString& vale, const QString& oige);

    // Adds live spelling, the context menu and live correction to an editor;
    // false when it already has them.
    bool Registreeri(const TTekstiToimeti& toimeti);
    void UuendaAlljooni();

    QString KasutajaSonastik() const { return m_kasutajaFail.Tee(); }
    QString OpitudValikud() const { return m_opitudFail.Tee(); }

private:
    void alustaLaadimist();
    void votaKasutajaLoend(const TSonaloend& loend);
    QStringList opitud(const QString& sona) const;
    void logi(log::TLogLevel tase, const QString& teade) const;

    TOigekirjaFailid m_failid;
    QString m_aff, m_dic;
    log::ILogiPtr m_logi;
    TOigekirjaSeaded m_seaded;
    TSonaloendiFail m_kasutajaFail;
    TSonaloendiFail m_opitudFail;
    QSet<QString> m_jagatudSonad;
    QList<TSonapaar> m_jagatudParandused;
    TSonaloend m_kasutajaLoend;
    QSet<QString> m_kasutajaSonad;
    QList<TSonapaar> m_opitud;  // newest first
    QSet<QString> m_ignoreeritud;
    std::shared_ptr<const TOigekirjaSonastik> m_kontroll;
    bool m_laadib = false;
    std::unique_ptr<QObject> m_kontekst;  // drops the pool's answers once this object has gone
    std::vector<QPointer<QSyntaxHighlighter>> m_alljooned;
};

// Underlines the misspelt words of one text document.
class TOigekirjaEsiletostja final : public QSyntaxHighlighter {
public:
    TOigekirjaEsiletostja(QTextDocument* dokument, std::shared_ptr<const TOigekirjaKontrollija> kontrollija);

protected:
    void highlightBlock(const QString& tekst) override;

private:
    std::shared_ptr<const TOigekirjaKontrollija> m_kontrollija;
};

// Attaches spell checking to every plain-text and rich-text editor on the
// form when the setting "Õigekirja kontroll" holds 90298 and "Spell.cfg" is in
// the program's folder. Returns how many editors it attached.
int LisaOigekirjaKontroll(TdmAbaas& dm, QWidget& Vorm, const TOigekirjaFailid& failid = TOigekirjaFailid::Vaikimisi());

// Whether the editor already has spell checking.
bool OnOigekirjaKontrolliga(const QWidget& toimeti);

// The context menu a registered editor shows at a point of its viewport,
// owned by the editor: null unless a misspelt word is there. Suggestions
// arrive while it is open.
QMenu* OigekirjaMenyy(QWidget& toimeti, const QPoint& kohtVaates);

}  // namespace tamme
