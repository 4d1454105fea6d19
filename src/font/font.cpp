// The font loader chain.
#include "font/font.h"

namespace glyphgrid {

namespace {

// The head of the chain; loaders registered later are asked first.
std::shared_ptr<TFontLoader>& ChainHead() {
    static std::shared_ptr<TFontLoader> head;
    return head;
}

}  // namespace

void AddFontLoader(const std::shared_ptr<TFontLoader>& loader) {
    // A loader with a successor is taken as linked already. The last loader of the chain has
    // none, so the chain is searched too: linking a member again would make a loop that
    // LoadFont would never leave.
    if (!loader || loader->_succ) return;
    for (const TFontLoader* link = ChainHead().get(); link; link = link->_succ.get()) {
        if (link == loader.get()) return;
    }
    loader->_succ = ChainHead();
    ChainHead() = loader;
}

std::shared_ptr<TFont> LoadFont(const Text& url, int32_t size, int32_t style) {
    for (std::shared_ptr<TFontLoader> loader = ChainHead(); loader; loader = loader->_succ) {
        if (std::shared_ptr<TFont> font = loader->LoadFont(url, size, style)) return font;
    }
    return nullptr;
}

std::shared_ptr<TFont> LoadFontFace(const Text& url, int32_t face, int32_t size, int32_t style) {
    for (std::shared_ptr<TFontLoader> loader = ChainHead(); loader; loader = loader->_succ) {
        if (std::shared_ptr<TFont> font = loader->LoadFontFace(url, face, size, style)) {
            return font;
        }
    }
    return nullptr;
}

}  // namespace glyphgrid
