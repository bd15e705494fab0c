#include "editor/file_browser.h"

#include <algorithm>
#include <utility>

namespace strata::editor {

FileBrowser::FileBrowser(std::string fallbackFolder) : model_(std::move(fallbackFolder)) {
  tree_.SetModal(true);
  auto& root = tree_.Root();
  root.SetVisible(false);
  title = root.Make<ui::Label>("Select");
  up = root.Make<ui::Button>("Up");
  path = root.Make<ui::InputField>("##path");
  path->SetSameLine(true);
  hidden = root.Make<ui::Toggle>("Hidden files", false);
  list = root.Make<ui::ListView>("##entries");
  message = root.Make<ui::Label>("");
  message->SetWrap(true);
  fileName = root.Make<ui::InputField>("##name");
  submit = root.Make<ui::Button>("Select");
  cancel = root.Make<ui::Button>("Cancel");
  cancel->SetSameLine(true);

  // The widgets belong to this object and go with it, so the listeners may hold `this`.
  up->OnClick.Subscribe([this] { model_.GoToParent(); });
  path->OnSubmit.Subscribe([this](const std::string& text) { model_.GoTo(text); });
  hidden->OnValueChanged.Subscribe([this](bool show) { model_.SetShowHidden(show); });
  list->OnSelect.Subscribe([this](int i) { model_.Select(i); });
  list->OnActivate.Subscribe([this](int i) { Finish(model_.Activate(i)); });
  fileName->OnValueChanged.Subscribe([this](const std::string& text) { model_.SetFileName(text); });
  fileName->OnSubmit.Subscribe([this](const std::string&) { Finish(model_.Submit()); });
  submit->OnClick.Subscribe([this] { Finish(model_.Submit()); });
  cancel->OnClick.Subscribe([this] { Cancel(); });
  tree_.OnNavKey.Subscribe([this](ui::NavKey key) { OnKey(key); });
}

FileBrowser::~FileBrowser() = default;

void FileBrowser::Show(const engine::FileDialogRequest& request,
                       std::function<void(std::vector<std::string>)> onSuccess, std::function<void()> onCancel) {
  if (open_ && onCancel_) pendingCancels_.push_back(std::move(onCancel_));
  onSuccess_ = std::move(onSuccess);
  onCancel_ = std::move(onCancel);
  open_ = true;
  model_.Open(request);
  title->SetText(request.title.empty() ? std::string("Select") : request.title);
  submit->SetLabel(request.buttonText.empty() ? std::string("Select") : request.buttonText);
  hidden->SetIsOn(false);
  fileName->SetTextWithoutNotify(model_.FileName());
  shownFolder_.clear();
  tree_.Root().SetVisible(true);
  Sync();
}

void FileBrowser::Abandon() {
  Close();
  pendingCancels_.clear();
}

void FileBrowser::Close() {
  open_ = false;
  onSuccess_ = {};
  onCancel_ = {};
  tree_.Root().SetVisible(false);
}

void FileBrowser::Sync() {
  model_.Poll();
  if (list->GetItems() != model_.Labels()) list->SetItems(model_.Labels());
  if (list->Selected() != model_.Selected()) list->SetSelected(model_.Selected());
  if (shownFolder_ != model_.Folder()) {
    shownFolder_ = model_.Folder();
    path->SetTextWithoutNotify(shownFolder_);
  }
  if (fileName->Text() != model_.FileName()) fileName->SetTextWithoutNotify(model_.FileName());
  std::string line = model_.Message();
  if (line.empty() && model_.IsListing()) line = "Reading the folder...";
  message->SetText(line);
  message->SetVisible(!line.empty());
}

void FileBrowser::Draw(float displayWidth, float displayHeight) {
  if (!open_) return;
  Sync();
  const float w = std::min(displayWidth, std::max(480.0f, displayWidth * 0.6f));
  const float h = std::min(displayHeight, std::max(360.0f, displayHeight * 0.75f));
  // The list takes what the other rows leave.
  list->SetHeight(std::max(80.0f, h - 230.0f));
  path->SetWidth(std::max(120.0f, w - 90.0f));
  fileName->SetWidth(std::max(120.0f, w - 30.0f));
  tree_.Draw({(displayWidth - w) / 2, (displayHeight - h) / 2, w, h});
}

void FileBrowser::DispatchQueued() {
  tree_.DispatchQueued();
  auto cancels = std::move(pendingCancels_);
  pendingCancels_.clear();
  for (auto& c : cancels) c();
  if (open_) Sync();
}

void FileBrowser::Finish(std::optional<std::vector<std::string>> paths) {
  if (!paths || !open_) return;
  // Closed before the callback, which may open the next dialog or destroy its caller.
  auto onSuccess = std::move(onSuccess_);
  Close();
  if (onSuccess) onSuccess(std::move(*paths));
}

void FileBrowser::Cancel() {
  if (!open_) return;
  auto onCancel = std::move(onCancel_);
  Close();
  if (onCancel) onCancel();
}

void FileBrowser::OnKey(ui::NavKey key) {
  switch (key) {
    case ui::NavKey::Up: model_.MoveSelection(-1); break;
    case ui::NavKey::Down: model_.MoveSelection(+1); break;
    case ui::NavKey::Enter:
      Finish(model_.Selected() >= 0 ? model_.Activate(model_.Selected()) : model_.Submit());
      break;
    case ui::NavKey::Backspace: model_.GoToParent(); break;
    case ui::NavKey::Escape: Cancel(); break;
  }
}

}  // namespace strata::editor
