#include "frame/common/Versioon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace tamme;

namespace {

QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

void put32(QByteArray& image, qsizetype at, quint32 value) { qToLittleEndian(value, image.data() + at); }
void put16(QByteArray& image, qsizetype at, quint16 value) { qToLittleEndian(value, image.data() + at); }
void put64(QByteArray& image, qsizetype at, quint64 value) { qToLittleEndian(value, image.data() + at); }

QByteArray padded(QByteArray bytes)
{
    while (bytes.size() % 4)
        bytes.append('\0');
    return bytes;
}

// The smallest 64-bit ELF image that carries the build's version note in a
// note segment: owner "Tamme", type 1 for four numbers, 2 for a text.
QByteArray elfWithVersionNote(quint32 type, const QByteArray& desc)
{
    QByteArray note(12, '\0');
    put32(note, 0, 6);
    put32(note, 4, quint32(desc.size()));
    put32(note, 8, type);
    note += padded(QByteArray("Tamme", 6)) + padded(desc);

    QByteArray image(64 + 56, '\0');
    image.replace(0, 4, "\x7f" "ELF");
    image[4] = 2;  // 64-bit
    image[5] = 1;  // little-endian
    image[6] = 1;
    put16(image, 0x10, 2);
    put16(image, 0x12, 62);
    put32(image, 0x14, 1);
    put64(image, 0x20, 64);  // program headers
    put16(image, 0x34, 64);
    put16(image, 0x36, 56);
    put16(image, 0x38, 1);
    put32(image, 64, 4);  // PT_NOTE
    put64(image, 64 + 0x08, quint64(image.size()));
    put64(image, 64 + 0x20, quint64(note.size()));
    put64(image, 64 + 0x30, 4);
    return image + note;
}

QByteArray numbers(quint32 a, quint32 b, quint32 c, quint32 d)
{
    QByteArray desc(16, '\0');
    put32(desc, 0, a);
    put32(desc, 4, b);
    put32(desc, 8, c);
    put32(desc, 12, d);
    return desc;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

}  // namespace

TEST(PakiDosAeg, PacksTheFieldsAndZeroesOutsideItsYears)
{
    const struct {
        QDateTime time;
        quint32 packed;
    } cases[] = {
        {local(1979, 12, 31, 23, 59, 58), 0},
        {local(1980, 1, 1), 1u << 21 | 1u << 16},
        {local(2024, 5, 17, 13, 45, 31), 44u << 25 | 5u << 21 | 17u << 16 | 13u << 11 | 45u << 5 | 15u},
        {local(2107, 12, 31, 23, 59, 59), 127u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u},
        {local(2108, 1, 1), 0},
        {QDateTime(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PakiDosAeg(c.time), c.packed) << c.time.toString(Qt::ISODate).toStdString();
}

TEST(PakiDosAeg, TwoSecondStepsCompareEqual)
{
    EXPECT_EQ(PakiDosAeg(local(2020, 3, 4, 10, 0, 0)), PakiDosAeg(local(2020, 3, 4, 10, 0, 1)));
    EXPECT_TRUE(KasDosAegVarasem(PakiDosAeg(local(2020, 3, 4, 10, 0, 1)), PakiDosAeg(local(2020, 3, 4, 10, 0, 2))));
}

TEST(PakiDosAeg, YearsWithTheTopBitSetStillCompareInDateOrder)
{
    const quint32 in2043 = PakiDosAeg(local(2043, 6, 1));
    const quint32 in2045 = PakiDosAeg(local(2045, 6, 1));
    ASSERT_LT(qint32(in2045), 0) << "the case only matters once the top bit is set";
    EXPECT_TRUE(KasDosAegVarasem(in2043, in2045));
    EXPECT_FALSE(KasDosAegVarasem(in2045, in2043));
    EXPECT_TRUE(KasDosAegVarasem(0, in2043)) << "a missing date is earlier than any";
}

TEST(FailiDosAeg, RegularFilesOnlyFoundIgnoringCase)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Andmed.txt"));
    writeFile(path, "x");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(local(2021, 2, 3, 4, 5, 6), QFileDevice::FileModificationTime));
    file.close();
    QDir(tmp.path()).mkdir(QStringLiteral("kaust"));

    EXPECT_EQ(FailiDosAeg(tmp.path(), QStringLiteral("ANDMED.TXT")), PakiDosAeg(local(2021, 2, 3, 4, 5, 6)));
    EXPECT_EQ(FailiDosAeg(tmp.path(), QStringLiteral("kaust")), 0u);
    EXPECT_EQ(FailiDosAeg(tmp.path(), QStringLiteral("puudub.txt")), 0u);
}

TEST(KasKaivitatavLaiend, FromTheFirstDotIgnoringCase)
{
    const struct {
        const char* name;
        bool executable;
    } cases[] = {
        {"updater.exe", true}, {"KAIVITA.EXE", true}, {"a.Dll", true}, {"x.com", true}, {"y.OCX", true},
        {"z.drv", true}, {"libtamme.so", true}, {"libtamme.so.1.2", true}, {"libtamme.so.1", true},
        {"libtamme.so.", false}, {"libtamme.so.x", false}, {"libtamme.sox", false},
        {"a.b.exe", false}, {"readme.txt", false}, {"Kiirvaade", false}, {"punktiga.", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KasKaivitatavLaiend(QString::fromLatin1(c.name)), c.executable) << c.name;
    EXPECT_EQ(FailiLaiend(QStringLiteral("a.b.exe")), QStringLiteral(".b.exe"));
    EXPECT_EQ(FailiLaiend(QStringLiteral("Kiirvaade")), QString());
}

TEST(NeliosalineVersioon, OnlyFourUnsignedNumbers)
{
    const struct {
        const char* text;
        const char* canonical;  // null: does not parse
    } cases[] = {
        {"1.2.3.4", "1.2.3.4"}, {"01.002.0.10", "1.2.0.10"}, {"65535.0.4294967295.0", "65535.0.4294967295.0"},
        {"1.2.3", nullptr}, {"1.2.3.4.5", nullptr}, {"", nullptr}, {"1.2.x.4", nullptr}, {"1.2.-3.4", nullptr},
        {"1.2.+3.4", nullptr}, {" 1.2.3.4", nullptr}, {"1..3.4", nullptr}, {"1.2.3.4294967296", nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = NeliosalineVersioon(QString::fromLatin1(c.text));
        if (c.canonical)
            EXPECT_EQ(parsed, QString::fromLatin1(c.canonical)) << c.text;
        else
            EXPECT_FALSE(parsed) << c.text;
    }
}

TEST(LeiaVersioon, ReadsExecutablesAndFallsBackOtherwise)
{
    QTemporaryDir tmp;
    const QByteArray versioned = elfWithVersionNote(1, numbers(7, 8, 9, 10));
    writeFile(tmp.filePath(QStringLiteral("Ohtu")), versioned);
    writeFile(tmp.filePath(QStringLiteral("ohtu.exe")), versioned);
    writeFile(tmp.filePath(QStringLiteral("ohtu.txt")), versioned);
    writeFile(tmp.filePath(QStringLiteral("libohtu.so.1")), versioned);
    writeFile(tmp.filePath(QStringLiteral("lyhike.exe")), versioned.left(100));
    writeFile(tmp.filePath(QStringLiteral("tekst.exe")), elfWithVersionNote(2, QByteArray("1.2", 4)));
    writeFile(tmp.filePath(QStringLiteral("pikk.exe")), elfWithVersionNote(2, QByteArray("1.2.3.4", 8)));
    writeFile(tmp.filePath(QStringLiteral("skript")), "#!/bin/sh\n");
    QByteArray peCutShort("MZ");
    peCutShort.append(58, '\0').append("\x80\0\0\0PE\0\0", 8);
    writeFile(tmp.filePath(QStringLiteral("windows.exe")), peCutShort);

    const struct {
        const char* name;
        const char* version;
    } cases[] = {
        {"OHTU", "7.8.9.10"}, {"OHTU.EXE", "7.8.9.10"}, {"libohtu.so.1", "7.8.9.10"}, {"pikk.exe", "1.2.3.4"},
        {"ohtu.txt", "1.0.0.0"}, {"lyhike.exe", "1.0.0.0"}, {"tekst.exe", "1.0.0.0"}, {"puudub.exe", "1.0.0.0"},
        {"skript", "1.0.0.0"}, {"windows.exe", "1.0.0.0"}, {"", "1.0.0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeiaVersioon(tmp.path(), QString::fromLatin1(c.name)), QString::fromLatin1(c.version)) << c.name;

    EXPECT_TRUE(KasVersioonigaFail(tmp.path(), QStringLiteral("ohtu")));
    EXPECT_FALSE(KasVersioonigaFail(tmp.path(), QStringLiteral("skript"))) << "compared by date";
    EXPECT_FALSE(KasVersioonigaFail(tmp.path(), QStringLiteral("puudub"))) << "compared by date";
    EXPECT_TRUE(KasVersioonigaFail(tmp.path(), QStringLiteral("puudub.exe")));
}
