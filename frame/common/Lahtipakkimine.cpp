#include "frame/common/Lahtipakkimine.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIODevice>

#include <bzlib.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tamme::pakkimine {

namespace {

constexpr qint64 kBzipBlock = 16384;
constexpr qint64 kCopyBuffer = 1048576;
const QString kDeflateHint = QStringLiteral(" Pakitud ZIP faili tihendusmeetod peab olema \"deflate\"");

// A refusal on the grounds of safety or limits; passed on without the
// compression-method hint that other extraction failures get.
class Keeldumine : public PakkimiseViga {
public:
    using PakkimiseViga::PakkimiseViga;
};

bool startsWith(QByteArrayView bytes, char a, char b, char c)
{
    return bytes.size() >= 3 && bytes[0] == a && bytes[1] == b && bytes[2] == c;
}

fs::path toPath(const QString& text) { return fs::path(QFile::encodeName(text).toStdString()); }
QString fromPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void refuseOversize(const Piirid& piirid)
{
    throw Keeldumine(QStringLiteral("Lahtipakitud sisu ületab lubatud suuruse %1 baiti").arg(piirid.maxBaite));
}

void ensureWithinLimit(qint64 total, const Piirid& piirid)
{
    if (total > piirid.maxBaite)
        refuseOversize(piirid);
}

void writeAll(QIODevice& target, const char* data, qint64 size)
{
    if (size > 0 && target.write(data, size) != size)
        throw PakkimiseViga(QStringLiteral("Kirjutamine ebaõnnestus: ") + target.errorString());
}

// --- bzip2 -----------------------------------------------------------------

class BzipDecoder {
public:
    BzipDecoder()
    {
        const int rc = BZ2_bzDecompressInit(&m_stream, 0, 0);
        if (rc != BZ_OK)
            throw PakkimiseViga(QStringLiteral("bzip2 lahtipakkimist ei saanud alustada (kood %1)").arg(rc));
    }
    ~BzipDecoder() { BZ2_bzDecompressEnd(&m_stream); }
    BzipDecoder(const BzipDecoder&) = delete;
    BzipDecoder& operator=(const BzipDecoder&) = delete;

    void decode(QIODevice& source, QIODevice& target, const Piirid& piirid)
    {
        std::vector<char> input(static_cast<size_t>(kBzipBlock));
        std::vector<char> output(static_cast<size_t>(kBzipBlock));
        bool sourceEnded = false;
        qint64 total = 0;
        for (;;) {
            if (m_stream.avail_in == 0 && !sourceEnded)
                sourceEnded = !refill(source, input);
            m_stream.next_out = output.data();
            m_stream.avail_out = unsigned(output.size());
            const int rc = BZ2_bzDecompress(&m_stream);
            const qint64 produced = qint64(output.size()) - m_stream.avail_out;
            total += produced;
            ensureWithinLimit(total, piirid);
            writeAll(target, output.data(), produced);
            if (rc == BZ_STREAM_END)
                return;
            if (rc != BZ_OK)
                throw PakkimiseViga(describe(rc));
            if (produced == 0 && m_stream.avail_in == 0 && sourceEnded)
                throw PakkimiseViga(QStringLiteral("bzip2 voog lõppes enne oma lõppu"));
        }
    }

private:
    bool refill(QIODevice& source, std::vector<char>& input)
    {
        const qint64 got = source.read(input.data(), qint64(input.size()));
        if (got < 0)
            throw PakkimiseViga(QStringLiteral("Lugemine ebaõnnestus: ") + source.errorString());
        m_stream.next_in = input.data();
        m_stream.avail_in = unsigned(got);
        return got > 0;
    }

    static QString describe(int rc)
    {
        switch (rc) {
        case BZ_DATA_ERROR:
        case BZ_DATA_ERROR_MAGIC:
            return QStringLiteral("bzip2 andmed on vigased");
        case BZ_MEM_ERROR:
            return QStringLiteral("bzip2 lahtipakkimiseks ei jätkunud mälu");
        default:
            return QStringLiteral("bzip2 lahtipakkimine ebaõnnestus (kood %1)").arg(rc);
        }
    }

