/*
 * Writes the demo theme with tools::WriteDemoTheme into temporary folders and reads it back with
 * the program's own decoders and layer set reader. The DemoThemeTest cases share one written theme
 * and check its layout, its pictures, sounds and video, then its saved layers. ReadLayers turns
 * the layer set file into SavedLayer records, in which cases find layers by object name and
 * settings by field name. Further tests cover a repeated run, a missing ffmpeg and roots that
 * cannot be used. The shared theme is made with the default options, so its cases need a working
 * ffmpeg.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "base/log.h"
#include "fixtures/scene_fixture.h"
#include "layers/binaural_layer.h"
#include "layers/layer_types.h"
#include "layers/media_layer.h"
#include "layers/media_rules.h"
#include "layers/text_layer.h"
#include "media/gif_stream.h"
#include "media/still_image.h"
#include "media/webp_image.h"
#include "playback/audio_source.h"
#include "playback/video_player.h"
#include "settings/layer_set_file.h"
#include "tools/demo_theme.h"
#include "video/audio_file_decoder.h"
#include "video/media_input.h"

namespace strata::testing {
namespace {

namespace fs = std::filesystem;
using layers::DepthPosition;

// 64 MiB, or 67,108,864 bytes, as the size limit handed to the file reader.
constexpr size_t kFileCap = 64u << 20;

// A failed read is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller then goes on with an empty vector, and its own decoding check has to stop the
// case.
std::vector<std::uint8_t> ReadAll(const fs::path& file) {
  auto bytes = media::ReadFileBytes(file, kFileCap);
  EXPECT_TRUE(bytes.ok()) << file << ": " << (bytes.ok() ? "" : bytes.error());
  return bytes.ok() ? *bytes : std::vector<std::uint8_t>{};
}

// Pixels lie row by row with four bytes each, alpha last. In a picture 1280 wide, the point (640,
// 360) is pixel 360 * 1280 + 640 = 461440, so its alpha is byte 461440 * 4 + 3 = 1845763. x and y
// must lie inside the picture; nothing here checks them.
std::uint8_t AlphaAt(const media::Image& image, int x, int y) {
  return image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4 + 3];
}

// Holds the layer types and also the player and audio components saved beside them. A new
// component type in the demo layer set needs a line here as well.
settings::ComponentTypeRegistry LayerRegistry() {
  settings::ComponentTypeRegistry registry;
  registry.Register<layers::MediaLayer>();
  registry.Register<layers::TextLayer>();
  registry.Register<layers::BinauralLayer>();
  registry.Register<playback::VideoPlayer>();
  registry.Register<playback::AudioSource>();
  return registry;
}

// VideoPlayer and AudioSource are registered above but are not layers, so ReadLayers records their
// type names and leaves out their fields.
bool IsLayerType(const std::string& typeName) {
  return typeName == layers::MediaLayer::kTypeName || typeName == layers::TextLayer::kTypeName ||
         typeName == layers::BinauralLayer::kTypeName;
}

// One saved layer as the test reads it back: the fields by name, the component types in order.
struct SavedLayer {
  std::string objectName;
  std::vector<std::string> componentTypes;
  std::map<std::string, engine::FieldValue> fields;  // of the layer component

  // The accessors throw when the field is missing (map::at) or holds another type (std::get).
  // GoogleTest reports the exception as a failure of the running case, so a renamed or retyped
  // field shows up without a check of its own. Enums are read as 64-bit integers, which is why the
  // tests cast the enum constants before comparing.
  std::string Text(const std::string& name) const { return std::get<std::string>(fields.at(name)); }
  double Number(const std::string& name) const { return std::get<double>(fields.at(name)); }
  std::int64_t Enum(const std::string& name) const { return std::get<std::int64_t>(fields.at(name)); }
  bool Flag(const std::string& name) const { return std::get<bool>(fields.at(name)); }
  engine::Color Colour(const std::string& name) const { return std::get<engine::Color>(fields.at(name)); }
  // Looks at the first component only, so a media layer must be saved with its MediaLayer ahead of
  // the player and the audio source.
  bool IsMedia() const { return !componentTypes.empty() && componentTypes[0] == layers::MediaLayer::kTypeName; }
};

// When the file does not load, the failure is recorded and the list comes back empty, so callers
// must check the size or the iterator they find before using a layer. Layers keep the order they
// have in the file.
std::vector<SavedLayer> ReadLayers(const fs::path& file) {
  auto data = settings::ReadLayerSetFile(file, LayerRegistry());
  EXPECT_TRUE(data.ok()) << (data.ok() ? "" : data.error());
  std::vector<SavedLayer> out;
  if (!data.ok()) return out;
  for (const auto& child : data->container.children) {
    SavedLayer layer;
    layer.objectName = child.name;
    for (const auto& component : child.components) {
      layer.componentTypes.push_back(component.typeName);
      // Fields are keyed by name alone. Taking those of the other components too would let a later
      // component overwrite a layer setting of the same name.
      if (IsLayerType(component.typeName))
        for (const auto& field : component.fields) layer.fields[field.name] = field.value;
    }
    out.push_back(std::move(layer));
  }
  return out;
}

// Lists one folder without its subfolders, in no fixed order. With the error code in place of
// exceptions a missing folder gives an empty list, which the test without ffmpeg accepts for the
// Videos folder.
std::vector<fs::path> MediaFilesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && layers::media_rules::IsMediaFile(it->path().string())) out.push_back(it->path());
  return out;
}

// The theme is written once for the whole suite: every case reads the same files.
class DemoThemeTest : public ::testing::Test {
 protected:
  // Runs once before the first case. The result is kept even when it is an error, so that SetUp
  // can report it for each case.
  static void SetUpTestSuite() {
    temp_ = new TempDir;
    // Nothing here creates the "build" folder, so the writer has to make its root itself.
    result_ = new base::Result<tools::DemoThemeResult>(tools::WriteDemoTheme(temp_->path() / "build"));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete temp_;
  }
  // A fatal failure in SetUp makes GoogleTest skip the case body, so Result() is not reached with
  // an error inside it.
  void SetUp() override { ASSERT_TRUE(result_->ok()) << result_->error(); }

  static const tools::DemoThemeResult& Result() { return result_->value(); }
  static fs::path Demo() { return Result().themeFolder / "Demo"; }

  static TempDir* temp_;
  static base::Result<tools::DemoThemeResult>* result_;
};

TempDir* DemoThemeTest::temp_ = nullptr;
base::Result<tools::DemoThemeResult>* DemoThemeTest::result_ = nullptr;

TEST_F(DemoThemeTest, WritesTheThemeLayoutBelowTheRoot) {
  EXPECT_EQ(Result().themeFolder, temp_->path() / "build" / "Themes");
  EXPECT_EQ(Result().layerSetFile, temp_->path() / "build" / "Themes" / "Saves" / "demo.es3");
  EXPECT_TRUE(fs::is_regular_file(Result().layerSetFile));
  // Fatal, because the counts below take the video as made.
  ASSERT_TRUE(Result().videoMade) << "the machine has ffmpeg; the video must be made";
  EXPECT_TRUE(Result().warnings.empty());
  for (const auto& file : Result().mediaFiles) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_GT(fs::file_size(file), 0u) << file;
  }
  // Only the finished files: no temporary names left beside them.
  for (const auto& entry : fs::recursive_directory_iterator(Result().themeFolder))
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
  // Six pictures are the four stills, orbit.gif and pulse.webp, which the cases below open by
  // name. The one video is drift.mp4, and the two sounds are soft_chord.wav and low_fifth.wav.
  EXPECT_EQ(MediaFilesIn(Demo() / "Images").size(), 6u);
  EXPECT_EQ(MediaFilesIn(Demo() / "Videos").size(), 1u);
  EXPECT_EQ(MediaFilesIn(Demo() / "Audios").size(), 2u);
}

TEST_F(DemoThemeTest, StillPicturesDecodeAtFullSize) {
  const struct {
    const char* name;
    bool transparentCorner;  // shapes on a clear ground let the planes below show
  } cases[] = {{"dawn_gradient.png", false}, {"tide_rings.png", false}, {"petals.png", true}, {"haze.jpg", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = ReadAll(Demo() / "Images" / c.name);
    auto image = media::DecodeStillImage(bytes, c.name);
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->width, 1280);
    EXPECT_EQ(image->height, 720);
    EXPECT_EQ(AlphaAt(*image, 0, 0), c.transparentCorner ? 0 : 255);
    // Alpha cannot exceed 255, so for the opaque pictures this asks for exactly 255 at the centre.
    // petals.png may be slightly see-through there, down to 200.
    EXPECT_GE(AlphaAt(*image, 640, 360), c.transparentCorner ? 200 : 255);
    // Not one flat colour: the picture must show something.
    std::set<std::uint32_t> colours;
    // Samples one pixel in 997. As 997 is not a divisor of the width 1280, the samples wander
    // across the columns instead of staying in one. The 921600 pixels give up to 925 samples, and
    // the loop stops early once 64 different colours are found.
    for (size_t p = 0; p < image->rgba.size() && colours.size() < 64; p += 4 * 997)
      colours.insert(static_cast<std::uint32_t>(image->rgba[p]) << 16 | image->rgba[p + 1] << 8 | image->rgba[p + 2]);
    EXPECT_GE(colours.size(), 16u);
  }
}

TEST_F(DemoThemeTest, GifAnimatesAShapeWithDelays) {
  auto gif = media::GifStream::Open(ReadAll(Demo() / "Images" / "orbit.gif"));
  ASSERT_TRUE(gif.ok()) << gif.error();
  EXPECT_EQ(gif->Width(), 480);
  EXPECT_EQ(gif->Height(), 270);
  std::vector<media::GifFrameImage> frames;
  // Next() has three outcomes: an error, which ends the case, an empty value at the end of the
  // stream, and a frame. The stream must therefore come to an end by itself and not start over, or
  // this loop would not finish.
  for (;;) {
    auto next = gif->Next();
    ASSERT_TRUE(next.ok()) << next.error();
    if (!*next) break;
    frames.push_back(std::move(**next));
  }
  // Twelve frames of 80 ms make one round of 960 ms.
  ASSERT_EQ(frames.size(), 12u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].delayMs, 80) << i;
    // Frames are compared with their predecessor, so the first has nothing to compare with. Two
    // equal frames in a row would look like a pause in the movement.
    if (i > 0) {
      EXPECT_NE(frames[i].image.rgba, frames[i - 1].image.rgba) << "frame " << i << " does not move";
    }
  }
}

TEST_F(DemoThemeTest, WebpIsAnimatedAndDecodes) {
  auto bytes = ReadAll(Demo() / "Images" / "pulse.webp");
  // Animation is checked on the raw bytes, because the decoder below returns just the first frame
  // and could not show it.
  EXPECT_TRUE(layers::media_rules::IsAnimatedWebP(bytes));
  auto image = media::DecodeWebpFirstFrame(bytes);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image->width, 640);
  EXPECT_EQ(image->height, 360);
  EXPECT_EQ(AlphaAt(*image, 0, 0), 0);
  EXPECT_GT(AlphaAt(*image, 320, 180), 100);
}

TEST_F(DemoThemeTest, SoundFilesDecodeWithTheirLength) {
  const struct {
    fs::path file;
    double seconds;
  } cases[] = {{Demo() / "Audios" / "soft_chord.wav", 5}, {Demo() / "Audios" / "low_fifth.wav", 4},
               // The video's own sound track.
               {Demo() / "Videos" / "drift.mp4", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    auto audio = video::DecodeAudioFile(c.file);
    ASSERT_TRUE(audio.ok()) << audio.error();
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->sampleRate, 44100);
    // The tolerance of 0.1 s is 4410 samples per channel at 44100 Hz. AAC codes sound in blocks of
    // 1024 samples, so the video's track need not end exactly at five seconds; four such blocks
    // still fit.
    EXPECT_NEAR(audio->Seconds(), c.seconds, 0.1);
    float peak = 0;
    // The samples of both channels are interleaved, so one pass finds the louder of the two. fabs
    // counts the negative half of the wave as well.
    for (float s : audio->interleaved) peak = std::max(peak, std::fabs(s));
    // Audible but gentle, and never clipped.
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(peak, 0.8f);
  }
}

TEST_F(DemoThemeTest, VideoIsH264WithAac) {
  auto source = video::ClassifyUrl((Demo() / "Videos" / "drift.mp4").string());
  ASSERT_TRUE(source.ok()) << source.error();
  auto format = video::OpenSource(*source, video::ContentKind::Video, nullptr);
  ASSERT_TRUE(format.ok()) << format.error();
  // A multiset leaves the order of the streams open but still counts them: a second sound track or
  // an extra subtitle stream would make the comparison fail, where a set would hide a repeated
  // codec.
  std::multiset<AVCodecID> codecs;
  for (unsigned i = 0; i < (*format)->nb_streams; ++i) {
    const AVCodecParameters* par = (*format)->streams[i]->codecpar;
    codecs.insert(par->codec_id);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      EXPECT_EQ(par->width, 640);
      EXPECT_EQ(par->height, 360);
    }
  }
  EXPECT_EQ(codecs, (std::multiset<AVCodecID>{AV_CODEC_ID_H264, AV_CODEC_ID_AAC}));
  // The container's duration counts in units of 1 / AV_TIME_BASE seconds, that is microseconds:
  // 5000000 becomes 5.0. The cast comes first so that the division keeps the fraction.
  double seconds = static_cast<double>((*format)->duration) / AV_TIME_BASE;
  EXPECT_GE(seconds, 4.0);
  EXPECT_LE(seconds, 6.0);
}

TEST_F(DemoThemeTest, LayerSetLoadsWithTheMediaLayerTemplateTypes) {
  auto saved = ReadLayers(Result().layerSetFile);
  // The seven are Backdrop, Pictures, Video, Swirl, Tone, Lines and Beat. ReadLayers returns an
  // empty list on failure, so this check also stops the case then.
  ASSERT_EQ(saved.size(), 7u);
  std::set<std::int64_t> planes;
  for (const auto& layer : saved) {
    SCOPED_TRACE(layer.objectName);
    // Text and binaural layers lack the media fields read below, and asking for one would throw.
    // They have a case of their own further down.
    if (!layer.IsMedia()) continue;
    EXPECT_EQ(layer.componentTypes, (std::vector<std::string>{"MediaLayer", "VideoPlayer", "AudioSource"}));
    EXPECT_EQ(layer.Text("_layerName"), layer.objectName);
    EXPECT_EQ(layer.Enum("_layerType"), static_cast<std::int64_t>(layers::LayerTypes::Media));
    EXPECT_TRUE(layer.Flag("_layerEnabled"));
    EXPECT_EQ(layer.Text("_currentImage"), "");
    EXPECT_LE(layer.Number("_minOpacity"), layer.Number("_maxOpacity"));
    EXPECT_LE(layer.Number("_imageDisplayMinLength"), layer.Number("_imageDisplayMaxLength"));
    EXPECT_GT(layer.Number("_imageDisplayMinLength"), 0);
    // Collected in a set so that layers sharing a plane count once.
    planes.insert(layer.Enum("_depthPos"));

    // Stored relative to the file's folder; resolved against the file, each names a folder
    // with media of the layer's kind in it.
    const std::string stored = layer.Text("_mediaPath");
    EXPECT_FALSE(fs::path(stored).is_absolute()) << stored;
    const fs::path folder = layers::media_rules::MakeAbsolutePath(Result().layerSetFile.string(), stored);
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_TRUE(folder.string().starts_with((Result().themeFolder / "Demo").string())) << folder;
    auto media = MediaFilesIn(folder);
    ASSERT_FALSE(media.empty()) << folder;
    auto kind = static_cast<layers::MediaType>(layer.Enum("_mediaType"));
    for (const auto& file : media) {
      const std::string path = file.string();
      // Both || operands belong to the last branch, since ?: binds less tightly. A layer that is
      // neither video nor audio may thus hold still or animated pictures, while a video or audio
      // layer is held to its one kind.
      bool fits = kind == layers::MediaType::Video   ? layers::media_rules::IsVideoFormat(path)
                  : kind == layers::MediaType::Audio ? layers::media_rules::IsAudioFormat(path)
                                                     : layers::media_rules::IsImageFormat(path) ||
                                                           layers::media_rules::IsAnimatedFormat(path);
      EXPECT_TRUE(fits) << path;
    }
  }
  EXPECT_GE(planes.size(), 3u);
}

TEST_F(DemoThemeTest, EachLayerHasItsPlaneAndSettings) {
  const struct {
    const char* name;
    DepthPosition depth;
    layers::ResizeType resize;
    // The saved opacity range must lie inside these two bounds. For Swirl, a range of 0.2 to 0.4
    // would pass, and 0.2 to 0.6 would fail on its upper end.
    double minOpacityAtLeast, maxOpacityAtMost;
    bool spiral;
  } cases[] = {
      {"Backdrop", DepthPosition::Bottom, layers::ResizeType::Fill, 0.6, 1.0, false},
      {"Pictures", DepthPosition::Middle, layers::ResizeType::Fit, 0.5, 0.9, false},
      {"Video", DepthPosition::UpperMiddle, layers::ResizeType::Fit, 0.5, 0.9, false},
      {"Swirl", DepthPosition::LowerMiddle, layers::ResizeType::Stretch, 0.1, 0.5, true},
  };
  auto saved = ReadLayers(Result().layerSetFile);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto it = std::find_if(saved.begin(), saved.end(), [&](const SavedLayer& l) { return l.objectName == c.name; });
    ASSERT_NE(it, saved.end());
    EXPECT_EQ(it->Enum("_depthPos"), static_cast<std::int64_t>(c.depth));
    EXPECT_EQ(it->Enum("_resizeType"), static_cast<std::int64_t>(c.resize));
    // The slack of 1e-6 allows for values that went through a float: 0.6f is about 0.60000002 as a
    // double, just above a limit of 0.6.
    EXPECT_GE(it->Number("_minOpacity"), c.minOpacityAtLeast - 1e-6);
    EXPECT_LE(it->Number("_maxOpacity"), c.maxOpacityAtMost + 1e-6);
    EXPECT_EQ(it->Flag("_useSpiralEffect"), c.spiral);
  }
  auto video = std::find_if(saved.begin(), saved.end(), [](const SavedLayer& l) { return l.objectName == "Video"; });
  ASSERT_NE(video, saved.end());
  EXPECT_EQ(video->Enum("_videoPlayType"), static_cast<std::int64_t>(layers::VideoPlayType::FromStart));
  auto tone = std::find_if(saved.begin(), saved.end(), [](const SavedLayer& l) { return l.objectName == "Tone"; });
  ASSERT_NE(tone, saved.end());
  // The quiet and loud ends are held between 0.3 and 0.6, and the last check keeps them in order,
  // which the two limits alone would not.
  EXPECT_GE(tone->Number("_minVolume"), 0.3 - 1e-6);
  EXPECT_LE(tone->Number("_maxVolume"), 0.6 + 1e-6);
  EXPECT_LE(tone->Number("_minVolume"), tone->Number("_maxVolume"));
}

// A new user finds a layer of each kind that has a panel: the lines of the Texts file, readable
// on a plane no picture layer uses, and a binaural beat well below the music.
TEST_F(DemoThemeTest, TextAndBinauralLayersJoinTheMediaLayers) {
  auto saved = ReadLayers(Result().layerSetFile);
  // The lambda returns a value, so it can only record a missing layer with EXPECT. Callers must
  // compare the iterator with end() before they use it.
  auto find = [&](const char* name) {
    auto it = std::find_if(saved.begin(), saved.end(), [&](const SavedLayer& l) { return l.objectName == name; });
    EXPECT_NE(it, saved.end()) << name;
    return it;
  };
  auto lines = find("Lines");
  ASSERT_NE(lines, saved.end());
  EXPECT_EQ(lines->componentTypes, (std::vector<std::string>{"TextLayer"}));
  EXPECT_EQ(lines->Enum("_layerType"), static_cast<std::int64_t>(layers::LayerTypes::Texts));
  EXPECT_TRUE(lines->Flag("_layerEnabled"));
  EXPECT_EQ(lines->Enum("_textInputType"), static_cast<std::int64_t>(layers::TextInputType::TextArea));
  std::ifstream file(Demo() / "Texts" / "calm_lines.txt", std::ios::binary);
  // The layer holds a copy of the text and not a path, so it must equal the file byte for byte,
  // line ends included.
  EXPECT_EQ(lines->Text("_inputText"), std::string(std::istreambuf_iterator<char>(file), {}));
  for (const auto& other : saved) {
    // Tone is a media layer too, but the plane rule is about pictures, so it may share the plane
    // of the text.
    if (other.IsMedia() && other.objectName != "Tone") {
      EXPECT_NE(other.Enum("_depthPos"), lines->Enum("_depthPos")) << other.objectName;
    }
  }
  const engine::Color text = lines->Colour("_textColor"), outline = lines->Colour("_outlineColor");
  EXPECT_EQ(text.a, 1);
  EXPECT_EQ(outline.a, 1);
  // The weights add up to 1, so white gives 1 and black 0. White text with an outline of grey 0.2
  // differs by 0.8 and passes; with grey 0.5 the gap is 0.5 and fails.
  auto luma = [](engine::Color c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; };
  EXPECT_GT(luma(text) - luma(outline), 0.6);
  EXPECT_GE(lines->Number("_minOpacity"), 0.7);
  EXPECT_GE(lines->Enum("_concurrentTexts"), 1);

  auto beat = find("Beat");
  ASSERT_NE(beat, saved.end());
  EXPECT_EQ(beat->componentTypes, (std::vector<std::string>{"BinauralLayer", "AudioSource"}));
  EXPECT_EQ(beat->Enum("_layerType"), static_cast<std::int64_t>(layers::LayerTypes::Binaural));
  EXPECT_TRUE(beat->Flag("_layerEnabled"));
  // The binaural layer's field names have no leading underscore, unlike those of the media and
  // text layers. With one, the lookup would throw.
  EXPECT_GT(beat->Number("minVolume"), 0);
  EXPECT_LE(beat->Number("maxVolume"), 0.2);
  EXPECT_LE(beat->Number("amplitude"), 1);
  // A binaural beat comes from the difference between the tones at the two ears, so an offset of
  // zero would leave no beat. Either sign will do.
  EXPECT_NE(beat->Number("frequencyOffset"), 0);
}

// The second root has another path and is written later, so a path, a time or an unseeded random
// value in the output would show up as a difference.
TEST_F(DemoThemeTest, SecondRunWritesTheSameBytes) {
  TempDir again;
  auto second = tools::WriteDemoTheme(again.path());
  ASSERT_TRUE(second.ok()) << second.error();
  // Files are compared by index, so both runs must list them in the same order, and equal sizes
  // keep the index in range.
  ASSERT_EQ(second->mediaFiles.size(), Result().mediaFiles.size());
  auto sameBytes = [](const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    // With both ends given, std::equal also fails when one file is merely a longer version of the
    // other.
    return std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb), {});
  };
  for (size_t i = 0; i < second->mediaFiles.size(); ++i)
    EXPECT_TRUE(sameBytes(Result().mediaFiles[i], second->mediaFiles[i])) << second->mediaFiles[i];
  // The layer set holds only relative folders, so it matches too.
  EXPECT_TRUE(sameBytes(Result().layerSetFile, second->layerSetFile));
}

TEST(DemoThemeWithoutFfmpegTest, LeavesOutTheVideoWithAWarning) {
  TempDir temp;
  // Must exist before the theme is written, so that the warning logged on the way is captured.
  base::CaptureSink log;
  tools::DemoThemeOptions options;
  // A program name that cannot be found makes just the video step fail; the run as a whole must
  // still succeed.
  options.ffmpegProgram = "strata-test-no-such-program";
  auto result = tools::WriteDemoTheme(temp.path(), options);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->videoMade);
  ASSERT_EQ(result->warnings.size(), 1u);
  EXPECT_TRUE(log.Contains(base::LogLevel::Warning, "Demo video skipped"));
  EXPECT_TRUE(MediaFilesIn(temp.path() / "Themes" / "Demo" / "Videos").empty());

  auto saved = ReadLayers(result->layerSetFile);
  std::set<std::int64_t> planes;
  for (const auto& layer : saved) {
    EXPECT_NE(layer.objectName, "Video") << "no layer for a folder without media";
    if (layer.IsMedia()) planes.insert(layer.Enum("_depthPos"));
  }
  // The seven layers of the full theme less Video. Three different planes must remain even without
  // it.
  EXPECT_EQ(saved.size(), 6u);
  EXPECT_GE(planes.size(), 3u);
}

TEST(DemoThemeErrorsTest, UnwritableRootFailsWithoutALayerSet) {
  TempDir temp;
  // A regular file stands where the root folder should be. No folder can be made below a file, so
  // this fails even for a user whom permission bits would not stop.
  const fs::path blocker = temp.path() / "file";
  std::ofstream(blocker) << "not a folder";
  auto result = tools::WriteDemoTheme(blocker);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("cannot create"), std::string::npos) << result.error();
  EXPECT_FALSE(fs::exists(blocker / "Themes"));
}

TEST(DemoThemeErrorsTest, LayerSetNeedsAnAbsoluteThemeFolder) {
  // The refusal must come back as an error status and not as an exception, with a message that
  // names the requirement.
  auto status = tools::WriteDemoLayerSet("relative/Themes", true);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("absolute"), std::string::npos);
}

}  // namespace
}  // namespace strata::testing
