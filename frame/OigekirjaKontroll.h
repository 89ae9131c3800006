#pragma once
// Live spell checking of a form's memo and rich-text controls with the
// Estonian Hunspell dictionary: misspelt words get a wavy red underline.

#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class Hunspell;
class QWidget;

namespace tamme {

class TdmAbaas;

// A Hunspell dictionary; its words may be stored in ISO-8859-15 or UTF-8.
class TOigekirjaSonastik {
public:
    // Throws tamme::Exception when either file is missing.
    TOigekirjaSonastik(const QString& affFail, const QString& dicFail);
    ~TOigekirjaSonastik();
    TOigekirjaSonastik(const TOigekirjaSonastik&) = delete;
    TOigekirjaSonastik& operator=(const TOigekirjaSonastik&) = delete;

    bool OnOige(const QString& sona) const;
    QStringList Soovitused(const QString& sona) const;

    // The system's Estonian dictionary, loaded once; null when not installed.
    static std::shared_ptr<TOigekirjaSonastik> Eesti();

private:
    std::optional<std::string> kodeeri(const QString& sona) const;
    QString dekodeeri(const std::string& sona) const;

    std::unique_ptr<Hunspell> m_hunspell;
    bool m_latin9 = false;
    mutable std::mutex m_lukk;  // Hunspell objects are not thread-safe
};

// Underlines the misspelt words of one text document.
class TOigekirjaEsiletostja final : public QSyntaxHighlighter {
public:
    TOigekirjaEsiletostja(QTextDocument* dokument, std::shared_ptr<const TOigekirjaSonastik> sonastik);

protected:
    void highlightBlock(const QString& tekst) override;

private:
    std::shared_ptr<const TOigekirjaSonastik> m_sonastik;
};

// Attaches live spelling to every plain-text and rich-text editor on the form
// when the setting "Õigekirja kontroll" holds 90298 and "Spell.cfg" is in the
// current directory. Returns how many editors it attached.
int LisaOigekirjaKontroll(TdmAbaas& dm, QWidget& Vorm,
                          std::shared_ptr<const TOigekirjaSonastik> sonastik = TOigekirjaSonastik::Eesti());

// Whether the editor's text already has live spelling.
bool OnOigekirjaKontrolliga(const QWidget& toimeti);

}  // namespace tamme