    bz_stream m_stream{};
};

void copyRest(QIODevice& source, QIODevice& target)
{
    std::vector<char> buffer(static_cast<size_t>(kCopyBuffer));
    for (;;) {
        const qint64 got = source.read(buffer.data(), qint64(buffer.size()));
        if (got < 0)
            throw PakkimiseViga(QStringLiteral("Lugemine ebaõnnestus: ") + source.errorString());
        if (got == 0)
            return;
        writeAll(target, buffer.data(), got);
    }
}

// --- ZIP -------------------------------------------------------------------

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

ArchivePtr openArchive(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        zip_source_free(source);
    zip_error_fini(&error);
    return ArchivePtr(archive);
}

struct Entry {
    zip_uint64_t index = 0;
    std::string name;                    // UTF-8, as stored
    std::vector<std::string> components; // without the trailing empty one of a folder
    bool folder = false;
    bool executable = false;
    qint64 size = 0;
};

QString displayName(const std::string& name) { return QString::fromUtf8(name.data(), qsizetype(name.size())); }

std::vector<std::string> splitName(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

void refuseUnsafeName(const Entry& entry)
{
    const auto refuse = [&] {
        throw Keeldumine(QStringLiteral("ZIP arhiivis on lubamatu failitee \"%1\"").arg(displayName(entry.name)));
    };
    if (entry.name.empty() || entry.name.front() == '/' || entry.name.find('\\') != std::string::npos)
        refuse();
    for (const std::string& part : entry.components) {
        if (part.empty() || part == "." || part == "..")
            refuse();
    }
}

// Unix permission bits of an entry, 0 when the archive was made elsewhere.
mode_t unixMode(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return 0;
    return mode_t(attributes >> 16);
}

Entry describeEntry(zip_t* archive, zip_uint64_t index)
{
    Entry entry;
    entry.index = index;
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (!name)
        throw PakkimiseViga(QString::fromUtf8(zip_strerror(archive)) + kDeflateHint);
    entry.name = name;
    entry.folder = entry.name.ends_with('/');
    entry.components = splitName(entry.folder ? entry.name.substr(0, entry.name.size() - 1) : entry.name);
    refuseUnsafeName(entry);

    const mode_t mode = unixMode(archive, index);
    const mode_t type = mode & S_IFMT;
    if (type == S_IFLNK)
        throw Keeldumine(QStringLiteral("ZIP arhiivis on link \"%1\"").arg(displayName(entry.name)));
    if (type != 0 && type != S_IFREG && type != S_IFDIR)
        throw Keeldumine(QStringLiteral("ZIP arhiivis on eriliigiline fail \"%1\"").arg(displayName(entry.name)));
    entry.executable = (mode & S_IXUSR) != 0;

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        throw PakkimiseViga(QString::fromUtf8(zip_strerror(archive)) + kDeflateHint);
    entry.size = (stat.valid & ZIP_STAT_SIZE) && stat.size <= zip_uint64_t(INT64_MAX) ? qint64(stat.size) : INT64_MAX;
    return entry;
}

std::vector<Entry> listEntries(zip_t* archive, const Piirid& piirid)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > piirid.maxKirjeid)
        throw Keeldumine(QStringLiteral("ZIP arhiivis on liiga palju kirjeid (%1, lubatud %2)").arg(count).arg(piirid.maxKirjeid));
    std::vector<Entry> entries;
    qint64 declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        entries.push_back(describeEntry(archive, zip_uint64_t(i)));
        if (entries.back().size > piirid.maxBaite - declared)
            refuseOversize(piirid);
        declared += entries.back().size;
    }
    return entries;
}

// Creates the entry's folders below the staging root. A file in the way (an
// archive that names one path as a file and as a folder) is an error.
fs::path makeFolders(const fs::path& root, const std::vector<std::string>& components, size_t depth)
{
    fs::path path = root;
    for (size_t i = 0; i < depth; ++i) {
        path /= components[i];
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (status.type() == fs::file_type::not_found) {
            fs::create_directory(path, error);
            if (error)
                throw PakkimiseViga(QStringLiteral("Kausta \"%1\" loomine ebaõnnestus: %2")
                                        .arg(fromPath(path), QString::fromLocal8Bit(error.message().c_str())));
        } else if (status.type() != fs::file_type::directory) {
            throw PakkimiseViga(QStringLiteral("\"%1\" ei ole kaust").arg(fromPath(path)));
        }
    }
    return path;
}

