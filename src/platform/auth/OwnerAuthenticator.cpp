/*
 * Runs a blocking PAM check on a worker thread while the password prompt stays on the GUI thread.
 * confirm starts the run; when PAM wants a secret, converse calls back through the Conversation
 * pointer, and askOnGuiThread queues the prompt and waits for its answer on a promise. The run's
 * code and two flags, asked and cancelled, return in a RunReport that outcome turns into an
 * OwnerCheck. The GUI thread must keep its event loop running meanwhile, or the worker waits
 * without end.
 */
#include "platform/auth/OwnerAuthenticator.h"

#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using Answer = std::promise<std::optional<QString>>;

// Runs the prompt on the GUI thread and hands its answer to the waiting PAM thread.
QCoro::Task<> answerFromPrompt(
    PamOwnerAuthenticator::PasswordPrompt prompt, QString reason, std::shared_ptr<Answer> answer)
{
    std::optional<QString> text;
    try {
        text = co_await prompt(reason);
    } catch (...) {
        // A prompt that throws counts as cancelled. The promise has to be fulfilled on this path
        // too, because the PAM thread is blocked on it.
        text.reset();
    }
    answer->set_value(std::move(text));
}

// Blocks the calling (non-GUI) thread until the prompt has answered.
std::optional<QByteArray> askOnGuiThread(const PamOwnerAuthenticator::PasswordPrompt& prompt, const QString& reason)
{
    auto* app = QCoreApplication::instance();
    if (!app || !prompt) {
        return std::nullopt;
    }
    // Shared ownership keeps the promise alive until set_value has returned, even if the waiting
    // thread wakes and leaves first.
    auto answer = std::make_shared<Answer>();
    auto future = answer->get_future();
    QMetaObject::invokeMethod(
        app, [prompt, reason, answer]() { answerFromPrompt(prompt, reason, answer); }, Qt::QueuedConnection);
    std::optional<QString> text = future.get();
    if (!text) {
        return std::nullopt;
    }
    QByteArray bytes = text->toUtf8();
    text->fill(QLatin1Char('\0'));
    return bytes;
}

// Borrows the callback for one PAM run; the callback must outlive the handle that carries this
// pointer.
struct Conversation
{
    const PamOwnerAuthenticator::SecretRequest* askSecret;
};

// Wipes and frees the first `count` answers (they may hold the password) and the array.
void discardReplies(pam_response* replies, int count)
{
    for (int j = 0; j < count; ++j) {
        if (replies[j].resp) {
            std::memset(replies[j].resp, 0, std::strlen(replies[j].resp));
            std::free(replies[j].resp);
        }
    }
    std::free(replies);
}

// PAM expects one reply per message, in the same order, and frees the array and its strings itself
// after a success. On failure they remain this function's to free.
int converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG) {
        return PAM_CONV_ERR;
    }
    auto* conversation = static_cast<Conversation*>(data);
    // Zeroed memory leaves a null text for messages that need no answer, and lets discardReplies
    // skip them.
    auto* replies = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!replies) {
        return PAM_BUF_ERR;
    }
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF: {
            std::optional<QByteArray> secret = (*conversation->askSecret)();
            if (!secret) {
                // Only the replies before i can be filled: a refusal at the second message, i = 1,
                // wipes and frees reply 0.
                discardReplies(replies, i);
                return PAM_CONV_ERR;
            }
            // The copy must come from the malloc family, since PAM releases it with free.
            replies[i].resp = strndup(secret->constData(), size_t(secret->size()));
            secret->fill('\0');
            break;
        }
        case PAM_PROMPT_ECHO_ON:
            // The user is already named; no module of the check needs other visible input.
            discardReplies(replies, i);
            return PAM_CONV_ERR;
        default:
            // Informational and error texts: nothing to answer.
            break;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

} // namespace

PamOwnerAuthenticator::PamOwnerAuthenticator(PasswordPrompt prompt, PamRun run)
    : m_prompt(std::move(prompt))
    , m_run(run ? std::move(run) : PamRun(&PamOwnerAuthenticator::runSystemPam))
{
}

QByteArray PamOwnerAuthenticator::currentUser()
{
    const uid_t uid = getuid();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, so a fixed size is used instead.
    if (size <= 0) {
        size = 16384;
    }
    QByteArray buffer(int(size), '\0');
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found) {
        // The name points into the local buffer and must be copied before returning.
        return QByteArray(found->pw_name);
    }
    return QByteArray();
}

int PamOwnerAuthenticator::runSystemPam(const QByteArray& user, const SecretRequest& askSecret)
{
    Conversation conversation { &askSecret };
    const pam_conv conv { &converse, &conversation };
    pam_handle_t* handle = nullptr;
    int result = pam_start(pamService, user.constData(), &conv, &handle);
    // A failed start leaves no handle to end.
    if (result != PAM_SUCCESS) {
        return result;
    }
    result = pam_authenticate(handle, 0);
    pam_end(handle, result);
    return result;
}

// Cancellation is tested first because PAM then reports an error of its own: a cancelled run with
// PAM_CONV_ERR would otherwise fall to the default case and read as failed.
OwnerCheck PamOwnerAuthenticator::outcome(int pamResult, bool secretAsked, bool cancelled)
{
    if (cancelled) {
        return OwnerCheck::cancelled;
    }
    switch (pamResult) {
    case PAM_SUCCESS:
        // Accepted without ever asking: the account has no password to check.
        return secretAsked ? OwnerCheck::confirmed : OwnerCheck::noSystemPassword;
    case PAM_AUTH_ERR:
    case PAM_MAXTRIES:
    case PAM_PERM_DENIED:
    case PAM_CRED_INSUFFICIENT:
        return OwnerCheck::failed;
    case PAM_ABORT:
    case PAM_AUTHINFO_UNAVAIL:
    case PAM_SERVICE_ERR:
    case PAM_SYSTEM_ERR:
    case PAM_BUF_ERR:
    case PAM_OPEN_ERR:
    case PAM_SYMBOL_ERR:
    case PAM_USER_UNKNOWN:
        return OwnerCheck::unavailable;
    // A code not listed above never confirms the owner.
    default:
        return OwnerCheck::failed;
    }
}

namespace {

struct RunReport
{
    // Starts as an error, so a report that was never filled in reads as unavailable.
    int result = PAM_SYSTEM_ERR;
    bool asked = false;
    bool cancelled = false;
};

} // namespace

QCoro::Task<OwnerCheck> PamOwnerAuthenticator::confirm(QString reason)
{
    const QByteArray user = currentUser();
    if (user.isEmpty() || !m_prompt) {
        co_return OwnerCheck::unavailable;
    }
    // The worker gets copies and does not touch this object, whose members may change or vanish
    // while the prompt is open.
    const PamRun run = m_run;
    const PasswordPrompt prompt = m_prompt;
    QFuture<RunReport> future = QtConcurrent::run([run, prompt, reason, user]() {
        RunReport report;
        try {
            // Capturing by reference holds only while run is executing, so a PamRun must not keep
            // this callback.
            const SecretRequest askSecret = [&report, &prompt, &reason]() -> std::optional<QByteArray> {
                report.asked = true;
                std::optional<QByteArray> secret = askOnGuiThread(prompt, reason);
                if (!secret) {
                    report.cancelled = true;
                }
                return secret;
            };
            report.result = run(user, askSecret);
        } catch (...) {
            report.result = PAM_SYSTEM_ERR;
        }
        return report;
    });
    const RunReport report = co_await future;
    co_return outcome(report.result, report.asked, report.cancelled);
}
