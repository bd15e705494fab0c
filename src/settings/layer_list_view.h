// What the layer-set loads ask of the editor's layer list: rebuild it (0.2 s later) and clear
// the right pane. The editor's list component implements it on the object tagged
// "LayerManagerValues"; without one the refresh is skipped.
#pragma once

#include "engine/scene.h"

namespace strata::settings {

class LayerListView {
 public:
  virtual ~LayerListView() = default;
  virtual void ReloadLeftBar() = 0;
  virtual void ClearRightPane() = 0;
};

// Asks the scene's layer list, if there is one, to rebuild and clear its right pane.
void RefreshLayerList(engine::Scene& scene);

}  // namespace strata::settings
