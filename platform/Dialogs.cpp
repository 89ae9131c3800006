#include "platform/Dialogs.h"

#include "platform/WidgetDialogs.h"

#include <QtGlobal>

#include <mutex>

namespace tamme::platform {

std::atomic<bool> silentMode{false};

namespace {

class SilentSinkSlot {
public:
    void set(SilentSink sink)
    {
        const std::lock_guard lock(m_mutex);
        m_sink = std::move(sink);
    }

    SilentSink get()
    {
        const std::lock_guard lock(m_mutex);
        return m_sink;
    }

private:
    std::mutex m_mutex;
    SilentSink m_sink;
};

SilentSinkSlot& silentSinkSlot()
{
    static SilentSinkSlot slot;
    return slot;
}

class DialogRegistry {
public:
    IDialogService& current()
    {
        const std::lock_guard lock(m_mutex);
        if (!m_current)
            m_current = makeWidgetDialogs();
        return *m_current;
    }

    void replace(std::unique_ptr<IDialogService> service)
    {
        const std::lock_guard lock(m_mutex);
        // A reference handed out earlier may still be in use on another
        // thread, so a replaced service lives on until the program ends.
        if (m_current)
            m_retired.push_back(std::move(m_current));
        m_current = std::move(service);
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<IDialogService> m_current;
    std::vector<std::unique_ptr<IDialogService>> m_retired;
};

DialogRegistry& registry()
{
    static DialogRegistry instance;
    return instance;
}

class SilentDialogs : public IDialogService {
public:
    explicit SilentDialogs(std::function<void(const QString&)> sink) : m_sink(std::move(sink)) {}

    DialogButton message(const DialogRequest& request) override
    {
        log(request.title, request.text);
        return unattendedAnswer(request);
    }

    std::optional<QString> inputBox(const QString& title, const QString& prompt, const QString&, bool) override
    {
        log(title, prompt);
        return std::nullopt;
    }

private:
    void log(const QString& title, const QString& text) const
    {
        if (m_sink)
            m_sink(titledText(title, text));
    }

    std::function<void(const QString&)> m_sink;
};

}  // namespace

void setSilentSink(SilentSink sink)
{
    silentSinkSlot().set(std::move(sink));
}

QString titledText(const QString& title, const QString& text)
{
    return title.isEmpty() ? text : title + QStringLiteral(": ") + text;
}

void passToSilentSink(DialogKind kind, const QString& text)
{
    // Taken out of the slot first: the sink may log, and logging must not
    // wait for another thread that is setting a sink.
    const SilentSink sink = silentSinkSlot().get();
    if (sink)
        sink(kind, text);
    else
        qWarning("%s", qUtf8Printable(text));
}

IDialogService& dialogs()
{
    return registry().current();
}

void setDialogService(std::unique_ptr<IDialogService> service)
{
    registry().replace(std::move(service));
}

void showMessage(DialogKind kind, const QString& text, const QString& title)
{
    dialogs().message(DialogRequest{kind, title, text, {DialogButton::Ok}, DialogButton::Ok});
}

bool askYesNo(const QString& text, const QString& title)
{
    const DialogRequest request{DialogKind::Confirmation, title, text, {DialogButton::Yes, DialogButton::No},
                                DialogButton::Yes};
    return dialogs().message(request) == DialogButton::Yes;
}

DialogButton unattendedAnswer(const DialogRequest& request)
{
    if (request.defaultButton != DialogButton::None)
        return request.defaultButton;
    return request.buttons.empty() ? DialogButton::None : request.buttons.front();
}

std::unique_ptr<IDialogService> makeSilentDialogs(std::function<void(const QString&)> sink)
{
    return std::make_unique<SilentDialogs>(std::move(sink));
}

DialogButton ScriptedDialogs::message(const DialogRequest& request)
{
    shown.push_back({request, false, QString(), false});
    if (answers.empty())
        return unattendedAnswer(request);
    const DialogButton answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

std::optional<QString> ScriptedDialogs::inputBox(const QString& title, const QString& prompt,
                                                 const QString& initial, bool password)
{
    const DialogRequest request{DialogKind::Information, title, prompt, {DialogButton::Ok, DialogButton::Cancel},
                                DialogButton::Ok};
    shown.push_back({request, true, initial, password});
    if (inputs.empty())
        return std::nullopt;
    const bool cancelled = !inputs.front().has_value();
    const QString text = inputs.front().value_or(QString());
    inputs.erase(inputs.begin());
    if (cancelled)
        return std::nullopt;
    return text;
}

}  // namespace tamme::platform
