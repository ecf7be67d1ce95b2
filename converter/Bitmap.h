// Owns one FreeImage bitmap; replacing it unloads the one it replaces.
#pragma once

#include <FreeImage.h>

#include <utility>

namespace vexapic {

class Bitmap {
public:
    Bitmap() = default;
    explicit Bitmap(FIBITMAP* dib) : m_dib(dib) {}
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    Bitmap(Bitmap&& o) noexcept : m_dib(std::exchange(o.m_dib, nullptr)) {}
    // Takes the other's pointer and leaves it null, while reset unloads the bitmap held before; a
    // self-move ends up holding the same bitmap, because reset finds nothing to unload.
    Bitmap& operator=(Bitmap&& o) noexcept
    {
        reset(std::exchange(o.m_dib, nullptr));
        return *this;
    }
    ~Bitmap() { reset(); }

    FIBITMAP* get() const { return m_dib; }
    explicit operator bool() const { return m_dib != nullptr; }
    // bpp, width and height return 0 for an empty Bitmap instead of calling FreeImage with null.
    unsigned bpp() const { return m_dib ? FreeImage_GetBPP(m_dib) : 0; }
    int width() const { return m_dib ? static_cast<int>(FreeImage_GetWidth(m_dib)) : 0; }
    int height() const { return m_dib ? static_cast<int>(FreeImage_GetHeight(m_dib)) : 0; }

    // Unloads the held bitmap unless it is the one passed in, so resetting to the same pointer
    // does not free it.
    void reset(FIBITMAP* dib = nullptr)
    {
        if (m_dib && m_dib != dib)
            FreeImage_Unload(m_dib);
        m_dib = dib;
    }

private:
    FIBITMAP* m_dib = nullptr;
};

} // namespace vexapic
