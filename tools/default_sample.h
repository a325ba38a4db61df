// SPDX-License-Identifier: LGPL-2.1-or-later
// Where the tool finds what it was built with: the plug-in beside it and the default sample,
// which the fixture generator makes on first use and the build tree keeps. The installed tool
// finds the installed plug-in folder instead and has no default sample.
#ifndef QUOBIX_TOOLS_DEFAULT_SAMPLE_H
#define QUOBIX_TOOLS_DEFAULT_SAMPLE_H

#include <string>

namespace dump {

// The directory of the running executable (build/bin), or "." when it cannot be found.
std::string executable_dir();

// build/lib/libQuobix.so for a tool in build/bin; P/lib/<multiarch>/quobix/libQuobix.so for
// the installed tool in P/bin.
std::string default_plugin_path();

// build/samples: the default sample and the pictures of its default run.
std::string samples_dir();

// The default sample's path, written first when it does not exist yet (to a temporary name,
// renamed into place, so an interrupted run leaves no half-written sample). False with *error
// set when it cannot be made. *made tells whether this call wrote it.
bool ensure_default_sample(std::string* path, bool* made, std::string* error);

}  // namespace dump

#endif
