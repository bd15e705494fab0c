/*
 * Turns a key press into a recording session: Start builds a hidden message line and subscribes to
 * the linked VideoRecorder, and Update toggles between starting and stopping. Outcomes never come
 * back from those calls; they arrive later as events, which clear the flag, show a message or open
 * the folder. The isRecording flag therefore tracks what the user asked for, while the
 * VideoRecorder may still be finishing earlier files. OnDestroy has to stop, finish and
 * unsubscribe in that order.
 */
#include "recording/screen_recorder.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include "base/log.h"
#include "engine/input.h"
#include "engine/paths.h"
#include "recording/mp4_recorder.h"

namespace strata::recording {

namespace fs = std::filesystem;
using engine::Key;

// Android needs its own test because the last branch takes whatever is left as Linux.
Platform CurrentPlatform() {
#if defined(__APPLE__)
  return Platform::MacOs;
#elif defined(_WIN32)
  return Platform::Windows;
#elif defined(__ANDROID__)
  return Platform::Handheld;
#else
  return Platform::Linux;
#endif
}

std::tm ScreenRecorder::Environment::LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string FormatRecordingTime(const std::tm& t) {
  // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as 2024-01.
  // Zero padding makes the names sort by time, and dashes replace the colons that Windows file
  // names cannot hold.
  return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                     t.tm_hour, t.tm_min, t.tm_sec);
}

fs::path UniqueRecordingPath(const fs::path& folder, const std::string& timeText,
                             const std::function<bool(const fs::path&)>& inUse) {
  const std::string stem = "recording_" + timeText;
  // The inUse test covers a recording whose worker has not yet created anything on disk. A lookup
  // that fails with an error counts as not existing, and an empty inUse is allowed.
  auto taken = [&](const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec) || fs::exists(Mp4Recorder::TemporaryPath(file), ec) ||
           (inUse && inUse(file));
  };
  fs::path file = folder / (stem + ".mp4");
  // Two recordings in one second would otherwise share a name and the second replace the first.
  for (int n = 2; taken(file); ++n) file = folder / fmt::format("{}_{}.mp4", stem, n);
  return file;
}

void ScreenRecorder::Start() {
  CreateMessageUI();
  VideoRecorder* linked = recorder_.get();
  if (!linked) {
    base::LogError("ScreenRecorder: the VideoRecorder reference is missing; assign it in the scene");
    SetEnabled(false);
    return;
  }
  completeListener_ = linked->onRecordingComplete.Subscribe([this] { OnRecordingComplete(); });
  failedListener_ =
      linked->onRecordingFailed.Subscribe([this](std::string why) { OnRecordingFailed(why); });
  // Listener ids are valid only for the object that issued them, and LinkRecorder can replace
  // recorder_ later, so the subscribed one is remembered separately.
  subscribedTo_ = recorder_;
}

void ScreenRecorder::CreateMessageUI() {
  engine::Scene& scene = GetScene();
  auto* obj = scene.CreateObject("RecordingMessage");
  obj->SetTag("UILayer");
  engine::SetParent(*obj, _messageParent.get(), /*keepPlacement=*/false);
  auto* rect = obj->AddComponent<engine::RectTransform>();
  rect->anchorMin = {0, 1};
  rect->anchorMax = {1, 1};
  rect->pivot = {0.5f, 1};
  rect->sizeDelta = {0, 40};
  rect->anchoredPosition = {0, -50};
  auto* label = obj->AddComponent<engine::TextLabel>();
  label->fontSize = 40;
  label->color = engine::Color::White(kMessageAlpha);
  label->alignment = engine::TextAlignment::Center;
  label->verticalCenter = true;
  // Hidden until a message shows, so a tag search for the UI layer never finds this line.
  obj->SetActive(false);
  messageObj = engine::Ref<engine::GameObject>(obj);
  messageText = engine::Ref<engine::TextLabel>(label);
}

void ScreenRecorder::Update() {
  const engine::Input& input = GetScene().GetInput();
  if (!input.GetKeyDown(Key::R)) return;
  // Only the left-hand modifiers count, and one toggle per press of R.
  if (environment.platform == Platform::MacOs && input.GetKey(Key::LeftCommand)) {
    ToggleRecording();
    return;
  }
  if (input.GetKey(Key::LeftControl)) ToggleRecording();
}

void ScreenRecorder::ToggleRecording() {
  if (isRecording)
    StopRecording();
  else
    StartRecording();
}

void ScreenRecorder::StartRecording() {
  const std::string timeText = FormatRecordingTime(environment.localTime());
  const fs::path folder = fs::path(GetScene().Paths().persistentDataPath) / "Recordings";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // An existing folder is no error here. On a real one the flag stays false, so the next press
  // tries again.
  if (ec) {
    base::LogError("Cannot create the recordings folder " + folder.string() + ": " + ec.message());
    return;
  }
  VideoRecorder* linked = recorder_.get();
  outputPath = UniqueRecordingPath(folder, timeText, [linked](const fs::path& file) {
    return linked && linked->IsWriting(file);
  });
  if (linked) linked->StartRecording(outputPath);
  // Set even when the VideoRecorder refuses the start: it queues that failure and raises it from a
  // later update, where OnRecordingFailed clears the flag.
  isRecording = true;
  ShowMessage("Recording Started");
}

