#pragma once
// A module's four version numbers (major, minor, build, revision), kept in an
// ELF note of its own so that GetFileVersionNumbers reads them from the file
// without loading it. Write HLX_MODULE_VERSION_NOTE(1, 2, 3, 4) once, at
// namespace scope, in one source file of the library.
//
// Note layout: owner "Halvista", type 1, and a 12-byte descriptor of three
// little-endian 32-bit words: the signature 0xFEEF04BD, then major << 16 |
// minor and build << 16 | revision.
#define HLX_MODULE_VERSION_NOTE(major, minor, build, revision)                              \
  __asm__(".pushsection .note.halvista.version,\"a\",@note\n"                               \
          ".balign 4\n"                                                                      \
          ".long 9\n"                                                                        \
          ".long 12\n"                                                                       \
          ".long 1\n"                                                                        \
          ".asciz \"Halvista\"\n"                                                            \
          ".balign 4\n"                                                                      \
          ".long 0xFEEF04BD\n"                                                               \
          ".long ((" #major ") << 16) | (" #minor ")\n"                                      \
          ".long ((" #build ") << 16) | (" #revision ")\n"                                   \
          ".balign 4\n"                                                                      \
          ".popsection\n")
