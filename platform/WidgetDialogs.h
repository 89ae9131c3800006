#pragma once
// The dialog service that shows real message and input boxes. It must be
// used on the user-interface thread; without a widget application it shows
// nothing and gives the unattended answer.

#include "platform/Dialogs.h"

#include <memory>

namespace tamme::platform {

std::unique_ptr<IDialogService> makeWidgetDialogs();

}  // namespace tamme::platform
