/*
 * Supplies the name and number table for each enumeration, so that code holding an enum value can
 * reach its table by overload resolution. Each table is a function-local static, built on the
 * first call for its type and returned by reference afterwards. The pairs repeat the enumerators
 * of the header by hand, so a change there has to be made here as well.
 */
#include "layers/layer_types.h"

namespace strata::layers {

using engine::EnumInfo;

// The parameter is unnamed because its type alone selects the overload; LayerTypes::Media and
// LayerTypes::None give the same table.
const EnumInfo& EnumInfoFor(LayerTypes) {
  // Being static, the table outlives the call, so the returned reference stays valid.
  static const EnumInfo info{"LayerTypes",
                             {{"Media", 0}, {"Audio", 1}, {"Binaural", 2}, {"Texts", 3},
                              {"Spirals", 4}, {"Metronome", 5}, {"None", 6}}};
  return info;
}
const EnumInfo& EnumInfoFor(DepthPosition) {
  static const EnumInfo info{"DepthPosition",
                             {{"Top", 0}, {"UpperMiddle", 1}, {"Middle", 2}, {"LowerMiddle", 3},
                              {"Bottom", 4}}};
  return info;
}
const EnumInfo& EnumInfoFor(ResizeType) {
  static const EnumInfo info{"ResizeType",
                             {{"Stretch", 0}, {"Fit", 1}, {"Fill", 2}, {"ActualSize", 3}}};
  return info;
}
const EnumInfo& EnumInfoFor(VideoPlayType) {
  static const EnumInfo info{"VideoPlayType",
                             {{"FullLength", 0}, {"RandomizedStart", 1}, {"FromStart", 2}}};
  return info;
}
const EnumInfo& EnumInfoFor(MediaType) {
  static const EnumInfo info{"MediaType",
                             {{"Image", 0}, {"Video", 1}, {"Gif", 2}, {"Audio", 3}, {"WebP", 4}}};
  return info;
}
const EnumInfo& EnumInfoFor(MetronomeClickType) {
  static const EnumInfo info{"MetronomeClickType",
                             {{"Sine", 0}, {"Square", 1}, {"Triangle", 2}, {"Sawtooth", 3},
                              {"Noise", 4}, {"Custom", 5}, {"File", 6}}};
  return info;
}
const EnumInfo& EnumInfoFor(TextInputType) {
  static const EnumInfo info{"TextInputType",
                             {{"None", 0}, {"SpecificFile", 1}, {"RandomFileInFolder", 2},
                              {"TextArea", 3}}};
  return info;
}
const EnumInfo& EnumInfoFor(TextPresentType) {
  static const EnumInfo info{"TextPresentType",
                             {{"RandomizedLocation", 0}, {"RandomizedLocationAvoidCenter", 1},
                              {"Center", 2}, {"TextToSpeech", 3}}};
  return info;
}
const EnumInfo& EnumInfoFor(TextLinesOrder) {
  static const EnumInfo info{"TextLinesOrder", {{"Random", 0}, {"Ascending", 1}, {"Decending", 2}}};
  return info;
}
// Names are unique only within one table: "None" is 3 here, 6 in LayerTypes and 0 in
// TextInputType.
const EnumInfo& EnumInfoFor(SubFolders) {
  static const EnumInfo info{"SubFolders",
                             {{"Images", 0}, {"Videos", 1}, {"Audios", 2}, {"None", 3}}};
  return info;
}

}  // namespace strata::layers
