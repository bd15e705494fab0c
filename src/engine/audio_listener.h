// The global audio listener: one volume and one pause state over all sound the program makes.
// The settings manager drives it; the program connects it to the mixer. Main thread only.
#pragma once

namespace strata::engine {

class AudioListener {
 public:
  virtual ~AudioListener() = default;
  virtual void SetVolume(float volume) = 0;
  virtual float Volume() const = 0;
  virtual void SetPaused(bool paused) = 0;
  virtual bool Paused() const = 0;
};

// Keeps the values and plays nothing: used until a mixer is connected, and by tests.
class NullAudioListener final : public AudioListener {
 public:
  void SetVolume(float volume) override {
    volume_ = volume;
    ++volumeWrites;
  }
  float Volume() const override { return volume_; }
  void SetPaused(bool paused) override {
    paused_ = paused;
    ++pauseWrites;
  }
  bool Paused() const override { return paused_; }
  int volumeWrites = 0;
  int pauseWrites = 0;

 private:
  float volume_ = 1;
  bool paused_ = false;
};

}  // namespace strata::engine
