// Placeholder; replaced by the message-library stand-in.
#include <terravex/platform/parla.h>
namespace parla {
Message::Message(std::string t) : templateText(std::move(t)) {}
Message::~Message() = default;
bool Message::substitute(unsigned int, const char*) { return false; }
const char* Message::getMessage() const { return templateText.c_str(); }
MessageHandler::MessageHandler() = default;
MessageHandler::~MessageHandler() = default;
MessageHandler* MessageHandler::object() { static MessageHandler* h = new MessageHandler(); return h; }
Message* MessageHandler::lookupMessage(const char*, const char*) { return nullptr; }
Message* MessageHandler::fallbackMessage() { return nullptr; }
MTE::MTE(short n, const char* l, const char* s, const char* k, const char* t, MessageHandler* h, bool, bool)
    : number(n), language(l), subsystem(s), key(k), handler(h), message(t) {}
MTE::~MTE() = default;
} // namespace parla
