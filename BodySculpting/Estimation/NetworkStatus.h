// NetworkStatus: the outcome of a network session call, with the message
// of a failure.
#pragma once

#include <string>
#include <utility>

namespace BodySculpting {

class NetworkStatus
{
public:
    NetworkStatus() = default;
    static NetworkStatus failure(std::string message) { return NetworkStatus(std::move(message)); }

    bool ok() const { return good; }
    const std::string& error_message() const { return message; }

private:
    explicit NetworkStatus(std::string text) : good(false), message(std::move(text)) {}

    bool good = true;
    std::string message;
};

}  // namespace BodySculpting
