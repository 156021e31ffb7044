#include "app/dashboard/voice_preview.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace vesh::dashboard {

struct VoicePreview::Clip {
  QBuffer buffer;
  QAudioOutput output;
  QMediaPlayer player;  // last: gone before the output and the bytes it reads
};

VoicePreview::VoicePreview(QObject* parent) : QObject(parent), samples_(&app::voiceSample) {}

VoicePreview::~VoicePreview() { dropClip(); }

double VoicePreview::rate() const { return clip_ ? clip_->player.playbackRate() : 1.0; }

void VoicePreview::play(int voice, double speed, double volume) {
  stop();
  const auto known = app::narratorVoiceFrom(app::rawValue(static_cast<app::NarratorVoice>(voice)));
  if (!known || !samples_) return;
  const std::optional<QByteArray> sample = samples_(*known);
  if (!sample || sample->isEmpty()) return;

  clip_ = std::make_unique<Clip>();
  Clip& clip = *clip_;
  clip.buffer.setData(*sample);
  clip.buffer.open(QIODevice::ReadOnly);
  clip.output.setVolume(static_cast<float>(volume));
  clip.player.setAudioOutput(&clip.output);
  clip.player.setPlaybackRate(static_cast<float>(speed));
  Clip* current = &clip;
  // The end of the sample, or a file the decoder refuses: idle again, with
  // the player kept until the next play or stop.
  auto ended = [this, current] {
    if (clip_.get() == current) setIsPlaying(false);
  };
  connect(&clip.player, &QMediaPlayer::mediaStatusChanged, this, [ended](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) ended();
  }, Qt::QueuedConnection);
  connect(&clip.player, &QMediaPlayer::errorOccurred, this, [ended](QMediaPlayer::Error error) {
    if (error != QMediaPlayer::NoError) ended();
  }, Qt::QueuedConnection);
  clip.player.setSourceDevice(&clip.buffer, QUrl(QStringLiteral("mem:sample.mp3")));
  if (clip.player.error() != QMediaPlayer::NoError) return;
  clip.player.play();
  setIsPlaying(clip.player.error() == QMediaPlayer::NoError);
}

void VoicePreview::stop() {
  dropClip();
  setIsPlaying(false);
}

void VoicePreview::setIsPlaying(bool value) {
  if (isPlaying_ == value) return;
  isPlaying_ = value;
  emit isPlayingChanged();
}

// As with the spoken updates' player: the pipeline is torn down while the
// player is whole, and the objects go on the next turn of the event loop.
void VoicePreview::dropClip() {
  if (!clip_) return;
  clip_->player.disconnect(this);
  clip_->player.stop();
  clip_->player.setSource(QUrl());
  std::shared_ptr<Clip> old(clip_.release());
  QTimer::singleShot(0, [old] {});
}

}  // namespace vesh::dashboard
