#pragma once
// The optional local settings file "config.properties" beside the executable:
// sections in square brackets, then "key=value" lines. Read afresh on every
// call, so a changed file takes effect without a restart.

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tamme {

enum class TConfigSectionName { snTara = 0 };
enum class TConfigParamName { pnTaraUrl = 0, pnTaraOrgParam = 1 };

// The names in the file; a value outside the enumerations raises
// "Sektsioon kirjeldamata" / "Parameeter kirjeldamata".
QString GetSectionName(TConfigSectionName section);
QString GetParamName(TConfigParamName param);

// The pairs of one section in file order. Keys compare exactly, letter case
// included; of a key written twice the first counts.
class TConfigProperties {
public:
    QString GetParamValue(TConfigParamName ParamName) const;
    // The value under exactly this key, or nothing.
    std::optional<QString> value(const QString& key) const;
    // Adds a pair unless the key is already held.
    void add(const QString& key, const QString& value);
    int count() const { return int(m_pairs.size()); }

private:
    std::vector<std::pair<QString, QString>> m_pairs;
};

class TConfigUtils {
public:
    // The executable's directory + "config.properties".
    static QString configPath();
    static bool ConfigExists();
    // The pairs of the section; none for a missing file or section.
    static TConfigProperties ReadConfig(TConfigSectionName Section);
    static TConfigProperties readSection(const QString& sectionName);
    // The same from any file; section names compare ignoring letter case.
    static TConfigProperties readSection(const QString& filePath, const QString& sectionName);

    // Tests point the reader at another directory; an empty optional restores
    // the executable's.
    static void setDirectoryForTesting(std::optional<QString> directory);
};

}  // namespace tamme
