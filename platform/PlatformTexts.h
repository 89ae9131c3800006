#pragma once
// Qt's own texts (message-box buttons, the edit menus of text fields, scroll
// bar menus) come in English; the program carries their translation for the
// languages Qt ships none for, and installs it on the application.

#include <QString>

#include <memory>

class QCoreApplication;
class QTranslator;

namespace tamme::platform {

// The translation of Qt's own texts for the language of localeName (a POSIX
// locale name, e.g. "et_EE.UTF-8"); null when the program carries none for it.
std::unique_ptr<QTranslator> loadPlatformTexts(const QString& localeName);

// Installs that translation on app, which owns it; false when there is none
// and Qt's texts stay as they are.
bool installPlatformTexts(QCoreApplication& app, const QString& localeName);

}  // namespace tamme::platform
