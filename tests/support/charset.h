// SPDX-License-Identifier: LGPL-2.1-or-later
// Text converted between character sets with iconv, for the expected values of charset tests.
#ifndef QUOBIX_TESTS_SUPPORT_CHARSET_H
#define QUOBIX_TESTS_SUPPORT_CHARSET_H

#include <string>

namespace qtest {

// bytes in set `from`, converted to set `to` in one iconv call (no reset of a stateful set's
// shift state at the end). A set iconv does not know fails the test and gives ""; a failed
// conversion fails it and gives what was converted up to the fault.
std::string Recode(const std::string& bytes, const std::string& from, const std::string& to);

} // namespace qtest

#endif
