// A picture file loaded through GDI+ with its frames and their delays, drawn frame by frame
// by the face grid. GDI+ must be started by the process.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace FamilyUi {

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

    bool IsLoaded() const { return m_image != nullptr; }
    UINT GetFrameCount() const { return m_frameCount; }
    int GetCurrentFrame() const { return m_currentFrame; }
    SIZE GetSize() const;

    // Delays in milliseconds from the frame-delay property's values (hundredths of a second):
    // value x 10, at least 100; a frame past the values the property holds gets 100.
    static std::vector<int> DelaysFromProperty(const void* values, UINT bytes, UINT frames);

private:
    void Free();

    void* m_image = nullptr;  // GpImage*
    UINT m_frameCount = 0;
    int m_currentFrame = 0;
    std::vector<int> m_delays;
};

}  // namespace FamilyUi
