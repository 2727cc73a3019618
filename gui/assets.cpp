/*
 * Exposes the embedded page and script as string views over bytes that generated assembler symbols
 * place in the executable; nothing is copied.
 */
#include "gui/assets.h"

namespace valix {

// Symbols defined by the assembler stubs that valix_embed generates.
extern "C" const unsigned char valix_pageHtml[];
extern "C" const unsigned long valix_pageHtml_size;
extern "C" const unsigned char valix_brainJs[];
extern "C" const unsigned long valix_brainJs_size;

// The size symbol, not a terminator, bounds the view, so the embedded bytes need no trailing NUL.
static std::string_view view(const unsigned char* bytes, unsigned long size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

std::string_view pageHtml() { return view(valix_pageHtml, valix_pageHtml_size); }
std::string_view brainJs() { return view(valix_brainJs, valix_brainJs_size); }

}  // namespace valix
