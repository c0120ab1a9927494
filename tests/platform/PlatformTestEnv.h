// Environment for platform tests: every per-user folder points into a fresh
// temporary folder, and the variables are put back afterwards.
#pragma once

#include "support/TestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace lumora::test {

// Sets (or, with nullopt, unsets) one variable for the guard's lifetime.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

struct PlatformTestEnv {
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.Path() + "/config"};
    ScopedEnv home{"LUMORA_HOME", dir.Path() + "/home"};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path() + "/run"};
};

} // namespace lumora::test
