/*
 * Writes two short click tones, the accent higher, longer and louder; a failed regular click stops
 * the accent.
 */
#include "tools/metronome_clicks.h"

#include "tools/demo_media.h"

namespace strata::tools {

base::Status WriteMetronomeClicks(const std::filesystem::path& regular, const std::filesystem::path& accent) {
  if (auto s = demo::WriteClickWav(regular, 1600, 0.04, 0.6); !s) return s;
  return demo::WriteClickWav(accent, 2400, 0.05, 0.9);
}

}  // namespace strata::tools
