// SPDX-License-Identifier: LGPL-2.1-or-later
// The locale variables a test runs under, set for the scope and restored afterwards.
#ifndef QUOBIX_TESTS_SUPPORT_ENVIRONMENT_H
#define QUOBIX_TESTS_SUPPORT_ENVIRONMENT_H

#include <cstdlib>
#include <string>

namespace qtest {

// Sets LC_ALL, LC_CTYPE and LANG (null: unset) while it lives; the previous values come back.
class ScopedLocale {
public:
    ScopedLocale(const char* lang, const char* lc_ctype = nullptr, const char* lc_all = nullptr) {
        for (int i = 0; i < kCount; ++i) {
            const char* old = std::getenv(kNames[i]);
            had_[i] = old != nullptr;
            if (old) saved_[i] = old;
        }
        set(0, lc_all);
        set(1, lc_ctype);
        set(2, lang);
    }
    ~ScopedLocale() {
        for (int i = 0; i < kCount; ++i) set(i, had_[i] ? saved_[i].c_str() : nullptr);
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    static constexpr int kCount = 3;
    static constexpr const char* kNames[kCount] = {"LC_ALL", "LC_CTYPE", "LANG"};
    static void set(int i, const char* value) {
        if (value) {
            setenv(kNames[i], value, 1);
        } else {
            unsetenv(kNames[i]);
        }
    }
    bool had_[kCount] = {};
    std::string saved_[kCount];
};

} // namespace qtest

#endif
