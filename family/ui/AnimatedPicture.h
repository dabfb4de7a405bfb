// A picture file loaded through GDI+ with its frames and their delays, drawn frame by frame
// by the face grid. GDI+ must be started by the process.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/WinHandles.h"

namespace FamilyUi {

// GDI+ flat-API objects in the project's scoped holders.
namespace gdip {
struct ImageTraits {
    using Type = void*;  // GpImage*
    static Type Empty() { return nullptr; }
    static bool Valid(Type p) { return p != nullptr; }
    static void Free(Type p);
};
struct GraphicsTraits {
    using Type = void*;  // GpGraphics*
    static Type Empty() { return nullptr; }
    static bool Valid(Type p) { return p != nullptr; }
    static void Free(Type p);
};
using Image = zq::UniqueResource<ImageTraits>;
using Graphics = zq::UniqueResource<GraphicsTraits>;
}  // namespace gdip

class AnimatedPicture {
public:
    AnimatedPicture() = default;
    ~AnimatedPicture();
    AnimatedPicture(const AnimatedPicture&) = delete;
    AnimatedPicture& operator=(const AnimatedPicture&) = delete;

    // Frees what was loaded, then loads the file. A picture of several frames needs its
    // frame-delay property, else it does not load.
    bool Load(const std::wstring& path);
    // Milliseconds frame stays up (-1: the current frame); 0 for a still picture or a frame
    // out of range.
    int GetFrameDelay(int frame) const;
    void SelectFrame(int frame);
    // Draws the picture stretched into rect; frame -1 keeps the current frame.
    bool Draw(int frame, const RECT& rect, HDC hdc);

    bool IsLoaded() const { return static_cast<bool>(m_image); }
    UINT GetFrameCount() const { return m_frameCount; }
    int GetCurrentFrame() const { return m_currentFrame; }
    SIZE GetSize() const;

    // Delays in milliseconds from the frame-delay property's values (hundredths of a second):
    // value x 10, at least 100; a frame past the values the property holds gets 100.
    static std::vector<int> DelaysFromProperty(const void* values, UINT bytes, UINT frames);

private:
    void Free();

    gdip::Image m_image;
    UINT m_frameCount = 0;
    int m_currentFrame = 0;
    std::vector<int> m_delays;
};

}  // namespace FamilyUi
