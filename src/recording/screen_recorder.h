// The screen recorder of the "Viewer" scene: Left Control + R (Left Command + R on macOS)
// starts and stops a recording of the view and its sound through the linked VideoRecorder,
// and a message line at the top of the screen reports each start, saved file and failure,
// fading out by itself. The "Recordings" folder is opened in the file manager after a save.
//
// Main thread only. The completion and failure of a recording arrive from the recorder's
// Update (a later frame); the saved message waits for the finished file.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/layout.h"
#include "engine/scene.h"
#include "os/url_opener.h"
#include "recording/video_recorder.h"

namespace strata::recording {

enum class Platform { Linux, MacOs, Windows, Handheld };

// The platform this program was built for.
Platform CurrentPlatform();

// "yyyy-MM-dd_HH-mm-ss" of a local time.
std::string FormatRecordingTime(const std::tm& localTime);

// The file for a recording started at `timeText` in `folder`: "recording_<time>.mp4", or with
// "_2", "_3" ... before the ending when that name is taken by a file, by a recording still
// being written (`inUse`) or by the partial file of one.
std::filesystem::path UniqueRecordingPath(const std::filesystem::path& folder,
                                          const std::string& timeText,
                                          const std::function<bool(const std::filesystem::path&)>& inUse);

class ScreenRecorder : public engine::Component {
  STRATA_COMPONENT(ScreenRecorder)
 public:
  // UI element (inside a canvas) under which the message line is created.
  engine::Ref<engine::GameObject> _messageParent;

  // The scene's link to the recorder that does the encoding; may be missing.
  void LinkRecorder(engine::Ref<VideoRecorder> recorder) { recorder_ = std::move(recorder); }

  // What the component asks of the machine, replaceable by tests.
  struct Environment {
    Platform platform = CurrentPlatform();
    std::function<std::tm()> localTime = LocalTimeNow;
    os::Spawner spawner = os::SpawnDetached;  // starts the folder opener
    static std::tm LocalTimeNow();
  };
  Environment environment;

  static constexpr float kMessageHoldSeconds = 3.0f;
  static constexpr float kMessageFadeSeconds = 0.5f;
  static constexpr float kMessageAlpha = 0.8f;

  // State, for the scene and tests.
  bool IsRecording() const { return isRecording; }
  const std::filesystem::path& OutputPath() const { return outputPath; }
  engine::GameObject* MessageObject() const { return messageObj.get(); }
  engine::TextLabel* MessageText() const { return messageText.get(); }

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void CreateMessageUI();
  void ToggleRecording();
  void StartRecording();
  void StopRecording();
  void ShowMessage(std::string text);
  void OpenDirectory(const std::filesystem::path& path);
  engine::Routine FadeOutMessage();
  void OnRecordingComplete();
  void OnRecordingFailed(const std::string& why);
  void Unsubscribe();

  bool isRecording = false;
  std::filesystem::path outputPath;
  engine::Ref<engine::GameObject> messageObj;
  engine::Ref<engine::TextLabel> messageText;
  engine::Ref<VideoRecorder> recorder_;
  engine::Ref<VideoRecorder> subscribedTo_;
  int completeListener_ = 0;
  int failedListener_ = 0;
};

}  // namespace strata::recording
