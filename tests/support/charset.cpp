// SPDX-License-Identifier: LGPL-2.1-or-later
#include "support/charset.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>

namespace qtest {

// Runs iconv over a private copy of the input, because iconv takes a non-const pointer, and trims
// the output buffer to the bytes written.
std::string Recode(const std::string& bytes, const std::string& from, const std::string& to) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert from " << from << " to " << to;
        return "";
    }
    std::string in = bytes;
    // Four bytes out per byte in, plus 16: 3 bytes get room for 28. The buffer never grows.
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in_at = in.data();
    size_t in_left = in.size();
    char* out_at = out.data();
    size_t out_left = out.size();
    EXPECT_NE(iconv(cd, &in_at, &in_left, &out_at, &out_left), static_cast<size_t>(-1))
        << "iconv from " << from << " to " << to << ", errno " << errno;
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

} // namespace qtest