// Reading an entry to its end is what checks it: a damaged stream or a
// wrong checksum fails the read.
void extractFile(zip_t* archive, const Entry& entry, const fs::path& folder, qint64& total, const Piirid& piirid)
{
    EntryPtr file(zip_fopen_index(archive, entry.index, 0));
    if (!file)
        throw PakkimiseViga(QString::fromUtf8(zip_strerror(archive)));
    TerviklikFail output(folder / entry.components.back());
    std::vector<char> buffer(static_cast<size_t>(kBzipBlock));
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0)
            throw PakkimiseViga(QString::fromUtf8(zip_file_strerror(file.get())));
        if (got == 0)
            break;
        total += got;
        ensureWithinLimit(total, piirid);
        output.kirjuta(buffer.data(), got);
    }
    output.kinnita(entry.executable);
}

void extractAll(zip_t* archive, const fs::path& root, const std::vector<Entry>& entries, const Piirid& piirid)
{
    qint64 total = 0;
    for (const Entry& entry : entries) {
        const size_t folders = entry.folder ? entry.components.size() : entry.components.size() - 1;
        const fs::path folder = makeFolders(root, entry.components, folders);
        if (!entry.folder)
            extractFile(archive, entry, folder, total, piirid);
    }
}

fs::path targetFolder(const QString& sihtKaust)
{
    const fs::path target = toPath(sihtKaust.isEmpty() ? QDir::currentPath() : sihtKaust);
    std::error_code error;
    fs::create_directories(target, error);
    if (!fs::is_directory(target, error))
        throw PakkimiseViga(QStringLiteral("Sihtkaust \"%1\" puudub").arg(fromPath(target)));
    return target;
}

fs::file_type typeOf(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type();
}

// The renames of a replacement, kept so that they can be undone in reverse.
class Moves {
public:
    explicit Moves(fs::path aside) : m_aside(std::move(aside)) {}

    // shownAs names the place in the target that the move is about.
    void move(const fs::path& from, const fs::path& to, const fs::path& shownAs)
    {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw PakkimiseViga(QStringLiteral("Faili \"%1\" asendamine ebaõnnestus: %2")
                                    .arg(fromPath(shownAs), systemMessage(errno)));
        m_done.push_back({from, to});
    }
    void moveAside(const fs::path& path) { move(path, m_aside / std::to_string(m_done.size()), path); }

    // False when some move could not be undone.
    bool undo() noexcept
    {
        bool complete = true;
        for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
            complete = ::rename(it->to.c_str(), it->from.c_str()) == 0 && complete;
        m_done.clear();
        return complete;
    }

private:
    struct Move {
        fs::path from;
        fs::path to;
    };
    fs::path m_aside;
    std::vector<Move> m_done;
};

// Puts one staged file or folder in place of target. A folder replaces the
// target's folder whole unless inPlace, when its files go into the existing
// folder one by one and the rest of that folder stays. Nothing is ever
// written through a link; a link in the place of a file is replaced itself.
void place(Moves& moves, const fs::path& staged, const fs::path& target, bool inPlace)
{
    const fs::file_type existing = typeOf(target);
    if (typeOf(staged) != fs::file_type::directory) {
        if (existing != fs::file_type::not_found && existing != fs::file_type::directory)
            moves.moveAside(target);
        moves.move(staged, target, target);  // a folder in the way fails here
        return;
    }
    if (existing == fs::file_type::symlink)
        throw Keeldumine(QStringLiteral("Kaust \"%1\" on link, sinna ei kirjutata").arg(fromPath(target)));
    if (existing != fs::file_type::not_found && existing != fs::file_type::directory)
        throw PakkimiseViga(QStringLiteral("\"%1\" ei ole kaust").arg(fromPath(target)));
    if (existing == fs::file_type::directory && inPlace) {
        std::vector<fs::path> children;
        for (const fs::directory_entry& child : fs::directory_iterator(staged))
            children.push_back(child.path());
        for (const fs::path& child : children)
            place(moves, child, target / child.filename(), true);
        return;
    }
    if (existing == fs::file_type::directory)
        moves.moveAside(target);
    moves.move(staged, target, target);
}

}  // namespace

// --- replacing a folder's files together ------------------------------------

Vahetus::Vahetus(const QString& sihtKaust) : m_sihtKaust(sihtKaust) {}

Vahetus::~Vahetus()
{
    if (!m_ladu.empty() && !m_laoJaabAlles) {
        std::error_code error;
        fs::remove_all(m_ladu, error);  // holds the replaced files after success, never follows a link
    }
}

