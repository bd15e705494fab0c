#include "editor/file_browser_model.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace strata::editor {

namespace fs = std::filesystem;

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool IsHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto abs = fs::absolute(path, ec);
  if (ec) return path;
  auto normal = abs.lexically_normal().string();
  // "a/b/" normalises to "a/b/"; the browser shows folders without the trailing slash.
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

}  // namespace

bool EntryOrder(const FileEntry& a, const FileEntry& b) {
  if (a.folder != b.folder) return a.folder;
  const auto& x = a.name;
  const auto& y = b.name;
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    char p = Lower(x[i]), q = Lower(y[i]);
    if (p != q) return p < q;
  }
  if (x.size() != y.size()) return x.size() < y.size();
  return x < y;  // names that differ only in case keep one fixed order
}

FileBrowserModel::FileBrowserModel(std::string fallbackFolder, FolderReader reader)
    : fallback_(std::move(fallbackFolder)), reader_(std::move(reader)) {
  labels_ = std::make_shared<const std::vector<std::string>>();
}

FileBrowserModel::~FileBrowserModel() {
  if (cancel_) *cancel_ = true;
  // A std::async future waits for its worker here; the cancel flag makes that short.
}

void FileBrowserModel::Open(const engine::FileDialogRequest& request) {
  request_ = request;
  fileName_ = request.initialFileName;
  showHidden_ = false;
  message_.clear();
  std::string folder = request.initialFolder;
  std::string select;
  if (!folder.empty() && !IsFolder(folder) && Exists(folder)) {
    // An initial "folder" that is a file opens its folder with the file selected.
    select = fs::path(folder).filename().string();
    folder = fs::path(folder).parent_path().string();
  }
  if (folder.empty() || !IsFolder(folder)) folder = IsFolder(fallback_) ? fallback_ : HomeFolder();
  StartListing(Absolute(folder), select);
}

std::error_code ReadFolderEntries(const std::string& folder, std::vector<FileEntry>& out,
                                  const std::atomic<bool>& cancel) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (cancel) return {};
    std::error_code typeEc;
    // A link to a folder opens like a folder; a broken link still shows, as a file.
    out.push_back({it->path().filename().string(), it->is_directory(typeEc)});
  }
  return ec;
}

FileBrowserModel::Listing FileBrowserModel::ReadFolder(FolderReader reader, std::string folder,
                                                       std::shared_ptr<std::atomic<bool>> cancel) {
  Listing out;
  out.folder = std::move(folder);
  std::error_code ec = reader(out.folder, out.entries, *cancel);
  if (*cancel) return out;
  if (ec) {
    out.error = ec.message();
    out.entries.clear();
    return out;
  }
  std::sort(out.entries.begin(), out.entries.end(), EntryOrder);
  return out;
}

void FileBrowserModel::StartListing(const std::string& folder, std::string select) {
  if (cancel_) *cancel_ = true;
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  folder_ = folder;
  selectAfterListing_ = std::move(select);
  selected_ = -1;
  all_.clear();
  Refilter();
  // The previous listing, if any, sees its flag and ends; its future is dropped here and waits
  // for it only as long as one directory entry takes.
  pending_ = std::async(std::launch::async, ReadFolder, reader_, folder, cancel_);
}

bool FileBrowserModel::Poll() {
  if (!ListingReady()) return false;
  Listing listing = pending_.get();
  if (listing.folder != folder_) return false;
  all_ = std::move(listing.entries);
  message_ = listing.error.empty() ? std::string() : "This folder cannot be read: " + listing.error;
  Refilter();
  if (!selectAfterListing_.empty()) {
    for (size_t i = 0; i < shown_.size(); ++i)
      if (shown_[i].name == selectAfterListing_) Select(static_cast<int>(i));
    selectAfterListing_.clear();
  }
  return true;
}

void FileBrowserModel::WaitForListing() {
  if (pending_.valid()) pending_.wait();
  Poll();
}

bool FileBrowserModel::Allows(bool folder) const {
  switch (request_.pickMode) {
    case engine::PickMode::Files: return !folder;
    case engine::PickMode::Folders: return folder;
    case engine::PickMode::FilesAndFolders: return true;
  }
  return false;
}

void FileBrowserModel::Refilter() {
  shown_.clear();
  auto labels = std::make_shared<std::vector<std::string>>();
  for (const auto& e : all_) {
    if (!showHidden_ && IsHidden(e.name)) continue;
    // Folders always show, so the user can go through them; files only when files can be picked.
    if (!e.folder && !Allows(false)) continue;
    shown_.push_back(e);
    labels->push_back(e.folder ? e.name + "/" : e.name);
  }
  labels_ = std::move(labels);
  selected_ = -1;
}

