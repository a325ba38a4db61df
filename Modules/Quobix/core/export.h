// SPDX-License-Identifier: LGPL-2.1-or-later
// Symbols the plug-in exports. Everything else is hidden (and the linker's version script
// keeps it that way for template instantiations too).
#ifndef QUOBIX_EXPORT_H
#define QUOBIX_EXPORT_H

#define QUOBIX_EXPORT __attribute__((visibility("default")))

#endif
