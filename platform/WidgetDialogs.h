#pragma once
// The dialog service that shows real message and input boxes. It must be
// used on the user-interface thread; without a widget application, and in
// silent mode, it shows nothing and gives the unattended answer.

#include "platform/Dialogs.h"

#include <memory>

namespace tamme::platform {

std::unique_ptr<IDialogService> makeWidgetDialogs();

// "title: text", or the text alone without a title: how a refused request is logged.
QString titledText(const QString& title, const QString& text);

// Hands the text of a request refused in silent mode to the silent sink.
void passToSilentSink(DialogKind kind, const QString& text);

}  // namespace tamme::platform
