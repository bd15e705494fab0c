// What the in-app file browser knows, without any drawing: the folder shown and its entries,
// the selection, the file-name box, and what a pick resolves to. The dialog (file_browser.h)
// draws it and feeds it the user's actions; tests drive it directly.
// Main thread only. A folder is read on a worker thread; Poll() takes the result on the main
// thread, so a folder of any size never holds up a frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <system_error>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/file_dialog.h"

namespace strata::editor {

struct FileEntry {
  std::string name;
  bool folder = false;
};

// Folders first, then files, each sorted by name without regard to letter case.
bool EntryOrder(const FileEntry& a, const FileEntry& b);

// Reads the entries of one folder, unsorted; stops early when `cancel` turns true. Runs on a
// worker thread. The real one reads the file system; tests inject failures.
using FolderReader =
    std::function<std::error_code(const std::string& folder, std::vector<FileEntry>& out, const std::atomic<bool>& cancel)>;
std::error_code ReadFolderEntries(const std::string& folder, std::vector<FileEntry>& out,
                                  const std::atomic<bool>& cancel);

class FileBrowserModel {
 public:
  // `fallbackFolder` is where a dialog opens when its initial folder is no folder.
  explicit FileBrowserModel(std::string fallbackFolder = {}, FolderReader reader = ReadFolderEntries);
  ~FileBrowserModel();
  FileBrowserModel(const FileBrowserModel&) = delete;
  FileBrowserModel& operator=(const FileBrowserModel&) = delete;

  // Starts a dialog: the initial folder (or the fallback), the file-name box with the request's
  // text, nothing selected, hidden entries not shown.
  void Open(const engine::FileDialogRequest& request);
  const engine::FileDialogRequest& Request() const { return request_; }

  // Takes a finished listing; true when the entries shown changed.
  bool Poll();
  bool IsListing() const { return pending_.valid(); }
  // The worker is done: the next Poll takes its result.
  bool ListingReady() const {
    return pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  // Blocks until the listing in progress is done and takes it (tests, and the end of a dialog).
  void WaitForListing();

  // The folder shown, as an absolute path.
  const std::string& Folder() const { return folder_; }
  // The entries the pick mode and the hidden-files switch let through, in display order.
  const std::vector<FileEntry>& Entries() const { return shown_; }
  // The same entries as one text each, a folder's with a trailing "/"; shared with the list
  // that draws them, replaced (not changed) when the entries change.
  const std::shared_ptr<const std::vector<std::string>>& Labels() const { return labels_; }
  // A line for the user: why a folder could not be read, why a pick was refused. Empty if none.
  const std::string& Message() const { return message_; }

  // Typed into the path box: a folder is shown; a file shows its folder with it selected;
  // anything else leaves the folder as it is, with a message. "~" stands for the home folder.
  void GoTo(const std::string& path);
  void GoToParent();
  bool ShowsHidden() const { return showHidden_; }
  void SetShowHidden(bool show);

  int Selected() const { return selected_; }
  // Selects an entry (-1: none); its name goes into the file-name box.
  void Select(int index);
  // Arrow keys: one entry down (+1) or up (-1), from no selection to the first or last one.
  void MoveSelection(int delta);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string text) { fileName_ = std::move(text); }

  // Enter or a double click on an entry: a folder is opened; a file is picked when the mode
  // lets files be picked. Returns the pick, if any.
  std::optional<std::vector<std::string>> Activate(int index);
  // The submit button (and Enter with nothing selected). See Submit's comment in the source.
  std::optional<std::vector<std::string>> Submit();

 private:
  struct Listing {
    std::string folder;
    std::vector<FileEntry> entries;
    std::string error;
  };
  static Listing ReadFolder(FolderReader reader, std::string folder, std::shared_ptr<std::atomic<bool>> cancel);
  void StartListing(const std::string& folder, std::string select = {});
  void Refilter();
  bool Allows(bool folder) const;
  std::string Resolve(const std::string& text) const;

  std::string fallback_;
  FolderReader reader_;
  engine::FileDialogRequest request_;
  std::string folder_;
  std::vector<FileEntry> all_;
  std::vector<FileEntry> shown_;
  std::shared_ptr<const std::vector<std::string>> labels_;
  std::string message_;
  std::string fileName_;
  std::string selectAfterListing_;
  int selected_ = -1;
  bool showHidden_ = false;
  std::future<Listing> pending_;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace strata::editor