void FileBrowserModel::SetShowHidden(bool show) {
  if (show == showHidden_) return;
  showHidden_ = show;
  std::string keep = selected_ >= 0 ? shown_[static_cast<size_t>(selected_)].name : std::string();
  Refilter();
  for (size_t i = 0; !keep.empty() && i < shown_.size(); ++i)
    if (shown_[i].name == keep) selected_ = static_cast<int>(i);
}

std::string FileBrowserModel::Resolve(const std::string& text) const {
  if (text == "~") return HomeFolder();
  if (text.rfind("~/", 0) == 0) return HomeFolder() + text.substr(1);
  if (!text.empty() && text.front() == '/') return text;
  return (fs::path(folder_) / text).string();
}

void FileBrowserModel::GoTo(const std::string& path) {
  if (path.empty()) return;
  std::string target = Absolute(Resolve(path));
  if (IsFolder(target)) {
    message_.clear();
    StartListing(target);
  } else if (Exists(target)) {
    message_.clear();
    StartListing(fs::path(target).parent_path().string(), fs::path(target).filename().string());
  } else {
    message_ = "There is no folder at " + target;
  }
}

void FileBrowserModel::GoToParent() {
  auto parent = fs::path(folder_).parent_path().string();
  if (parent.empty() || parent == folder_) return;
  message_.clear();
  // Coming back up, the folder just left stays selected, as file managers do.
  StartListing(parent, fs::path(folder_).filename().string());
}

void FileBrowserModel::Select(int index) {
  if (index < 0 || static_cast<size_t>(index) >= shown_.size()) {
    selected_ = -1;
    return;
  }
  selected_ = index;
  const auto& e = shown_[static_cast<size_t>(index)];
  // A folder only names the pick in the modes that pick folders; in a file dialog the box keeps
  // the file name the user has typed.
  if (Allows(e.folder)) fileName_ = e.name;
}

void FileBrowserModel::MoveSelection(int delta) {
  if (shown_.empty()) return;
  const int last = static_cast<int>(shown_.size()) - 1;
  int next = selected_ < 0 ? (delta > 0 ? 0 : last) : std::clamp(selected_ + delta, 0, last);
  Select(next);
}

std::optional<std::vector<std::string>> FileBrowserModel::Activate(int index) {
  if (index < 0 || static_cast<size_t>(index) >= shown_.size()) return std::nullopt;
  const FileEntry e = shown_[static_cast<size_t>(index)];
  const std::string path = (fs::path(folder_) / e.name).string();
  if (e.folder) {
    message_.clear();
    StartListing(Absolute(path));
    return std::nullopt;
  }
  Select(index);
  if (!Allows(false)) return std::nullopt;
  return std::vector<std::string>{path};
}

// What the submit button picks:
// - A save dialog: the folder shown joined with the file-name box (a name of an existing folder
//   opens that folder instead).
// - A load dialog: the selected entry when the box still holds its name or the request's text
//   (the long hint of a folder field is not a name); otherwise the box's text, resolved against
//   the folder shown; with neither, the folder shown itself when folders may be picked.
// A folder in a files-only dialog is opened rather than picked; a pick the mode refuses, or of
// something that does not exist, leaves a message and picks nothing.
std::optional<std::vector<std::string>> FileBrowserModel::Submit() {
  const bool typed = !fileName_.empty() && fileName_ != request_.initialFileName;
  if (request_.save) {
    if (fileName_.empty()) {
      message_ = "Type a file name";
      return std::nullopt;
    }
    std::string path = Absolute(Resolve(fileName_));
    if (IsFolder(path)) {
      StartListing(path);
      return std::nullopt;
    }
    return std::vector<std::string>{path};
  }
  std::string path;
  if (selected_ >= 0 && (!typed || fileName_ == shown_[static_cast<size_t>(selected_)].name)) {
    path = (fs::path(folder_) / shown_[static_cast<size_t>(selected_)].name).string();
  } else if (typed) {
    path = Absolute(Resolve(fileName_));
  } else if (Allows(true)) {
    return std::vector<std::string>{folder_};
  } else {
    message_ = "Choose a file";
    return std::nullopt;
  }
  if (IsFolder(path)) {
    if (Allows(true)) return std::vector<std::string>{path};
    message_.clear();
    StartListing(Absolute(path));
    return std::nullopt;
  }
  if (!Exists(path)) {
    message_ = "There is nothing at " + path;
    return std::nullopt;
  }
  if (!Allows(false)) {
    message_ = "Choose a folder";
    return std::nullopt;
  }
  return std::vector<std::string>{path};
}

}  // namespace strata::editor
