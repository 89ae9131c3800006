#include "platform/Platform.h"

#include <mutex>

namespace tamme::platform {

namespace {

std::mutex titleMutex;
QString title;

}  // namespace

QString applicationTitle()
{
    const std::lock_guard lock(titleMutex);
    return title;
}

void setApplicationTitle(const QString& value)
{
    const std::lock_guard lock(titleMutex);
    title = value;
}

}  // namespace tamme::platform
