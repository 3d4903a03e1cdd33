// The bytes of one generated network, compiled in. The target that builds
// this file names the model file (HLX_EMBED_FILE) and the function that hands
// the bytes out (HLX_EMBED_NAME).
#include <span>

#define HLX_EMBED_STRING2(x) #x
#define HLX_EMBED_STRING(x) HLX_EMBED_STRING2(x)
#define HLX_EMBED_JOIN2(a, b) a##b
#define HLX_EMBED_JOIN(a, b) HLX_EMBED_JOIN2(a, b)
#define HLX_EMBED_BEGIN HLX_EMBED_JOIN(HLX_EMBED_NAME, _begin)
#define HLX_EMBED_END HLX_EMBED_JOIN(HLX_EMBED_NAME, _end)

asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".globl " HLX_EMBED_STRING(HLX_EMBED_BEGIN) "\n"
    ".hidden " HLX_EMBED_STRING(HLX_EMBED_BEGIN) "\n"
    HLX_EMBED_STRING(HLX_EMBED_BEGIN) ":\n"
    ".incbin \"" HLX_EMBED_FILE "\"\n"
    ".globl " HLX_EMBED_STRING(HLX_EMBED_END) "\n"
    ".hidden " HLX_EMBED_STRING(HLX_EMBED_END) "\n"
    HLX_EMBED_STRING(HLX_EMBED_END) ":\n"
    ".popsection\n");

extern "C" const unsigned char HLX_EMBED_BEGIN[];
extern "C" const unsigned char HLX_EMBED_END[];

std::span<const unsigned char> HLX_EMBED_NAME() {
  return {HLX_EMBED_BEGIN, static_cast<std::size_t>(HLX_EMBED_END - HLX_EMBED_BEGIN)};
}
