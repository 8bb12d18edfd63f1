/// @file
/// Stand-in for the Parla message library: a process-wide handler that finds
/// message templates by subsystem and key, messages whose numbered
/// placeholders "[&0]" ... "[&9]" are filled by substitute(), and MTE, the
/// message-table entry that registers a template for as long as it lives.
#pragma once

#include <terravex/platform/seh.h> // TERRAVEX_PLATFORM_API

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/// The message library: message templates registered per subsystem and key,
/// and the texts composed from them.
namespace parla {

class MessageHandler;

/// One message: a template and the texts substituted for its placeholders.
/// May be used by several threads at once.
class TERRAVEX_PLATFORM_API Message {
public:
    /// A message with templateText and no substitutions.
    /// @throws std::bad_alloc
    explicit Message(std::string templateText);
    virtual ~Message();

    /// Fills placeholder number index ("[&index]", 0 to 9) with text (null is
    /// taken as the empty text). Returns false for an index out of range.
    /// @throws std::bad_alloc
    virtual bool substitute(unsigned int index, const char* text);

    /// The template with every substituted placeholder replaced; placeholders
    /// without a text stay as written. The returned text stays valid until the
    /// calling thread asks this message for its text again, or the message is
    /// destroyed.
    /// @throws std::bad_alloc
    virtual const char* getMessage() const;

    /// The template as given.
    const std::string& getTemplate() const { return templateText; }

    /// Number of placeholders a message has ("[&0]" to "[&9]").
    static constexpr unsigned int PLACEHOLDER_COUNT = 10;

private:
    std::string templateText;
    mutable std::mutex mutex;
    // Per placeholder: whether a text was substituted, and the text.
    std::vector<std::pair<bool, std::string>> substitutions;
    // The last text composed for each thread that asked; an entry is
    // replaced only when its own thread asks again.
    mutable std::map<std::thread::id, std::string> composed;
};

/// The process-wide registry of message templates. May be used by several
/// threads at once.
class TERRAVEX_PLATFORM_API MessageHandler {
public:
    /// An empty registry; object() is the process-wide one.
    /// @throws std::bad_alloc
    MessageHandler();
    virtual ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    /// The process-wide handler; never null. It is created on first use and
    /// never destroyed, so entries may be withdrawn during static clean-up.
    /// @throws std::bad_alloc on the first use.
    static MessageHandler* object();

    /// The message of the newest live registration under exactly subsystem
    /// and key, or null (also when either is null).
    /// @throws std::bad_alloc
    virtual Message* lookupMessage(const char* subsystem, const char* key);
    /// The message used when none is registered for an exception; never null.
    virtual Message* fallbackMessage();

private:
    friend class MTE;
    void add(const std::string& subsystem, const std::string& key, Message* message);
    void remove(const std::string& subsystem, const std::string& key, Message* message);

    std::mutex mutex;
    // Registrations per subsystem and key, oldest first; the newest is found,
    // and withdrawing it uncovers the one before.
    std::map<std::pair<std::string, std::string>, std::vector<Message*>> entries;
    std::unique_ptr<Message> fallback;
};

/// A message-table entry: registers a template under subsystem and key with a
/// handler (the process-wide one when handler is null) while it lives. Null
/// texts are taken as empty. The number, language and flags are kept but do
/// not affect the lookup.
class TERRAVEX_PLATFORM_API MTE {
public:
    /// Registers templateText under subsystem and key until the entry is
    /// destroyed. The handler must outlive the entry.
    /// @throws std::bad_alloc
    MTE(short number, const char* language, const char* subsystem, const char* key,
        const char* templateText, MessageHandler* handler, bool flag1, bool flag2);
    /// Withdraws the registration; an earlier one under the same subsystem
    /// and key is found again.
    ~MTE();
    MTE(const MTE&) = delete;
    MTE& operator=(const MTE&) = delete;

    /// The message number given.
    short getNumber() const { return number; }
    /// The language given ("en", ...).
    const std::string& getLanguage() const { return language; }

private:
    short number;
    std::string language;
    std::string subsystem;
    std::string key;
    MessageHandler* handler;
    Message message;
};

} // namespace parla
