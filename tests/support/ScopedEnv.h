#pragma once
// An environment variable set (or, with nullopt, unset) for a scope; the old state comes back.
#include <QByteArray>

#include <optional>

namespace kxtest {

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name)) {
        Set(value);
    }
    ~ScopedEnv() { Set(had_ ? std::optional<QByteArray>(old_) : std::nullopt); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace kxtest
