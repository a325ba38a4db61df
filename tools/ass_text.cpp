// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ass_text.h"

#include <cctype>

namespace dump {

int drawing_scale(const std::string& text, size_t i) {
    if (text.compare(i, 2, "\\p") != 0) return -1;
    size_t j = i + 2;
    int scale = 0;
    for (; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])); ++j) {
        if (scale < 1000) scale = scale * 10 + (text[j] - '0');
    }
    // A letter after \p makes it another tag; "\p" alone reads as 0, as renderers read it.
    if (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) return -1;
    return scale;
}

}  // namespace dump
