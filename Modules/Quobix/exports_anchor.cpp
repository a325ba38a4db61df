// libQuobix.so is quobix_core linked whole; a shared library target needs one source of its own.
