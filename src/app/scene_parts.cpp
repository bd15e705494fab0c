/*
 * Creates the objects through the scene and hands back plain pointers to them, so callers can add
 * their own components and children.
 */
#include "app/scene_parts.h"

#include "engine/camera.h"
#include "engine/layout.h"

namespace strata::app {

CameraAndCanvas BuildCameraAndCanvas(engine::Scene& scene, engine::Color background) {
  CameraAndCanvas c;
  c.camera = scene.CreateObject("Main Camera");
  c.camera->SetTag("MainCamera");
  c.camera->AddComponent<engine::Camera>()->backgroundColor = background;
  c.canvas = scene.CreateObject("MainCanvas");
  c.canvas->SetTag("MainCanvas");
  c.canvas->AddComponent<engine::Canvas>();
  return c;
}

engine::GameObject* StretchedChild(engine::Scene& scene, const char* name, engine::GameObject* parent) {
  auto* obj = scene.CreateObject(name, parent);
  // The RectTransform also gives callers something to adjust later, such as its pivot or scale.
  obj->AddComponent<engine::RectTransform>()->Stretch();
  return obj;
}

}  // namespace strata::app
