// Plays a narrator voice's sample clip at a chosen rate and volume, apart from
// the player of spoken updates (neither stops the other, and muting does not
// silence it). One sample at a time: a new one starts from its beginning.
#pragma once

#include "app/model/choices.h"

#include <QByteArray>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace vesh::dashboard {

class VoicePreview : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
  // The speed of the sample now loaded (1 when none); for tests.
  Q_PROPERTY(double rate READ rate NOTIFY isPlayingChanged)

 public:
  using Samples = std::function<std::optional<QByteArray>(app::NarratorVoice)>;

  explicit VoicePreview(QObject* parent = nullptr);
  ~VoicePreview() override;

  bool isPlaying() const { return isPlaying_; }
  double rate() const;
  // voice: a NarratorVoice value; speed 0.7–1.2, volume 0.1–1.0 as the page
  // offers them (a value outside is held to the nearer end).
  Q_INVOKABLE void play(int voice, double speed, double volume);
  Q_INVOKABLE void stop();

  // Where the clips come from (the bundled samples unless replaced).
  void setSamples(Samples samples) { samples_ = std::move(samples); }
  // The audio the player was given for the current clip: the sample itself
  // at 1×, else the stretched voice as a WAV file; empty while it is still
  // being decoded, or when there is no clip. For tests.
  QByteArray playerAudio() const;

 signals:
  void isPlayingChanged();

 private:
  struct Clip;
  void setIsPlaying(bool value);
  // Plays audio of the current clip (its name tells the decoder the format).
  void start(const QByteArray& audio, const QString& name);
  void dropClip();

  Samples samples_;
  std::unique_ptr<Clip> clip_;
  bool isPlaying_ = false;
};

}  // namespace vesh::dashboard
