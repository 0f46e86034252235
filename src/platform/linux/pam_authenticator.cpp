#include "platform/linux/pam_authenticator.h"

#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/password_dialog_gtk.h"

#include <gtk/gtk.h>
#include <openssl/crypto.h>
#include <security/pam_appl.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace zindle {
namespace {

constexpr int kPasswordTries = 3;
constexpr std::size_t kShownNotes = 4;
constexpr const char* kWrongPasswordText = "암호가 맞지 않아 인증하지 못했어요.";
constexpr const char* kUnusableText = "이 컴퓨터의 사용자 인증을 사용할 수 없어요. (PAM ";

Failure authenticationFailure(long code, std::string text) {
  return Failure(kAuthenticationErrorDomain, code, std::move(text));
}

Failure unusable(int pamStatus) {
  return authenticationFailure(authentication_error::notAvailable,
                               kUnusableText + std::to_string(pamStatus) + ")");
}

// The name of the user this process runs as; nothing when the system has none.
std::optional<std::string> processUser() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> scratch(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
    return std::nullopt;
  return std::string(found->pw_name);
}

int startPam(const PamSettings& settings, const std::string& user, const pam_conv* conversation,
             pam_handle_t** handle) {
  if (settings.confdir.empty())
    return pam_start(settings.service.c_str(), user.c_str(), conversation, handle);
  return pam_start_confdir(settings.service.c_str(), user.c_str(), conversation,
                           settings.confdir.c_str(), handle);
}

void dropResponses(pam_response* responses, int count) {
  if (!responses)
    return;
  for (int i = 0; i < count; ++i) {
    if (char* text = responses[i].resp) {
      OPENSSL_cleanse(text, std::strlen(text));
      std::free(text);
    }
  }
  std::free(responses);
}

} // namespace

// What the worker, the main thread and the context share about one evaluation.
struct PamAuthenticator::Exchange : std::enable_shared_from_this<Exchange> {
  Exchange(MainQueue& mainQueue, GtkApplication* application)
      : mainQueue(mainQueue), application(application) {}

  // Any thread. Gives the reply, once.
  void deliver(bool success, std::optional<Failure> error) {
    if (replied.exchange(true))
      return;
    AuthenticationContext::Reply answer;
    {
      std::lock_guard lock(mutex);
      answer = std::move(reply);
    }
    if (answer)
      answer(success, std::move(error));
  }

  // Any thread. From now on the conversation answers nothing.
  void close() {
    {
      std::lock_guard lock(mutex);
      closing = true;
      answer.reset();
    }
    wake.notify_all();
  }

  bool isClosing() {
    std::lock_guard lock(mutex);
    return closing;
  }

  // Worker. Asks the user through the dialog and waits; false once closed.
  bool ask(PasswordPrompt prompt, SecretBytes& out) {
    {
      std::lock_guard lock(mutex);
      if (closing)
        return false;
      answered = false;
    }
    mainQueue.async(
        [self = shared_from_this(), prompt = std::move(prompt)] { self->showPrompt(prompt); });
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return closing || answered; });
    if (closing)
      return false;
    out = std::move(*answer);
    answer.reset();
    answered = false;
    return true;
  }

  // Main thread.
  void showPrompt(const PasswordPrompt& prompt) {
    if (!isClosing())
      openDialog().ask(prompt, dialogAnswer());
  }

  // Main thread. A module that only tells the user something (a fingerprint reader
  // asking for a finger) waits on its own; the dialog shows it and offers Cancel.
  void showNotes(const std::vector<std::string>& shown) {
    if (!isClosing())
      openDialog().inform(shown, dialogAnswer());
  }

  // Main thread.
  PasswordDialog& openDialog() {
    if (!dialog)
      dialog = std::make_unique<PasswordDialog>(application, parent.get(), reason);
    return *dialog;
  }

  // Main thread. Text the worker may be waiting for, or a cancel at any time.
  PasswordDialog::Answer dialogAnswer() {
    return [weak = weak_from_this()](std::optional<SecretBytes> password) {
      const auto self = weak.lock();
      if (!self)
        return;
      if (!password)
        return self->cancelledByUser();
      {
        std::lock_guard lock(self->mutex);
        self->answer = std::move(password);
        self->answered = true;
      }
      self->wake.notify_all();
    };
  }

  // Main thread. The answer is given before the worker wakes, which would otherwise
  // report the end of its conversation first.
  void cancelledByUser() {
    deliver(false, authenticationFailure(authentication_error::userCancel, "인증을 취소했어요."));
    close();
    closeDialog();
  }

  // Main thread. The dialog goes a turn later: this may run inside its own handler.
  void closeDialog() {
    if (dialog) {
      dialog->close();
      mainQueue.async([gone = std::move(dialog)] {});
    }
    parent.reset();
  }

  MainQueue& mainQueue;
  GtkApplication* application;
  std::string reason;

  // Main thread only.
  GObjectPtr<GtkWindow> parent;
  std::unique_ptr<PasswordDialog> dialog;

  // Worker only. PAM's messages since its last prompt.
  std::vector<std::string> notes;
  int attempt = 1;

  std::mutex mutex;
  std::condition_variable wake;
  AuthenticationContext::Reply reply;
  bool closing = false;
  bool answered = false;
  std::optional<SecretBytes> answer;

  std::atomic<bool> evaluated{false};
  std::atomic<bool> replied{false};
  std::atomic<bool> succeeded{false};
  std::atomic<bool> invalidated{false};
  std::atomic<bool> done{false};
};

