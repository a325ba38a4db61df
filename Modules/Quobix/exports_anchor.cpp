// SPDX-License-Identifier: LGPL-2.1-or-later
// libQuobix.so is every layer linked whole; a shared library target needs one source of its own.
