#include "frame/ConfigProperties.h"

#include "frame/common/Vead.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <mutex>

namespace tamme {

namespace {

std::mutex g_directoryMutex;
std::optional<QString> g_directoryForTesting;

QString configDirectory()
{
    const std::lock_guard<std::mutex> guard(g_directoryMutex);
    return g_directoryForTesting.value_or(platform::executableDir());
}

// UTF-8 unless a byte-order mark says otherwise.
QString decodeFile(const QByteArray& bytes)
{
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

bool isComment(const QString& line)
{
    return line.startsWith(u';') || line.startsWith(u'#');
}

bool isSectionHeader(const QString& line)
{
    return line.startsWith(u'[') && line.endsWith(u']');
}

}  // namespace

QString GetSectionName(TConfigSectionName section)
{
    switch (section) {
    case TConfigSectionName::snTara: return QStringLiteral("TARA");
    }
    throw Exception(QStringLiteral("Sektsioon kirjeldamata"));
}

QString GetParamName(TConfigParamName param)
{
    switch (param) {
    case TConfigParamName::pnTaraUrl: return QStringLiteral("TARA_URL");
    case TConfigParamName::pnTaraOrgParam: return QStringLiteral("ORG_PARAM");
    }
    throw Exception(QStringLiteral("Parameeter kirjeldamata"));
}

QString TConfigProperties::GetParamValue(TConfigParamName ParamName) const
{
    return value(GetParamName(ParamName)).value_or(QString());
}

std::optional<QString> TConfigProperties::value(const QString& key) const
{
    for (const auto& [k, v] : m_pairs) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

void TConfigProperties::add(const QString& key, const QString& value)
{
    if (!this->value(key))
        m_pairs.emplace_back(key, value);
}

QString TConfigUtils::configPath()
{
    return QDir(configDirectory()).filePath(QStringLiteral("config.properties"));
}

bool TConfigUtils::ConfigExists()
{
    return QFileInfo(configPath()).isFile();
}

TConfigProperties TConfigUtils::ReadConfig(TConfigSectionName Section)
{
    return readSection(GetSectionName(Section));
}

TConfigProperties TConfigUtils::readSection(const QString& sectionName)
{
    return readSection(configPath(), sectionName);
}

TConfigProperties TConfigUtils::readSection(const QString& filePath, const QString& sectionName)
{
    TConfigProperties properties;
    QFile file(filePath);
    if (!QFileInfo(filePath).isFile() || !file.open(QIODevice::ReadOnly))
        return properties;
    bool inSection = false;
    const QStringList lines = decodeFile(file.readAll()).split(u'\n');
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || isComment(line))
            continue;
        if (isSectionHeader(line)) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            inSection = name.compare(sectionName, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inSection && equals > 0)
            properties.add(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return properties;
}

void TConfigUtils::setDirectoryForTesting(std::optional<QString> directory)
{
    const std::lock_guard<std::mutex> guard(g_directoryMutex);
    g_directoryForTesting = std::move(directory);
}

}  // namespace tamme
