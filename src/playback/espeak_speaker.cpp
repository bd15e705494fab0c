#include "playback/espeak_speaker.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <filesystem>

#include "base/log.h"

namespace strata::playback {

namespace {

struct Collector {
  std::vector<short>* pcm;
  std::size_t maxSamples;
  const std::atomic<bool>* abort;
};

// espeak-ng calls this from inside espeak_Synth, on the worker thread, chunk by chunk; a
// return of 1 stops the synthesis (shutdown, or a line past its length cap).
int CollectPcm(short* wav, int count, espeak_EVENT* events) {
  auto* c = events ? static_cast<Collector*>(events->user_data) : nullptr;
  if (!c) return 0;
  if (*c->abort) return 1;
  if (wav && count > 0) {
    const std::size_t room = c->maxSamples - std::min(c->maxSamples, c->pcm->size());
    const std::size_t take = std::min(room, static_cast<std::size_t>(count));
    c->pcm->insert(c->pcm->end(), wav, wav + take);
    if (take < static_cast<std::size_t>(count)) return 1;
  }
  return 0;
}

// The longest prefix of at most `max` bytes that does not split a UTF-8 sequence.
std::string CutUtf8(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// A folder espeak-ng can read voices from: it holds phontab itself or in espeak-ng-data. Checked
// here because espeak-ng quietly falls back to its built-in folder when a path does not exist.
bool DataPathUsable(const std::string& path) {
  if (path.empty()) return true;
  std::error_code ec;
  const std::filesystem::path root(path);
  return std::filesystem::is_regular_file(root / "phontab", ec) ||
         std::filesystem::is_regular_file(root / "espeak-ng-data" / "phontab", ec);
}

// espeak-ng is one engine per process. It is started once and stays up until the process ends:
// after espeak_ng_Terminate the installed library starts again but never returns from its next
// synthesis. Every call into it holds this lock (speakers follow one another in tests).
std::mutex& EngineMutex() {
  static std::mutex mutex;
  return mutex;
}
int engineRate = 0;  // under EngineMutex(): the output rate once the engine is up, else 0

}  // namespace

EspeakSpeaker::EspeakSpeaker() : EspeakSpeaker(Options{}) {}

EspeakSpeaker::EspeakSpeaker(Options options) : options_(std::move(options)) {
  worker_ = std::thread([this] { Run(); });
}

EspeakSpeaker::~EspeakSpeaker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    requests_.clear();
  }
  abort_ = true;
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (auto* source = source_.get()) source->Stop();
  if (playing_) playing_->Release();
}

void EspeakSpeaker::AttachTo(engine::GameObject& host) {
  auto* source = host.AddComponent<AudioSource>();
  source->playOnAwake = false;
  source->SetLoop(false);
  source_ = engine::Ref<AudioSource>(source);
}

void EspeakSpeaker::Speak(const std::string& line, float volume) {
  if (state_ < 0 || line.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (requests_.size() >= kMaxQueuedLines) return;
    requests_.push_back({CutUtf8(line, kMaxLineBytes), std::clamp(volume, 0.0f, 1.0f)});
  }
  wake_.notify_one();
}

void EspeakSpeaker::Update() {
  if (state_ < 0 && !failedReported_) {
    failedReported_ = true;
    base::LogWarning("Text to speech is off: espeak-ng could not start (voice data missing?)");
  }
  {
    std::lock_guard lock(mutex_);
    while (!finished_.empty()) {
      if (ready_.size() < kMaxQueuedLines) ready_.push_back(std::move(finished_.front()));
      finished_.pop_front();
    }
  }
  auto* source = source_.get();
  if (!source || !source->Awoken() || ready_.empty() || source->IsPlaying()) return;
  Spoken next = std::move(ready_.front());
  ready_.pop_front();
  auto clip = AudioClip::FromPcm(source->Mixer(), std::move(next.samples), 1, next.sampleRate);
  source->SetClip(clip);
  if (playing_) playing_->Release();
  playing_ = std::move(clip);
  source->SetVolume(next.volume);
  source->Play();
}

// Worker -------------------------------------------------------------------------------------

void EspeakSpeaker::Run() {
  bool ok = DataPathUsable(options_.dataPath);
  if (ok) {
    std::lock_guard engine(EngineMutex());
    if (engineRate == 0) {
      espeak_ng_InitializePath(options_.dataPath.empty() ? nullptr : options_.dataPath.c_str());
      espeak_ng_ERROR_CONTEXT context = nullptr;
      espeak_ng_STATUS status = espeak_ng_Initialize(&context);
      espeak_ng_ClearErrorContext(&context);
      if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
      if (status == ENS_OK) {
        espeak_SetSynthCallback(CollectPcm);
        engineRate = espeak_ng_GetSampleRate();
      }
    }
    ok = engineRate > 0 && espeak_ng_SetVoiceByName(options_.voice.c_str()) == ENS_OK;
    workerRate_ = engineRate;
  }
  if (!ok) {
    state_ = -1;
    std::lock_guard lock(mutex_);
    requests_.clear();
    return;
  }
  state_ = 1;

  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !requests_.empty(); });
      if (stop_) break;
      request = std::move(requests_.front());
      requests_.pop_front();
    }
    Synthesise(request);
  }
}

void EspeakSpeaker::Synthesise(const Request& request) {
  pcm_.clear();
  Collector collector{&pcm_, static_cast<std::size_t>(kMaxSecondsPerLine * workerRate_), &abort_};
  espeak_ERROR err;
  {
    std::lock_guard engine(EngineMutex());
    err = espeak_Synth(request.text.c_str(), request.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                       nullptr, &collector);
  }
  if (err != EE_OK || abort_ || pcm_.empty()) return;
  Spoken spoken;
  spoken.sampleRate = workerRate_;
  spoken.volume = request.volume;
  spoken.samples.resize(pcm_.size());
  std::transform(pcm_.begin(), pcm_.end(), spoken.samples.begin(),
                 [](short s) { return static_cast<float>(s) / 32768.0f; });
  std::lock_guard lock(mutex_);
  if (!stop_) finished_.push_back(std::move(spoken));
}

}  // namespace strata::playback
