// Enumerations shared by the layers, the layer-set files and the editor. Member names are shown
// to users and parsed back by name, so they are spelled exactly as users see them.
#pragma once

#include "engine/fields.h"

namespace strata::layers {

enum class LayerTypes { Media = 0, Audio = 1, Binaural = 2, Texts = 3, Spirals = 4, Metronome = 5, None = 6 };
enum class DepthPosition { Top = 0, UpperMiddle = 1, Middle = 2, LowerMiddle = 3, Bottom = 4 };
enum class ResizeType { Stretch = 0, Fit = 1, Fill = 2, ActualSize = 3 };
enum class VideoPlayType { FullLength = 0, RandomizedStart = 1, FromStart = 2 };
enum class MediaType { Image = 0, Video = 1, Gif = 2, Audio = 3, WebP = 4 };
enum class MetronomeClickType { Sine = 0, Square = 1, Triangle = 2, Sawtooth = 3, Noise = 4, Custom = 5, File = 6 };
enum class TextInputType { None = 0, SpecificFile = 1, RandomFileInFolder = 2, TextArea = 3 };
enum class TextPresentType { RandomizedLocation = 0, RandomizedLocationAvoidCenter = 1, Center = 2, TextToSpeech = 3 };
// "Decending" is the name users see and files store.
enum class TextLinesOrder { Random = 0, Ascending = 1, Decending = 2 };
enum class SubFolders { Images = 0, Videos = 1, Audios = 2, None = 3 };

const engine::EnumInfo& EnumInfoFor(LayerTypes);
const engine::EnumInfo& EnumInfoFor(DepthPosition);
const engine::EnumInfo& EnumInfoFor(ResizeType);
const engine::EnumInfo& EnumInfoFor(VideoPlayType);
const engine::EnumInfo& EnumInfoFor(MediaType);
const engine::EnumInfo& EnumInfoFor(MetronomeClickType);
const engine::EnumInfo& EnumInfoFor(TextInputType);
const engine::EnumInfo& EnumInfoFor(TextPresentType);
const engine::EnumInfo& EnumInfoFor(TextLinesOrder);
const engine::EnumInfo& EnumInfoFor(SubFolders);

}  // namespace strata::layers
