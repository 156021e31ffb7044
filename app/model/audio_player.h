// Plays one MP3 clip at a time from memory. Every clip that was loaded ends
// with exactly one onFinished (end, stop, decode error, failure to start),
// unless a newer clip replaced it first: a replaced clip falls silent and
// reports nothing.
#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

namespace vesh::app {

class AudioPlayer : public QObject {
  Q_OBJECT
 public:
  // How the last clip ended, for onFinished to read.
  enum class Ending { Played, Stopped, Failed, NoOutput };

  explicit AudioPlayer(QObject* parent = nullptr);
  ~AudioPlayer() override;

  void play(const QByteArray& mp3);
  void stop();
  // True while a clip is loaded and has not ended.
  bool isPlaying() const { return clip_ != nullptr; }

  // For clips loaded from now on.
  float volume() const { return volume_; }
  void setVolume(float volume) { volume_ = volume; }
  // The clip now playing, if any.
  void setLoadedVolume(float volume);

  std::function<void()> onFinished;
  Ending lastEnding() const { return lastEnding_; }

  // Whether the system offers a device to play on. Without one the media
  // framework plays into a silent stand-in, so a clip would seem heard.
  // VESH_AUDIO_SILENT_OUTPUT=1 accepts the silent stand-in (test desktops
  // have no sound card).
  static bool hasOutput();

 private:
  struct Clip;
  void end(quint64 generation, Ending ending);
  void dropClip();
  void finish(Ending ending);

  std::unique_ptr<Clip> clip_;
  quint64 generation_ = 0;
  float volume_ = 1.0f;
  Ending lastEnding_ = Ending::Played;
};

}  // namespace vesh::app
