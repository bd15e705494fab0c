#include "app/opening_visuals.h"

#include "engine/layout.h"
#include "render/shader_catalog.h"

namespace strata::app {

OpeningVisuals AddOpeningVisuals(engine::Scene& scene, engine::Scene& templates, const OpeningScene& parts) {
  OpeningVisuals v;
  // A world object, not a canvas child: lines in the world are drawn before any canvas.
  v.spirals = scene.CreateObject("Spirals")->AddComponent<visuals::SpiralGenerator2>();
  if (auto shader = render::FindShader("Shaders/LineGradient")) v.spirals->rainbowShader = *shader;

  // Half transparent, so a text that floats across a button leaves its caption readable.
  auto* prefab = templates.CreateObject("Floating Text");
  prefab->AddComponent<engine::RectTransform>()->sizeDelta = {1200, 160};
  prefab->AddComponent<engine::PlainTextLabel>()->color = {0.93f, 0.86f, 1, 0.5f};

  auto* holder = scene.CreateObject("Random Texts", parts.over);
  v.texts = holder->AddComponent<visuals::RandomTextDisplay>();
  v.texts->textPrefab = prefab;
  v.texts->_targetLayer = parts.over;
  if (parts.canvas) v.texts->canvas = parts.canvas->GetComponent<engine::Canvas>();
  return v;
}

}  // namespace strata::app