fs::path Vahetus::uuteKaust()
{
    if (m_ladu.empty()) {
        m_siht = targetFolder(m_sihtKaust);
        std::string pattern = (m_siht / ".lahtipakkimine-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw PakkimiseViga(QStringLiteral("Ajutist kausta ei saa luua kaustas \"%1\": %2")
                                    .arg(fromPath(m_siht), systemMessage(errno)));
        m_ladu = pattern;
        for (const char* sub : {"uus", "vana"}) {
            if (::mkdir((m_ladu / sub).c_str(), 0700) != 0)
                throw PakkimiseViga(QStringLiteral("Ajutist kausta ei saa luua kaustas \"%1\": %2")
                                        .arg(fromPath(m_siht), systemMessage(errno)));
        }
    }
    return m_ladu / "uus";
}

void Vahetus::margi(const std::string& nimi, Asendus asendus)
{
    const auto found = std::find_if(m_tipud.begin(), m_tipud.end(), [&](const auto& tipp) { return tipp.first == nimi; });
    if (found == m_tipud.end())
        m_tipud.emplace_back(nimi, asendus);
    else if (asendus == Asendus::TerveKaust)
        found->second = asendus;
}

void Vahetus::lisaFail(const QString& nimi, const QByteArray& sisu, bool kaivitatav)
{
    const fs::path path = toPath(nimi);
    if (nimi.isEmpty() || path.has_parent_path() || nimi == QLatin1String(".") || nimi == QLatin1String(".."))
        throw Keeldumine(QStringLiteral("Lubamatu failinimi \"%1\"").arg(nimi));
    TerviklikFail file(uuteKaust() / path);
    file.kirjuta(sisu.constData(), sisu.size());
    file.kinnita(kaivitatav);
    margi(path.string(), Asendus::Fail);
}

bool Vahetus::lisaZip(const QByteArray& arhiiv, const Piirid& piirid)
{
    const ArchivePtr archive = openArchive(arhiiv);
    if (!archive)
        return false;
    const std::vector<Entry> entries = listEntries(archive.get(), piirid);
    m_zip = true;
    try {
        extractAll(archive.get(), uuteKaust(), entries, piirid);
    } catch (const Keeldumine&) {
        throw;
    } catch (const std::exception& error) {
        throw PakkimiseViga(exceptionMessage(error) + kDeflateHint);
    }
    // An entry name with exactly one "/" names a top-level folder that is
    // replaced whole; deeper entries alone leave the rest of theirs.
    for (const Entry& entry : entries) {
        const auto slashes = std::count(entry.name.begin(), entry.name.end(), '/');
        margi(entry.components.front(),
              slashes == 0 ? Asendus::Fail : slashes == 1 ? Asendus::TerveKaust : Asendus::Sisu);
    }
    return true;
}

void Vahetus::kinnita()
{
    if (m_ladu.empty())
        return;
    Moves moves(m_ladu / "vana");
    try {
        for (const auto& [nimi, asendus] : m_tipud)
            place(moves, m_ladu / "uus" / nimi, m_siht / nimi, asendus == Asendus::Sisu);
    } catch (const std::exception& error) {
        QString message = exceptionMessage(error);
        if (!moves.undo()) {
            m_laoJaabAlles = true;
            message += QStringLiteral(" Kõiki vanu faile ei saanud tagasi panna, need on kaustas \"%1\"")
                           .arg(fromPath(m_ladu / "vana"));
        }
        if (m_zip && !dynamic_cast<const Keeldumine*>(&error))
            message += kDeflateHint;
        if (dynamic_cast<const Keeldumine*>(&error))
            throw Keeldumine(message);
        throw PakkimiseViga(message);
    }
}

bool KasBZip2(QByteArrayView baidid) { return startsWith(baidid, 0x42, 0x5A, 0x68); }
bool KasZip(QByteArrayView baidid) { return startsWith(baidid, 0x50, 0x4B, 0x03); }

TPakkimistyyp Pakkimistyyp(QByteArrayView baidid)
{
    if (KasBZip2(baidid))
        return TPakkimistyyp::BZip2;
    return KasZip(baidid) ? TPakkimistyyp::Zip : TPakkimistyyp::Puudub;
}