namespace {

int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  auto* exchange = static_cast<PamAuthenticator::Exchange*>(data);
  if (count <= 0 || count > PAM_MAX_NUM_MSG || !messages)
    return PAM_CONV_ERR;
  // Cancelled: a module that informs and waits stops at its next message.
  if (exchange->isClosing())
    return PAM_CONV_ERR;
  bool prompts = false;
  for (int i = 0; i < count; ++i) {
    const int style = messages[i]->msg_style;
    prompts = prompts || style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON;
  }
  // Some modules tell things without room for an answer.
  if (prompts && !responses)
    return PAM_CONV_ERR;
  pam_response* replies =
      prompts ? static_cast<pam_response*>(std::calloc(count, sizeof(pam_response))) : nullptr;
  if (prompts && !replies)
    return PAM_BUF_ERR;

  for (int i = 0; i < count; ++i) {
    const pam_message* message = messages[i];
    const std::string text = message->msg ? message->msg : "";
    switch (message->msg_style) {
    case PAM_PROMPT_ECHO_OFF:
    case PAM_PROMPT_ECHO_ON: {
      PasswordPrompt prompt{text, std::move(exchange->notes), exchange->attempt > 1,
                            message->msg_style == PAM_PROMPT_ECHO_ON};
      exchange->notes.clear();
      SecretBytes typed;
      if (!exchange->ask(std::move(prompt), typed)) {
        dropResponses(replies, count);
        return PAM_CONV_ERR;
      }
      auto* copy = static_cast<char*>(std::calloc(typed.size() + 1, 1));
      if (!copy) {
        dropResponses(replies, count);
        return PAM_BUF_ERR;
      }
      std::memcpy(copy, typed.data(), typed.size());
      replies[i].resp = copy;
      break;
    }
    case PAM_ERROR_MSG:
    case PAM_TEXT_INFO:
      if (text.empty())
        break;
      // A reader that retries repeats itself; the latest few are what matter.
      if (exchange->notes.size() == kShownNotes)
        exchange->notes.erase(exchange->notes.begin());
      exchange->notes.push_back(text);
      break;
    default:
      dropResponses(replies, count);
      return PAM_CONV_ERR;
    }
  }
  // Messages without a prompt are shown now, not with the next prompt: the module
  // may wait long (for a finger) before it asks anything, or never ask.
  if (!prompts && !exchange->notes.empty())
    exchange->mainQueue.async(
        [self = exchange->shared_from_this(), shown = exchange->notes] { self->showNotes(shown); });
  if (responses)
    *responses = replies;
  return PAM_SUCCESS;
}

int refuseEverything(int, const pam_message**, pam_response**, void*) {
  return PAM_CONV_ERR;
}

