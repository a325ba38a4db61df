// libQuobix.so is every layer linked whole; a shared library target needs one source of its own.
