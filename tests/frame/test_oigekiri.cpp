// Live spell checking with the Estonian dictionary on a form's editors.

#include "frame/Abaas.h"
#include "frame/AlgParameetrid.h"
#include "frame/OigekirjaKontroll.h"
#include "tests/frame/test_yhendus_abi.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tamme;
using tamme::test::AbaasFixture;

namespace {

std::shared_ptr<TOigekirjaSonastik> sonastik()
{
    auto s = TOigekirjaSonastik::Eesti();
    if (!s)
        ADD_FAILURE() << "the Estonian Hunspell dictionary is not installed";
    return s;
}

TEST(OigekirjaSonastik, EstonianWordsInTheDictionarysOwnCharacterSet)
{
    const auto s = sonastik();
    ASSERT_TRUE(s);
    for (const char* oige : {"tere", "väike", "šaakal", "Tere"})
        EXPECT_TRUE(s->OnOige(QString::fromUtf8(oige))) << oige;
    for (const char* vale : {"väikke", "xyzzq", "tereПривет"})
        EXPECT_FALSE(s->OnOige(QString::fromUtf8(vale))) << vale;
    EXPECT_TRUE(s->Soovitused(QStringLiteral("väikke")).contains(QStringLiteral("väike")));
}

// A data-aware memo: a frame around an inner plain-text editor.
class AndmeMemo : public QWidget {
public:
    explicit AndmeMemo(QWidget* vanem) : QWidget(vanem), sisemine(new QPlainTextEdit(this)) {}
    QPlainTextEdit* sisemine;
};

struct Vorm {
    Vorm()
    {
        auto* paigutus = new QVBoxLayout(&aken);
        paigutus->addWidget(memo1 = new QPlainTextEdit);
        paigutus->addWidget(memo2 = new QPlainTextEdit);
        paigutus->addWidget(andmeMemo = new AndmeMemo(nullptr));
        paigutus->addWidget(new QLineEdit);
    }
    QWidget aken;
    QPlainTextEdit* memo1 = nullptr;
    QPlainTextEdit* memo2 = nullptr;
    AndmeMemo* andmeMemo = nullptr;
};

class Oigekiri : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::logiSisse(f);
        seade(90298);
        QFile cfg(f.kaust() + QStringLiteral("/Spell.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    }
    void seade(int vaartus)
    {
        f.dm().SalvestaAlgParameeter(QStringLiteral("Õigekirja kontroll"), vaartus);
        f.dm().algParameetrid().SulgeHetktommis();
    }
    AbaasFixture f;
};

TEST_F(Oigekiri, AttachesToEveryMemoOfTheFormOnceWhenAllowed)
{
    Vorm v;
    EXPECT_EQ(LisaOigekirjaKontroll(f.dm(), v.aken, sonastik()), 3);
    EXPECT_TRUE(OnOigekirjaKontrolliga(*v.andmeMemo->sisemine));
    EXPECT_EQ(LisaOigekirjaKontroll(f.dm(), v.aken, sonastik()), 0);

    QTextEdit rikas(&v.aken);
    EXPECT_EQ(LisaOigekirjaKontroll(f.dm(), v.aken, sonastik()), 1);
}

TEST_F(Oigekiri, NothingWithoutTheCodeOrTheConfigurationFile)
{
    Vorm v;
    seade(1);
    EXPECT_EQ(LisaOigekirjaKontroll(f.dm(), v.aken, sonastik()), 0);
    seade(90298);
    QFile::remove(f.kaust() + QStringLiteral("/Spell.cfg"));
    EXPECT_EQ(LisaOigekirjaKontroll(f.dm(), v.aken, sonastik()), 0);
    EXPECT_FALSE(OnOigekirjaKontrolliga(*v.memo1));
}

TEST_F(Oigekiri, MisspeltWordsAreUnderlined)
{
    Vorm v;
    v.memo1->setPlainText(QStringLiteral("Tere väike xyzzq šaakal"));
    ASSERT_EQ(LisaOigekirjaKontroll(f.dm(), v.aken, sonastik()), 3);
    const QList<QTextLayout::FormatRange> vormid = v.memo1->document()->firstBlock().layout()->formats();
    ASSERT_EQ(vormid.size(), 1);
    EXPECT_EQ(vormid.first().start, 11);
    EXPECT_EQ(vormid.first().length, 5);
    EXPECT_EQ(vormid.first().format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);

    // Typing goes on being checked.
    v.memo1->setPlainText(QStringLiteral("tere"));
    EXPECT_TRUE(v.memo1->document()->firstBlock().layout()->formats().isEmpty());
}

}  // namespace