void runConversation(const std::shared_ptr<PamAuthenticator::Exchange>& exchange,
                     const PamSettings& settings) {
  const std::optional<std::string> user = processUser();
  const pam_conv conversation{converse, exchange.get()};
  pam_handle_t* handle = nullptr;
  int status = user ? startPam(settings, *user, &conversation, &handle) : PAM_USER_UNKNOWN;
  if (status == PAM_SUCCESS) {
    for (exchange->attempt = 1; exchange->attempt <= kPasswordTries; ++exchange->attempt) {
      status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
      if (status != PAM_AUTH_ERR || exchange->isClosing())
        break;
    }
    if (status == PAM_SUCCESS && !exchange->isClosing())
      status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
  }
  if (handle)
    pam_end(handle, status);

  exchange->mainQueue.async([exchange] { exchange->closeDialog(); });
  if (exchange->isClosing()) {
    // Whoever closed it answered already; only a teardown did not.
    exchange->deliver(
        false, authenticationFailure(authentication_error::systemCancel, "인증이 중단됐어요."));
  } else if (status == PAM_SUCCESS) {
    exchange->succeeded = true;
    exchange->deliver(true, std::nullopt);
  } else if (status == PAM_AUTH_ERR || status == PAM_MAXTRIES) {
    exchange->deliver(false,
                      authenticationFailure(authentication_error::failed, kWrongPasswordText));
  } else {
    exchange->deliver(false, unusable(status));
  }
  exchange->done = true;
}

} // namespace

class PamAuthenticator::Context final : public AuthenticationContext {
public:
  Context(PamAuthenticator& owner, std::shared_ptr<Exchange> exchange)
      : owner_(owner), exchange_(std::move(exchange)) {}

  // May run on any thread: the last holder can be the storage queue.
  ~Context() override {
    exchange_->close();
    exchange_->mainQueue.async([exchange = exchange_] { exchange->closeDialog(); });
  }

  void setLocalizedReason(const std::string& reason) override { exchange_->reason = reason; }

  void evaluate(PanelWindow* parent, Reply reply) override {
    if (exchange_->evaluated.exchange(true) || exchange_->isClosing())
      return reply(false, authenticationFailure(authentication_error::appCancel,
                                                "인증을 다시 사용할 수 없어요."));
    {
      std::lock_guard lock(exchange_->mutex);
      exchange_->reply = std::move(reply);
    }
    if (auto* panel = dynamic_cast<GtkPanelWindow*>(parent))
      exchange_->parent = retained(GTK_WINDOW(panel->window()));
    owner_.start(exchange_);
  }

  void invalidate() override {
    exchange_->invalidated = true;
    exchange_->close();
    exchange_->closeDialog();
    exchange_->deliver(
        false, authenticationFailure(authentication_error::appCancel, "인증이 중단됐어요."));
  }

  bool authenticated() const override { return exchange_->succeeded && !exchange_->invalidated; }

private:
  PamAuthenticator& owner_;
  std::shared_ptr<Exchange> exchange_;
};

PamAuthenticator::PamAuthenticator(MainQueue& mainQueue, GtkApplication* application,
                                   PamSettings settings)
    : mainQueue_(mainQueue), application_(application), settings_(std::move(settings)) {}

PamAuthenticator::~PamAuthenticator() {
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (Worker& worker : workers)
    worker.exchange->close();
  for (Worker& worker : workers)
    worker.thread.join();
}

std::shared_ptr<AuthenticationContext> PamAuthenticator::makeContext() {
  reapFinished();
  return std::make_shared<Context>(*this, std::make_shared<Exchange>(mainQueue_, application_));
}

bool PamAuthenticator::available() {
  const std::optional<std::string> user = processUser();
  if (!user)
    return false;
  const pam_conv conversation{refuseEverything, nullptr};
  pam_handle_t* handle = nullptr;
  const int status = startPam(settings_, *user, &conversation, &handle);
  if (handle)
    pam_end(handle, status);
  return status == PAM_SUCCESS;
}

void PamAuthenticator::start(const std::shared_ptr<Exchange>& exchange) {
  std::lock_guard lock(mutex_);
  workers_.push_back(
      {std::thread([exchange, settings = settings_] { runConversation(exchange, settings); }),
       exchange});
}

void PamAuthenticator::reapFinished() {
  std::vector<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->exchange->done) {
        finished.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Worker& worker : finished)
    worker.thread.join();
}

} // namespace zindle
