#pragma once
// What the window-state facility remembers of one window, and the aspects a save or a restore
// touches.

#include <cstdint>

namespace window_state {

// Sizes are the inner (content) size, positions the outer (frame) position, all in physical
// pixels in desktop coordinates. The fields are in the order the file writes them.
struct WindowGeometry {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t prev_x = 0;  // x before the last recorded move
  int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowGeometry&) const = default;
};

// A record equal to the default one counts as no saved record.
inline bool is_default(const WindowGeometry& record) { return record == WindowGeometry{}; }

// Geometry aspects: bits of a set.
enum Aspect : uint32_t {
  kSize = 1,
  kPosition = 2,
  kMaximized = 4,
  kVisible = 8,
  kDecorations = 16,
  kFullscreen = 32,
};
inline constexpr uint32_t kAllAspects = 63;

}  // namespace window_state
