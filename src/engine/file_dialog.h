// The in-app file browser's dialogs as the program's components see them: a save dialog and a
// load dialog with a success callback (the chosen paths) and a cancel callback. The editor
// provides the real browser; tests script the answers. Main thread only; callbacks arrive on
// the main thread, in a later frame or at once; the real browser dispatches them after drawing, so
// a callback may destroy the panel that opened the dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace strata::engine {

// What the user may pick: the values are the ones the folder field stores as its pick mode.
enum class PickMode { Files = 0, Folders = 1, FilesAndFolders = 2 };

struct FileDialogRequest {
  bool save = false;
  PickMode pickMode = PickMode::Files;
  bool multiple = false;
  std::string initialFolder;
  std::string initialFileName;
  std::string title;
  std::string buttonText;
};

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual void Show(const FileDialogRequest& request, std::function<void(std::vector<std::string>)> onSuccess,
                    std::function<void()> onCancel) = 0;
};

}  // namespace strata::engine
