#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace keln::test {

// While it lives, the process runs under de_DE.UTF-8 (decimal comma) the way the
// program does on such a desktop: the environment names the locale and
// setlocale(LC_ALL, "") takes it, as QApplication does at start-up. The locale is
// compiled at build time (tests/CMakeLists.txt); a test fails when it cannot be set.
// On Windows it is the system's German locale, which has the decimal comma too.
class DecimalCommaLocale {
public:
#ifdef _WIN32
    // Windows brings its locales along; the C runtime takes one by name.
    DecimalCommaLocale() {
        m_oldLocale = std::setlocale(LC_ALL, nullptr);
        m_active = std::setlocale(LC_ALL, "German_Germany.1252") != nullptr &&
                   std::string(std::localeconv()->decimal_point) == ",";
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_ALL, m_oldLocale.c_str());
    }
#else
    DecimalCommaLocale() {
        m_oldLocale = std::setlocale(LC_ALL, nullptr);
        m_oldLocpath = saved("LOCPATH");
        m_oldLcAll = saved("LC_ALL");
        setenv("LOCPATH", KELN_TEST_LOCALES, 1);
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        m_active =
            std::setlocale(LC_ALL, "") != nullptr && std::string(std::localeconv()->decimal_point) == ",";
    }
    ~DecimalCommaLocale() {
        restore("LOCPATH", m_oldLocpath);
        restore("LC_ALL", m_oldLcAll);
        std::setlocale(LC_ALL, m_oldLocale.c_str());
    }
#endif
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // Use as ASSERT_TRUE(locale.active()): a test that meant to run under it must not pass without it.
    ::testing::AssertionResult active() const {
        if (m_active) return ::testing::AssertionSuccess();
#ifdef _WIN32
        return ::testing::AssertionFailure() << "the locale German_Germany.1252 cannot be set";
#else
        return ::testing::AssertionFailure() << "the locale de_DE.UTF-8 from " KELN_TEST_LOCALES
                                                " cannot be set (is the `locales` package installed?)";
#endif
    }

private:
#ifndef _WIN32
    static std::optional<std::string> saved(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
#endif

    std::string m_oldLocale;
#ifndef _WIN32
    std::optional<std::string> m_oldLocpath, m_oldLcAll;
#endif
    bool m_active = false;
};

} // namespace keln::test