void ScreenRecorder::StopRecording() {
  VideoRecorder* linked = recorder_.get();
  if (!linked || !isRecording) return;
  linked->StopRecording();
  // Cleared while the file is still being finished, so the next press can begin a new recording
  // meanwhile.
  isRecording = false;
  // The saved message and the folder wait for the finished file (OnRecordingComplete).
}

void ScreenRecorder::OnRecordingComplete() {
  VideoRecorder* linked = recorder_.get();
  if (!linked) return;
  // Asks the recorder rather than using outputPath, which a newer recording may have overwritten
  // since the stop. The recorder sets its path just before raising the event.
  const fs::path file = linked->OutputPath();
  base::LogInfo("Recording saved to: " + file.string());
  ShowMessage("Recording Saved: " + file.filename().string());
  OpenDirectory(file.parent_path());
}

// The failure may belong to an earlier file still being finished while a new recording runs; in
// that case the flag must stay set.
void ScreenRecorder::OnRecordingFailed(const std::string& why) {
  // The recorder has logged the error. The flag follows it: the next press starts afresh.
  if (VideoRecorder* linked = recorder_.get(); !linked || !linked->IsRecording()) isRecording = false;
  ShowMessage("Recording failed: " + why);
}

void ScreenRecorder::OpenDirectory(const fs::path& path) {
  const char* opener = nullptr;
  switch (environment.platform) {
    case Platform::MacOs: opener = "open"; break;
    case Platform::Windows: opener = "explorer.exe"; break;
    case Platform::Linux: opener = "xdg-open"; break;
    case Platform::Handheld: return;
  }
  try {
    std::error_code ec;
    // Absolute, so the path can never be read as one of the opener's options.
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    // Thrown so that every failure ends in the one log line below; the saved recording is
    // unaffected.
    if (ec) throw std::system_error(ec);
    if (!environment.spawner) throw std::runtime_error("no way to start programs");
    base::Status started = environment.spawner({opener, absolute.string()});
    if (!started) throw std::runtime_error(started.error());
  } catch (const std::exception& e) {
    base::LogError(std::string("Failed to open directory: ") + e.what());
  }
}

void ScreenRecorder::ShowMessage(std::string text) {
  engine::TextLabel* label = messageText.get();
  engine::GameObject* obj = messageObj.get();
  if (!label || !obj) return;
  label->text = std::move(text);
  obj->SetActive(true);
  // The line goes with the component at its end; no fade is left to start.
  if (BeingDestroyed()) return;
  // A fade begun by an earlier message is left to run to its own end.
  StartRoutine(FadeOutMessage(), "FadeOutMessage");
}

engine::Routine ScreenRecorder::FadeOutMessage() {
  co_await engine::WaitSeconds(kMessageHoldSeconds);
  engine::TextLabel* label = messageText.get();
  if (!label) co_return;
  const float startAlpha = label->color.a;
  float elapsedTime = 0;
  do {
    elapsedTime += GetScene().DeltaTime();
    // Fetched again after each suspension, since the label may have been destroyed in between.
    label = messageText.get();
    if (!label) co_return;
    // Clamping makes the last step land on exactly zero alpha however long the frame was. From
    // 0.8, a quarter second into the half-second fade gives t = 0.5 and alpha 0.4.
    const float t = std::clamp(elapsedTime / kMessageFadeSeconds, 0.0f, 1.0f);
    label->color = engine::Color::White(startAlpha + (0 - startAlpha) * t);
    co_await engine::NextFrame();
  } while (elapsedTime < kMessageFadeSeconds);
  if (auto* obj = messageObj.get()) obj->SetActive(false);
  // Restored only after hiding, so the line does not flash back and the next message starts at the
  // alpha this fade began with.
  if (auto* resting = messageText.get()) resting->color = engine::Color::White(startAlpha);
}

void ScreenRecorder::Unsubscribe() {
  if (VideoRecorder* linked = subscribedTo_.get()) {
    linked->onRecordingComplete.Unsubscribe(completeListener_);
    linked->onRecordingFailed.Unsubscribe(failedListener_);
  }
  // With the reference cleared, a second call does nothing.
  subscribedTo_.reset();
}

// FinishAll raises the outcome events before it returns, so the listeners and the message objects
// must outlive it. It can block for up to kDestroyWait per unfinished file.
void ScreenRecorder::OnDestroy() {
  if (isRecording) StopRecording();
  // Quitting during a recording: the file is finished (and reported) before anything goes.
  if (VideoRecorder* linked = recorder_.get()) linked->FinishAll();
  Unsubscribe();
  if (auto* obj = messageObj.get()) GetScene().Destroy(obj);
  if (VideoRecorder* linked = recorder_.get()) GetScene().Destroy(linked);
}

}  // namespace strata::recording
