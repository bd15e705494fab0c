// The two services a text layer looks up in its scene's backends: a text measurer for the
// overlap test and a speaker for TextToSpeech. Both are optional: without a measurer only the
// rectangles are compared, without a speaker nothing is spoken. The program provides them
// (scene.Backends().Provide<TextMeasurer>(...)); tests provide fakes. Main thread only; the
// scene does not own them and they must outlive it.
#pragma once

#include <string>
#include <string_view>

#include "engine/math.h"

namespace strata::layers {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // The drawn size of `utf8` at `fontSize`, both in canvas units, outline included; (0, 0)
  // when it cannot tell.
  virtual engine::Vec2 Measure(std::string_view utf8, float fontSize, float outlineWidth) = 0;
};

class TextSpeaker {
 public:
  virtual ~TextSpeaker() = default;
  // Queues one line to be read out at `volume` (0..1, the global volume already applied).
  // Returns at once; speaking happens elsewhere.
  virtual void Speak(const std::string& line, float volume) = 0;
};

}  // namespace strata::layers
