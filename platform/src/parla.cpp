// The message-library stand-in: template registry, placeholder filling and
// message-table entries.
#include <terravex/platform/parla.h>

#include <algorithm>
#include <iterator>

namespace parla {

namespace {

// Building a std::string from a null pointer is undefined behaviour, so nullable texts pass
// through here first.
std::string textOrEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

Message::Message(std::string templateText)
    : templateText(std::move(templateText)), substitutions(PLACEHOLDER_COUNT) {}

Message::~Message() = default;

bool Message::substitute(unsigned int index, const char* text) {
    if (index >= PLACEHOLDER_COUNT) {
        return false;
    }
    // Copied before the lock is taken: if the allocation throws, the slot keeps its earlier state,
    // and other threads do not wait for the copy.
    std::string value = textOrEmpty(text);
    std::lock_guard<std::mutex> lock(mutex);
    substitutions[index].first = true;
    substitutions[index].second = std::move(value);
    return true;
}

const char* Message::getMessage() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::string result;
    result.reserve(templateText.size());
    const std::size_t size = templateText.size();
    std::size_t i = 0;
    // One pass over the template. Substituted text is appended without being scanned, so a
    // parameter that itself contains "[&1]" appears literally. In "a[&0]" (size 5) the bracket is
    // at i = 1, and i + 3 = 4 is still inside the text.
    while (i < size) {
        // A placeholder is "[&" followed by one digit and "]".
        if (templateText[i] == '[' && i + 3 < size && templateText[i + 1] == '&' &&
            templateText[i + 2] >= '0' && templateText[i + 2] <= '9' &&
            templateText[i + 3] == ']') {
            const auto& slot = substitutions[static_cast<unsigned int>(templateText[i + 2] - '0')];
            if (slot.first) {
                result += slot.second;
                i += 4;
                continue;
            }
        }
        result += templateText[i];
        ++i;
    }
    // Map nodes do not move on insertion, so a new thread's entry leaves the pointers handed to
    // other threads valid.
    std::string& stored = composed[std::this_thread::get_id()];
    stored.swap(result);
    return stored.c_str();
}

MessageHandler::MessageHandler()
    : fallback(new Message("No message text is registered for this report.")) {}

MessageHandler::~MessageHandler() = default;

MessageHandler* MessageHandler::object() {
    // Never destroyed: entries that live in static storage of other modules
    // withdraw themselves from it during static clean-up.
    static MessageHandler* const handler = new MessageHandler();
    return handler;
}

Message* MessageHandler::lookupMessage(const char* subsystem, const char* key) {
    if (subsystem == nullptr || key == nullptr) {
        return nullptr;
    }
    const auto wanted = std::make_pair(std::string(subsystem), std::string(key));
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = entries.find(wanted);
    // The list can be empty if push_back threw in add after operator[] had created the entry.
    if (found == entries.end() || found->second.empty()) {
        return nullptr;
    }
    // The pointer is borrowed: the message is a member of its MTE and lives only as long as that
    // entry.
    return found->second.back();
}

Message* MessageHandler::fallbackMessage() {
    return fallback.get();
}

void MessageHandler::add(const std::string& subsystem, const std::string& key, Message* message) {
    std::lock_guard<std::mutex> lock(mutex);
    entries[std::make_pair(subsystem, key)].push_back(message);
}

void MessageHandler::remove(const std::string& subsystem, const std::string& key,
                            Message* message) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = entries.find(std::make_pair(subsystem, key));
    if (found == entries.end()) {
        return;
    }
    std::vector<Message*>& registered = found->second;
    const auto position = std::find(registered.rbegin(), registered.rend(), message);
    if (position != registered.rend()) {
        // Turns the reverse position into a forward iterator to the same element: for [A, B, A]
        // and message A, the last A goes and [A, B] remains.
        registered.erase(std::next(position).base());
    }
    if (registered.empty()) {
        entries.erase(found);
    }
}

MTE::MTE(short number, const char* language, const char* subsystem, const char* key,
         const char* templateText, MessageHandler* handler, bool, bool)
    : number(number), language(textOrEmpty(language)), subsystem(textOrEmpty(subsystem)),
      key(textOrEmpty(key)), handler(handler != nullptr ? handler : MessageHandler::object()),
      message(textOrEmpty(templateText)) {
    // Registered last, once message is fully built. The this-> matters because the parameter
    // handler hides the member and may be null.
    this->handler->add(this->subsystem, this->key, &message);
}

MTE::~MTE() {
    // Runs before the members are destroyed, so the registry drops the pointer while message still
    // exists.
    handler->remove(subsystem, key, &message);
}

} // namespace parla
