// The in-app file browser: the program's engine::FileDialog, drawn as a modal dialog over the
// scene with the widgets of ui/. The program draws it after the scene's own UI each frame and
// dispatches its actions after ImGui has rendered, so a success or cancel callback may destroy
// panels, even the one that opened the dialog. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/file_browser_model.h"
#include "engine/file_dialog.h"
#include "ui/widget_tree.h"

namespace strata::editor {

class FileBrowser final : public engine::FileDialog {
 public:
  // `fallbackFolder`: where a dialog opens when its initial folder is no folder.
  explicit FileBrowser(std::string fallbackFolder);
  ~FileBrowser() override;

  // Opens the dialog. A dialog still open is cancelled first (its cancel callback runs with the
  // next dispatch). Callbacks never run inside Show.
  void Show(const engine::FileDialogRequest& request, std::function<void(std::vector<std::string>)> onSuccess,
            std::function<void()> onCancel) override;
  bool IsOpen() const { return open_; }
  // Closes without calling anything (the scene that asked is going away).
  void Abandon();

  // Takes the worker's listing and draws the dialog, when open, centred in a display of the
  // given size. Needs an open ImGui frame.
  void Draw(float displayWidth, float displayHeight);
  // Applies the user's actions of the last Draw; callbacks run from here.
  void DispatchQueued();

  // For tests that drive the dialog headless.
  FileBrowserModel& Model() { return model_; }
  ui::WidgetTree& Tree() { return tree_; }
  // Polls the model and brings the widgets in line with it.
  void Sync();

  // The dialog's widgets, by role.
  std::shared_ptr<ui::Label> title;
  std::shared_ptr<ui::Button> up;
  std::shared_ptr<ui::InputField> path;
  std::shared_ptr<ui::Toggle> hidden;
  std::shared_ptr<ui::ListView> list;
  std::shared_ptr<ui::Label> message;
  std::shared_ptr<ui::InputField> fileName;
  std::shared_ptr<ui::Button> submit;
  std::shared_ptr<ui::Button> cancel;

 private:
  void Close();
  void Finish(std::optional<std::vector<std::string>> paths);
  void Cancel();
  void OnKey(ui::NavKey key);

  FileBrowserModel model_;
  ui::WidgetTree tree_{"File browser"};
  std::function<void(std::vector<std::string>)> onSuccess_;
  std::function<void()> onCancel_;
  std::vector<std::function<void()>> pendingCancels_;
  bool open_ = false;
  std::string shownFolder_;
};

}  // namespace strata::editor
