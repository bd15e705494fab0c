/*
 * Opens SDL's default output so that its callback pulls blocks from the mixer, and falls back to a
 * silent device when SDL audio cannot start or no device opens. The callback holds a bare pointer
 * to the mixer, so the mixer must outlive the device.
 */
#include "audio/sdl_audio_device.h"

#include <SDL.h>

#include "audio/silent_audio_device.h"
#include "base/log.h"

namespace strata::audio {

namespace {

void SDLCALL RenderCallback(void* user, Uint8* stream, int len) {
  auto* mixer = static_cast<Mixer*>(user);
  // SDL gives the length in bytes: 4096 bytes at 8 per stereo frame are 512 frames.
  const size_t frames = static_cast<size_t>(len) / (sizeof(float) * Mixer::kOutputChannels);
  mixer->Render(reinterpret_cast<float*>(stream), frames);
}

std::unique_ptr<AudioDevice> Silent(Mixer& mixer, const std::string& why) {
  base::LogWarning(fmt::format("Audio output unavailable ({}); continuing without sound", why));
  return std::make_unique<SilentAudioDevice>(mixer);
}

}  // namespace

std::unique_ptr<AudioDevice> SdlAudioDevice::Open(Mixer& mixer, int bufferFrames) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Silent(mixer, SDL_GetError());
  SDL_AudioSpec want{};
  want.freq = mixer.SampleRate();
  want.format = AUDIO_F32SYS;
  want.channels = Mixer::kOutputChannels;
  // Sizes outside 1 to 8192 become 512, which also keeps the value within 16 bits.
  want.samples = static_cast<Uint16>(bufferFrames > 0 && bufferFrames <= 8192 ? bufferFrames : 512);
  want.callback = RenderCallback;
  want.userdata = &mixer;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts, so the callback always gets our format and rate.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    // Copied first, since the shutdown below may change SDL's error text.
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Silent(mixer, why);
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  std::unique_ptr<SdlAudioDevice> out(new SdlAudioDevice(mixer, device, driver ? driver : "?"));
  base::LogInfo(fmt::format("Audio output: {} at {} Hz, {} frames per buffer", out->driver_,
                            want.freq, have.samples));
  // SDL opens devices paused, so callbacks begin only after this call.
  SDL_PauseAudioDevice(device, 0);
  return out;
}

SdlAudioDevice::SdlAudioDevice(Mixer& mixer, uint32_t device, std::string driver)
    : AudioDevice(mixer), device_(device), driver_(std::move(driver)) {}

SdlAudioDevice::~SdlAudioDevice() {
  // Closing waits for a running callback, so the mixer is not touched afterwards.
  SDL_CloseAudioDevice(device_);
  // Balances the init in Open; SDL counts these calls per subsystem.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace strata::audio
