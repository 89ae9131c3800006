#pragma once
// Small value types and system helpers that the whole frame shares.

#include "db/Database.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace tamme {

// True for an absent value (an invalid or null variant). An empty text or a
// zero is a value.
bool isNullVariant(const QVariant& value);

// Ordered named parameters of any type. Names are compared ignoring letter
// case, first match in list order. Reading also accepts the other "@" form of a
// name (a parameter stored as "@Kood" answers to "Kood" and the reverse), so the
// values can feed statement and procedure parameters alike; writing and the
// existence test use the name exactly as given.
class TParameetrid {
public:
    TParameetrid() = default;
    virtual ~TParameetrid() = default;
    TParameetrid(const TParameetrid&) = default;
    TParameetrid& operator=(const TParameetrid&) = default;

    // The value under the name or its other "@" form; Null when neither is held
    // or the name is empty.
    QVariant GetValue(const QString& Name) const;
    QVariant GetValueDef(const QString& Name, const QVariant& DefaultIfNull) const;
    QVariant Values(const QString& Name) const { return GetValue(Name); }

    // Sets the parameter of exactly this name, appending it when missing.
    void SetValue(const QString& Name, const QVariant& Value);
    void LisaParameeter(const QString& Nimi, const QVariant& Vaartus) { SetValue(Nimi, Vaartus); }
    bool ParamExists(const QString& Name) const;

    // Every value becomes Null; the parameters stay.
    void NulliParameetrid();

    // Every statement parameter takes GetValue of its name, so one that is not
    // held here becomes Null. The collection gains no parameters.
    void OmistaADOParameetritele(db::Parameters& ADOParams) const;

    // Copies every parameter here into Dest by SetValue; Dest keeps its others.
    void AssignTo(TParameetrid& Dest) const;
    // The same as OmistaADOParameetritele.
    void AssignTo(db::Parameters& Dest) const { OmistaADOParameetritele(Dest); }

    // The held parameters in order (type Unknown, kind input).
    const std::vector<db::Parameter>& Params() const { return FParams; }

private:
    const db::Parameter* findExact(const QString& name) const;
    db::Parameter* findExact(const QString& name);

    std::vector<db::Parameter> FParams;
};

// A string list that never grows beyond its capacity: inserting into a full
// list drops the oldest (first) item first.
class TBoundedStrList {
public:
    explicit TBoundedStrList(int capacity) : m_capacity(capacity) {}

    int Capacity() const { return m_capacity; }
    int Count() const { return int(m_items.size()); }
    const QString& operator[](int index) const { return m_items.at(index); }
    const QStringList& Strings() const { return m_items; }
    // Every item followed by CR LF.
    QString Text() const;

    void Add(const QString& item) { Insert(Count(), item); }
    // index as in the list before a drop; an append stays an append.
    void Insert(int index, const QString& item);
    void Delete(int index) { m_items.removeAt(index); }
    void Clear() { m_items.clear(); }

private:
    int m_capacity;
    QStringList m_items;
};

struct TTervikonSystemInformation {
    QString WindowsEdition;      // operating system name, version, build and word size
    QString SystemType;          // "64bit" or "32bit", of the system, not of this program
    qint32 MonitorsCount = 0;
    QString MonitorsResolution;  // "0=>1920x1080 1=>1280x1024 " (ends with a blank)
};

// True when version A is strictly older than B. Versions with a different
// number of parts are never older; a part that is no whole number counts as -1.
bool KasVersioonVanem(const QString& A, const QString& B);

QVariant NvlVariant(const QVariant& value, const QVariant& defaultValue);

// Starts a program with its arguments as a new process in directory (the
// caller's own when empty). With wait, returns when the child has ended;
// without, the child lives on independently. closeHandles has no effect here:
// the process leaves nothing open that the caller could use. Throws
// tamme::Exception "Välise programmi käivitamine ebaõnnestus" when the
// program cannot be started.
void KaivitaValisProgramm(const QString& program, const QStringList& arguments, bool wait,
                          bool closeHandles, const QString& directory);

// CLIENTNAME when SESSIONNAME starts with "RDP-" (any case), else empty.
QString LeiaRDPKliendiNimi();
// The computer name, with "_" and the remote client's name in a remote session.
QString LeiaArvutiNimi();

// Local last-modification time (links followed); an invalid date-time when
// the file does not exist.
QDateTime FailiAeg(const QString& fileName);

void LoeSysteemiInfo(TTervikonSystemInformation& info);
// "<n>=><width>x<height> " for every monitor in order.
QString monitorsResolutionText(const QList<QSize>& sizes);

// Writes text to a file in a code page (65001 UTF-8, 1200/1201 UTF-16, 0 the
// system's encoding, others by their Windows or ISO name), replacing the file
// with overwrite or when it is missing, else appending. No line end is added.
// A new file is readable by its owner only (the program's files written so
// are its logs). Throws tamme::Exception "<system error text> <code>" on
// input/output failures, and for a code page this system cannot write.
void KirjutaFaili(const QString& fileName, const QString& text, bool overwrite, quint16 codePage);

// True when another holder already has the single-instance lock of this name.
// Otherwise the lock is taken and held until the process ends; when it cannot
// be taken (nor trusted), the answer is false and whyNoLock, when given, tells why.
bool KasProgrammJubaKaivitatud(const QString& name, QString* whyNoLock = nullptr);

// True when a running process has exactly this image path (ignoring case).
// With quiet off, a matching process whose path cannot be read raises
// std::system_error; with quiet on it does not match.
bool KasProtsessKaib(const QString& programPath, bool quiet);

// The running executable's file name without its directory.
QString LeiaExeNimi();

// Full image path of a process; with quiet on, empty instead of a
// std::system_error when the process cannot be read.
QString LeiaProtsessiFailitee(qint64 processId, bool quiet);

}  // namespace tamme
