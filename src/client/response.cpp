#include "kestrix/client/response.hpp"

#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace zentavo {

using namespace kestrix_internal;

zv_http_helper_response::zv_http_helper_response(const std::string& text) : text_(text) {
    if (contains(text, "HTML")) {
        status_ = S_SERVERERROR;
        return;
    }
    for (std::string_view line : splitLines(text)) {
        if (contains(line, '=')) {
            const std::string_view key = takeField(line, '=');
            setValue(std::string(key), std::string(line));
        }
    }
}

void zv_http_helper_response::setValue(std::string key, std::string value) {
    if (key == "error") {
        setErrorNumber(toInt(value));
    } else if (key == "errorstring") {
        errorText_ = std::move(value);
    } else if (key == "problem") {
        status_ = S_SERVERERROR;
        errorText_ = std::move(value);
    } else if (key == "sessionID") {
        sessionId_ = std::move(value);
    } else if (key == "taskID") {
        taskId_ = std::move(value);
    } else {
        otherValues_[std::move(key)] = std::move(value);
    }
}

void zv_http_helper_response::setErrorNumber(int number) {
    if (number < 0) {
        status_ = S_LOGINERROR;
        loginError_ = static_cast<LoginErrorCode>(number);
    } else if (number > 0) {
        status_ = S_ZAROVEERROR;
        zaroveError_ = number;
    } else {
        status_ = S_SUCCESS;
    }
}

bool zv_http_helper_response::findValue(const std::string& key, std::string& value) const {
    const auto found = otherValues_.find(key);
    if (found == otherValues_.end())
        return false;
    value = found->second;
    return true;
}

} // namespace zentavo
