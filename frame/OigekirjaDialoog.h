#pragma once
// The spell dialog "Õigekirja kontroll": walks the misspelt words of one
// editor from its start, shows each in its sentence (the word bold red) with
// suggestions, and changes, ignores or adds it.

#include "frame/OigekirjaKontroll.h"

#include <QDialog>
#include <QTextCursor>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tamme {

class TOigekirjaDialoog final : public QDialog {
public:
    TOigekirjaDialoog(const TTekstiToimeti& toimeti, std::shared_ptr<TOigekirjaKontrollija> kontrollija,
                      QWidget* vanem = nullptr);

    // The misspelt word shown, empty once the walk has ended.
    QString Sona() const;
    // The sentence as shown (rich text).
    QString Lause() const;
    QStringList Soovitused() const;
    QString Asendus() const;
    // The line under the suggestions: searching, none, or the walk's end.
    QString Olek() const;
    void SeaAsendus(const QString& tekst);

    // The buttons' actions.
    void Muuda();
    void MuudaKoik();
    void Ignoreeri();
    void IgnoreeriKoiki();
    void LisaSonastikku();

private:
    void otsiJargmine(int alates);
    void naitaSona(const QTextCursor& sona);
    void lopeta();
    void naitaSoovitusi(const QStringList& soovitused);
    void uuendaNuppe();

    TTekstiToimeti m_toimeti;
    std::shared_ptr<TOigekirjaKontrollija> m_kontrollija;
    QTextCursor m_sona;   // the word shown; follows the document's changes
    QObject* m_soovitusteKontekst = nullptr;  // answers for an earlier word go with it
    QLabel* m_lause = nullptr;
    QLabel* m_olek = nullptr;
    QLineEdit* m_asendus = nullptr;
    QListWidget* m_soovitused = nullptr;
    QPushButton* m_muuda = nullptr;
    QPushButton* m_muudaKoik = nullptr;
    QPushButton* m_ignoreeri = nullptr;
    QPushButton* m_ignoreeriKoiki = nullptr;
    QPushButton* m_lisa = nullptr;
};

}  // namespace tamme
