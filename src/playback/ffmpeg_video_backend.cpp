/*
 * Adapts the FFmpeg-based player to the backend interface that the VideoPlayer component drives.
 * Commands and queries go straight to the player, while errors, pictures and sound come back
 * through callbacks that the component assigns.
 */
#include "playback/ffmpeg_video_backend.h"

#include "video/video_player.h"

namespace strata::playback {

namespace {

class FfmpegVideoBackend final : public VideoBackend {
 public:
  FfmpegVideoBackend() {
    // The handlers look up onError and onFrame at each call, so these may be assigned after
    // construction. They capture this, so the object must stay at one address.
    player_.SetErrorHandler([this](video::VideoPlayer&, const std::string& message) {
      if (onError) onError(message);
    });
    player_.SetFrameSink([this](const video::Picture& picture) {
      if (onFrame) onFrame(picture);
    });
    // The renderer turns YUV into colour on the GPU.
    player_.SetPlanarFrames(true);
  }
  void SetUrl(std::string url) override { player_.SetUrl(std::move(url)); }
  void Prepare() override {
    // The sound's rate is fixed at prepare time; the sink follows the component's routing.
    player_.SetAudioOutput(audioRate, [this](const float* samples, std::size_t frames) -> std::size_t {
      // With no receiver the whole block is reported as taken: 512 frames in, 512 returned.
      // Otherwise the receiver's own count goes back.
      return onAudio ? onAudio(samples, frames) : frames;
    });
    player_.Prepare();
  }
  bool IsPrepared() const override { return player_.IsPrepared(); }
  void Play() override { player_.Play(); }
  void Stop() override { player_.Stop(); }
  bool IsPlaying() const override { return player_.IsPlaying(); }
  double Time() const override { return player_.Time(); }
  void Seek(double seconds) override { player_.Seek(seconds); }
  void SetLoop(bool loop) override { player_.SetLoop(loop); }
  double Length() const override { return player_.Length(); }
  int Width() const override { return player_.Width(); }
  int Height() const override { return player_.Height(); }
  void SetVolume(float volume) override { player_.SetVolume(volume); }
  void Update() override { player_.Update(); }
  std::uint64_t FramesShown() const override { return player_.FramesShown(); }
  std::uint64_t FramesDropped() const override { return player_.FramesDropped(); }

 private:
  video::VideoPlayer player_;
};

}  // namespace

VideoBackendFactory FfmpegVideoBackendFactory() {
  // Each call builds a separate backend, which the caller owns.
  return [] { return std::make_unique<FfmpegVideoBackend>(); };
}

}  // namespace strata::playback
