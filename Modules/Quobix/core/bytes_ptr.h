// SPDX-License-Identifier: LGPL-2.1-or-later
// An owning handle for a malloc'ed byte buffer that lives within one call.
#ifndef QUOBIX_BYTES_PTR_H
#define QUOBIX_BYTES_PTR_H

#include <cstdlib>
#include <memory>

struct FreeBytes {
    void operator()(char* p) const { std::free(p); }
};
using BytesPtr = std::unique_ptr<char, FreeBytes>;

#endif