TPakkimistyyp LoePakkimistyyp(QIODevice& voog)
{
    try {
        if (!voog.isReadable())
            throw PakkimiseViga(QStringLiteral("voog ei ole loetav"));
        if (!voog.seek(0))
            throw PakkimiseViga(QStringLiteral("voo algusse ei saa minna"));
        const QByteArray head = voog.read(3);
        voog.seek(0);
        return Pakkimistyyp(head);
    } catch (const std::exception& error) {
        if (voog.isOpen())
            voog.seek(0);
        throw PakkimiseViga(QStringLiteral("Pakkimistyybi lugemine ebaõnnestus: ") + exceptionMessage(error));
    }
}

void PakiLahti(QIODevice& allikas, QIODevice& siht, TPakkimistyyp tyyp, const Piirid& piirid)
{
    if (tyyp == TPakkimistyyp::BZip2) {
        BzipDecoder decoder;
        decoder.decode(allikas, siht, piirid);
    } else {
        copyRest(allikas, siht);
    }
}

QByteArray PakiLahti(const QByteArray& pakitud, TPakkimistyyp tyyp, const Piirid& piirid)
{
    if (tyyp != TPakkimistyyp::BZip2)
        return pakitud;
    QBuffer source;
    source.setData(pakitud);
    source.open(QIODevice::ReadOnly);
    QByteArray result;
    QBuffer target(&result);
    target.open(QIODevice::WriteOnly);
    PakiLahti(source, target, tyyp, piirid);
    target.close();
    return result;
}

bool PakiZipLahtiMalust(const QByteArray& arhiiv, const QString& sihtKaust, const Piirid& piirid)
{
    Vahetus vahetus(sihtKaust);
    if (!vahetus.lisaZip(arhiiv, piirid))
        return false;
    vahetus.kinnita();
    return true;
}

bool PakiZipLahti(const QString& zipFail, const QString& sihtKaust, const Piirid& piirid)
{
    QFile file(zipFail);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return PakiZipLahtiMalust(file.readAll(), sihtKaust, piirid);
}

bool KustutaKaust(const QString& tee)
{
    const fs::path path = toPath(tee);
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::directory)
        return false;
    fs::remove_all(path, error);  // removes links inside as links, never their targets
    return !error;
}

TerviklikFail::TerviklikFail(fs::path siht) : m_siht(std::move(siht))
{
    const fs::path folder = m_siht.has_parent_path() ? m_siht.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + m_siht.filename().string() + ".XXXXXX")).string();
    m_fd = ::mkstemp(pattern.data());
    if (m_fd < 0)
        throw PakkimiseViga(QStringLiteral("Faili \"%1\" ei saa luua: %2").arg(fromPath(m_siht), systemMessage(errno)));
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    m_ajutine = pattern;
}

TerviklikFail::~TerviklikFail()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_ajutine.c_str());
    }
}

void TerviklikFail::kirjuta(const char* andmed, qint64 pikkus)
{
    while (pikkus > 0) {
        const ssize_t written = ::write(m_fd, andmed, size_t(pikkus));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw PakkimiseViga(QStringLiteral("Faili \"%1\" kirjutamine ebaõnnestus: %2").arg(fromPath(m_siht), systemMessage(errno)));
        andmed += written;
        pikkus -= written;
    }
}

void TerviklikFail::kinnita(bool kaivitatav)
{
    const auto fail = [this](const char* what) {
        throw PakkimiseViga(QStringLiteral("Faili \"%1\" %2 ebaõnnestus: %3")
                                .arg(fromPath(m_siht), QString::fromUtf8(what), systemMessage(errno)));
    };
    if (::fchmod(m_fd, kaivitatav ? 0755 : 0644) != 0)
        fail("õiguste seadmine");
    if (::fsync(m_fd) != 0)
        fail("salvestamine");
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        ::unlink(m_ajutine.c_str());
        fail("sulgemine");
    }
    if (::rename(m_ajutine.c_str(), m_siht.c_str()) != 0) {
        const int error = errno;
        ::unlink(m_ajutine.c_str());
        errno = error;
        fail("asendamine");
    }
}

void KirjutaFail(const QString& tee, const QByteArray& sisu, bool kaivitatav)
{
    TerviklikFail file(toPath(tee));
    file.kirjuta(sisu.constData(), sisu.size());
    file.kinnita(kaivitatav);
}

}  // namespace tamme::pakkimine
